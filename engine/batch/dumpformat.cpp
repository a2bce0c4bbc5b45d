#include "engine/batch/dumpformat.h"

// Qt
#include <QAbstractItemModel>
#include <QFileInfo>

// Kestrin
#include "engine/attributes/treelayout.h"

namespace {

const int columnWidths[] = {15, 5, 8, 40};
const int filledColumns = int(sizeof(columnWidths) / sizeof(columnWidths[0]));

bool sameFile(const QString &one, const QString &other)
{
    const QString canonical = QFileInfo(one).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath();
}

} // namespace

QString dumpLine(const QStringList &cells)
{
    QString line;
    for (int column = 0; column < cells.size(); ++column) {
        if (column == OriginalValueColumn)
            continue;
        line += column < filledColumns ? cells[column].leftJustified(columnWidths[column]) : cells[column];
        if (column != cells.size() - 1)
            line += QStringLiteral(" | ");
    }
    return line + QStringLiteral("\r\n");
}

QString attributeDump(const QAbstractItemModel &model)
{
    QString dump;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data(Qt::DisplayRole).toString();
        dump += dumpLine(cells);
    }
    return dump;
}

QString dumpTargetRefusal(const QString &path, const QString &openFile, const QStringList &listedFiles)
{
    if (sameFile(path, openFile))
        return QStringLiteral("it is the open file");
    for (const QString &listed : listedFiles)
        if (sameFile(path, listed))
            return QStringLiteral("it is in the batch list");
    return QString();
}
