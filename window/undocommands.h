#ifndef KESTRIN_UNDOCOMMANDS_H
#define KESTRIN_UNDOCOMMANDS_H

// Qt
#include <QList>
#include <QUndoCommand>

// Kestrin
#include "engine/attributes/treelayout.h"

class QStandardItem;
class QStandardItemModel;

// One change of one row of the attribute tree (an edit, a deletion mark, a revert): undo puts the row back
// into its state before, redo into its state after. A change the view has made already is pushed with
// alreadyDone, so the first redo, which QUndoStack::push runs, leaves the row alone.
class RowStateCommand : public QUndoCommand
{
public:
    RowStateCommand(QStandardItemModel *model, const QModelIndex &row, const RowEditState &before,
                    const RowEditState &after, const QString &text, bool alreadyDone);

    void undo() override;
    void redo() override;

private:
    QStandardItemModel *m_model;
    // The row's first cell: an item outlives a row taken out and put back by AddRowCommand, where an
    // index would not. The stack is cleared before the rows of a file go.
    QStandardItem *m_row;
    RowEditState m_before;
    RowEditState m_after;
    bool m_skipRedo;
};

// A row added by "Add attribute" at the top level: redo inserts it at position, undo takes it out again.
class AddRowCommand : public QUndoCommand
{
public:
    // cells is the row to add (one cell per column); the command owns them while they are not in the model.
    AddRowCommand(QStandardItemModel *model, int position, const QList<QStandardItem *> &cells,
                  const QString &text);
    ~AddRowCommand() override;

    void undo() override;
    void redo() override;

private:
    QStandardItemModel *m_model;
    int m_position;
    QList<QStandardItem *> m_cells; // empty while the row is in the model
};

#endif // KESTRIN_UNDOCOMMANDS_H
