/*
 * Implements undo commands for attribute tree rows: RowStateCommand reapplies a stored row state
 * through the row's first cell, and AddRowCommand moves one row's cells between itself and the
 * model.
 */
#include "window/undocommands.h"

// Qt
#include <QStandardItemModel>

RowStateCommand::RowStateCommand(QStandardItemModel *model, const QModelIndex &row,
                                 const RowEditState &before, const RowEditState &after, const QString &text,
                                 bool alreadyDone)
    : QUndoCommand(text), m_model(model), m_row(model->itemFromIndex(row.siblingAtColumn(TagColumn))),
      m_before(before), m_after(after), m_skipRedo(alreadyDone)
{
}

void RowStateCommand::undo()
{
    // Does nothing once the item is no longer in this model.
    if (m_row->model() == m_model)
        applyRowEditState(*m_model, m_row->index(), m_before);
}

void RowStateCommand::redo()
{
    if (m_skipRedo) {
        // Cleared so each later redo applies m_after.
        m_skipRedo = false;
        return;
    }
    if (m_row->model() == m_model)
        applyRowEditState(*m_model, m_row->index(), m_after);
}

AddRowCommand::AddRowCommand(QStandardItemModel *model, int position, const QList<QStandardItem *> &cells,
                             const QString &text)
    : QUndoCommand(text), m_model(model), m_position(position), m_cells(cells)
{
}

AddRowCommand::~AddRowCommand()
{
    qDeleteAll(m_cells);
}

void AddRowCommand::undo()
{
    m_cells = m_model->takeRow(m_position);
}

void AddRowCommand::redo()
{
    m_model->insertRow(m_position, m_cells);
    // The model owns the cells now; clearing keeps the destructor from deleting them.
    m_cells.clear();
}
