#include "engine/batch/tablelines.h"

// Qt
#include <QFile>
#include <QStringList>

QVector<TableLine> readTableLines(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QVector<TableLine> rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int number = 1; number <= lines.size(); ++number) {
        QString line = lines.at(number - 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
            rows << TableLine{number, line};
    }
    return rows;
}

QByteArray editTableText(const QList<AttributeEdit> &edits, QString *error)
{
    QByteArray text;
    for (const AttributeEdit &edit : edits) {
        const QString value = edit.isDeletion() ? QString::fromLatin1(AttributeEdit::DeletionText) : edit.value;
        for (const QString &field : {edit.tag, value}) {
            if (field.contains(QLatin1Char('\t')) || field.contains(QLatin1Char('\n')) ||
                field.contains(QLatin1Char('\r'))) {
                *error = QStringLiteral("the row of %1 holds a tab or a line break, which a table file cannot hold")
                             .arg(edit.tag);
                return QByteArray();
            }
        }
        text += edit.tag.toUtf8() + '\t' + value.toUtf8() + '\n';
    }
    return text;
}
