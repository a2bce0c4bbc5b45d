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
