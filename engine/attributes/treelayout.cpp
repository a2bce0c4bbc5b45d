/*
 * Reads and writes the marks the attribute tree keeps on each row through model roles. markEdited
 * sets the edit mark and keeps the file's text the first time; rowEditState gathers a row's texts
 * and marks into a RowEditState and applyRowEditState writes one back, so undo and redo restore a
 * row whole; revertedState derives the state "Revert" gives. Each mark lives on a fixed cell (meta
 * and deletion marks on the Tag cell; edit mark, loaded text and problem on the Value cell), so
 * every reader accepts any cell of the row.
 */
#include "engine/attributes/treelayout.h"

// Qt
#include <QAbstractItemModel>
#include <QColor>
#include <QFont>

QString metaRowNote()
{
    return QStringLiteral("Read-only (File Meta Elements)");
}

QString metaRowToolTip()
{
    return QStringLiteral("Attributes in File Meta Elements should not be edited");
}

bool isMetaRow(const QModelIndex &index)
{
    // siblingAtColumn lets the caller pass any cell of the row; a row without the role reads as
    // false.
    return index.siblingAtColumn(TagColumn).data(MetaRowRole).toBool();
}

void markEdited(QAbstractItemModel &model, const QModelIndex &valueCell, const QString &originalText)
{
    // The first mark keeps the text the file was read with, for "Revert" and "Original Value", which shows
    // the file's value however often the row is edited (a refused "Save" included).
    if (!isEdited(valueCell))
        model.setData(valueCell, originalText, LoadedValueRole);
    // Copied from LoadedValueRole rather than originalText: edit "A" to "B" and then to "C", and
    // Original Value still shows "A".
    model.setData(valueCell.siblingAtColumn(OriginalValueColumn), valueCell.data(LoadedValueRole),
                  Qt::EditRole);
    model.setData(valueCell, true, EditMarkRole);
    model.setData(valueCell, QColor(Qt::yellow), Qt::BackgroundRole);
    model.setData(valueCell, QColor(Qt::red), Qt::ForegroundRole);
}

bool isEdited(const QModelIndex &index)
{
    return index.siblingAtColumn(ValueColumn).data(EditMarkRole).toBool();
}

bool RowEditState::operator==(const RowEditState &other) const
{
    return value == other.value && length == other.length && originalValue == other.originalValue &&
           loadedValue == other.loadedValue && edited == other.edited && deleted == other.deleted &&
           problem == other.problem;
}

RowEditState rowEditState(const QModelIndex &index)
{
    const QModelIndex valueCell = index.siblingAtColumn(ValueColumn);
    RowEditState state;
    state.value = valueCell.data(Qt::DisplayRole).toString();
    state.length = index.siblingAtColumn(LengthColumn).data(Qt::DisplayRole).toString();
    state.originalValue = index.siblingAtColumn(OriginalValueColumn).data(Qt::DisplayRole).toString();
    state.loadedValue = valueCell.data(LoadedValueRole);
    state.edited = isEdited(index);
    state.deleted = isMarkedForDeletion(index);
    state.problem = valueCell.data(ValueProblemRole).toString();
    return state;
}

namespace {

// An invalid QVariant removes the role, so the view falls back to its default colour.
QVariant markColour(bool marked, Qt::GlobalColor colour)
{
    return marked ? QVariant(QColor(colour)) : QVariant();
}

} // namespace

void applyRowEditState(QAbstractItemModel &model, const QModelIndex &index, const RowEditState &state)
{
    const QModelIndex valueCell = index.siblingAtColumn(ValueColumn);
    model.setData(valueCell, state.value, Qt::EditRole);
    model.setData(index.siblingAtColumn(LengthColumn), state.length, Qt::EditRole);
    model.setData(index.siblingAtColumn(OriginalValueColumn), state.originalValue, Qt::EditRole);
    model.setData(valueCell, state.loadedValue, LoadedValueRole);
    // An unmarked row gets the role removed rather than false; isMarkedForDeletion reads both as
    // false.
    model.setData(index.siblingAtColumn(TagColumn), state.deleted ? QVariant(true) : QVariant(),
                  DeleteMarkRole);
    // Every cell is written, so colours and strike-through from an earlier state are cleared: a
    // deleted row is coloured in every column, an edited one only in its Value cell.
    for (int column = 0; column < TreeColumnCount; ++column) {
        const QModelIndex cell = index.siblingAtColumn(column);
        const bool coloured = state.deleted || (column == ValueColumn && state.edited);
        model.setData(cell, markColour(coloured, Qt::yellow), Qt::BackgroundRole);
        model.setData(cell, markColour(coloured, Qt::red), Qt::ForegroundRole);
        QFont font;
        font.setStrikeOut(true);
        model.setData(cell, state.deleted ? QVariant(font) : QVariant(), Qt::FontRole);
    }
    model.setData(valueCell, state.edited ? QVariant(true) : QVariant(), EditMarkRole);
    model.setData(valueCell, state.problem.isEmpty() ? QVariant() : QVariant(state.problem),
                  ValueProblemRole);
    // A meta row keeps the tool tip it already carries, so its problem is not written over it.
    if (!isMetaRow(index))
        model.setData(valueCell, state.problem.isEmpty() ? QVariant() : QVariant(state.problem),
                      Qt::ToolTipRole);
}

RowEditState revertedState(const RowEditState &state)
{
    RowEditState reverted;
    // An unedited row carries no LoadedValueRole, so its current text is the file's; every other
    // field keeps its default, clearing the marks, the problem and Original Value.
    reverted.value = state.loadedValue.isValid() ? state.loadedValue.toString() : state.value;
    reverted.length = state.length;
    return reverted;
}

bool isMarkedForDeletion(const QModelIndex &index)
{
    return index.siblingAtColumn(TagColumn).data(DeleteMarkRole).toBool();
}
