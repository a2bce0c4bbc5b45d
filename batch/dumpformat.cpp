/*
 * Formats the rows of an attribute model as a plain-text dump: one padded, " | "-separated line
 * per top-level row, with the Original Value column skipped.
 */
#include "batch/dumpformat.h"

// Qt
#include <QAbstractItemModel>

// Kestrin
#include "attributes/treelayout.h"

namespace {

// Widths of the first four columns; cells in later columns are written as they are.
const int columnWidths[] = {15, 5, 8, 40};
const int filledColumns = int(sizeof(columnWidths) / sizeof(columnWidths[0]));

} // namespace

QString dumpLine(const QStringList &cells)
{
    QString line;
    for (int column = 0; column < cells.size(); ++column) {
        if (column == OriginalValueColumn)
            continue;
        // leftJustified pads but does not cut, so a 20-character tag is written whole.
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
