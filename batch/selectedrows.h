#ifndef KESTRIN_SELECTEDROWS_H
#define KESTRIN_SELECTEDROWS_H

// Qt
#include <QItemSelectionModel>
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

#endif // KESTRIN_SELECTEDROWS_H
