#include "engine/batch/tablelines.h"

// Qt
#include <QFile>
#include <QStringList>

// Kestrin
#include "engine/batch/filenames.h"

namespace {

// Why a line of a table file cannot be taken as it stands: a byte that is not UTF-8, or NUL; empty when
// it can.
QString tableLineProblem(const QString &line)
{
    if (line.contains(QChar()))
        return QStringLiteral("the line holds NUL");
    for (const QChar character : line)
        if (escapedByte(character) >= 0)
            return QStringLiteral("the line holds a byte that is not UTF-8");
    return QString();
}

} // namespace

QVector<TableLine> readTableLines(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QVector<TableLine> rows;
    // Line by line as bytes: a byte that is not UTF-8 is kept (and refused) rather than replaced.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int number = 1; number <= lines.size(); ++number) {
        QString line = nameFromBytes(lines.at(number - 1));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString problem = tableLineProblem(line);
        if (!problem.isEmpty() || (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#'))))
            rows << TableLine{number, line, problem};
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
