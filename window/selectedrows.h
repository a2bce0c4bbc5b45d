#ifndef KESTRIN_SELECTEDROWS_H
#define KESTRIN_SELECTEDROWS_H

// Qt
#include <QItemSelectionModel>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>
#include <functional>

// Removes from model every row that has a selected cell, from the bottom up so the rows still to go keep
// their numbers.
inline void removeSelectedRows(QStandardItemModel &model, const QItemSelectionModel &selection)
{
    QList<int> rows;
    for (const QModelIndex &index : selection.selectedIndexes())
        if (!rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        model.removeRow(row);
}

// The first cell of every row that has a selected cell, each row once, in the order of selection. A
// gesture such as Ctrl+A selects every cell of a row, of the columns a list does not show too.
inline QModelIndexList selectedRowsOnce(const QItemSelectionModel &selection)
{
    QModelIndexList rows;
    QSet<QModelIndex> seen;
    for (const QModelIndex &index : selection.selectedIndexes()) {
        const QModelIndex first = index.siblingAtColumn(0);
        if (!seen.contains(first)) {
            seen.insert(first);
            rows << first;
        }
    }
    return rows;
}

#endif // KESTRIN_SELECTEDROWS_H
