#ifndef KESTRIN_TREELAYOUT_H
#define KESTRIN_TREELAYOUT_H

// Qt
#include <QModelIndex>
#include <QString>
#include <QVariant>

class QAbstractItemModel;

// The attribute tree's layout, shared by everything that reads or writes its rows: the columns of a row,
// the data roles its cells carry beyond the display text, and the edit mark.

// The six columns of every row, meta, element, sequence and item alike.
enum TreeColumn
{
    TagColumn,
    VrColumn,
    LengthColumn,
    NameColumn,
    OriginalValueColumn,
    ValueColumn,
    TreeColumnCount
};

// Roles of the tree's cells. A cell carries a role only where it applies, so most cells carry none.
enum TreeRole
{
    // On a Value cell whose text is cut: the element's number of values (int, -1 where it cannot be
    // counted). Such a cell is read-only, and ">>" does not copy it, so the cut text is never stored.
    CutValueCountRole = Qt::UserRole + 1,
    // On the Tag cell of a row of the file meta information: true.
    MetaRowRole,
    // On a Value cell the user changed: true. The mark's colours go with it.
    EditMarkRole,
    // On the Tag cell of a row marked for deletion: true.
    DeleteMarkRole,
    // On a Value cell whose value fails its checks: the reason (QString).
    ValueProblemRole,
    // On a Value cell whose text shows only the start of a binary value (see attributes/valueparts.h):
    // true. Such a cell is read-only, and ">>" does not copy it, so the start is never stored as the value.
    PartShownRole,
    // On the Value cell of an element of AE, LO, PN, SH or UC that holds several values: the values
    // (QStringList), which its text joined with "/" does not tell apart (see attributes/heldvalues.h).
    HeldValuesRole,
    // On a Value cell the user changed: the text it had when the file was read (QString), which "Revert"
    // puts back and "Original Value" shows.
    LoadedValueRole
};

// The note and tool tip of the meta rows, which are read-only.
QString metaRowNote();
QString metaRowToolTip();

// True for a row of the file meta information (index may be any cell of the row).
bool isMetaRow(const QModelIndex &index);

// Marks the Value cell valueCell as edited: originalText, its text before this change, is kept as the file's
// value when the cell carried no mark yet; the row's "Original Value" cell shows the file's value, the
// Value cell gets the mark's colours (red text on yellow) and EditMarkRole.
void markEdited(QAbstractItemModel &model, const QModelIndex &valueCell, const QString &originalText);

// True when the row's Value cell carries the edit mark (index may be any cell of the row).
bool isEdited(const QModelIndex &index);

// What the user's marks on one row are: its value texts and marks. Undo and redo put a row back into one
// of these states; comparing two says whether an edit changed anything.
struct RowEditState
{
    QString value;
    QString length; // the Length cell: the file's, or for an edited value the length the copy will hold
    QString originalValue;
    QVariant loadedValue; // LoadedValueRole, invalid while the row is unedited
    bool edited = false;
    bool deleted = false;
    QString problem;

    bool operator==(const RowEditState &other) const;
    bool operator!=(const RowEditState &other) const { return !(*this == other); }
};

// The state of the row of index (any cell of the row).
RowEditState rowEditState(const QModelIndex &index);

// Puts the row of index into state: texts, the edit mark and its colours, the deletion mark (every cell
// struck through in the mark's colours) and the value's problem (the reason as the Value cell's tool tip).
void applyRowEditState(QAbstractItemModel &model, const QModelIndex &index, const RowEditState &state);

// The state "Revert" gives a row: the value it had when the file was read, no marks (the caller checks
// the value again and gives the file's length).
RowEditState revertedState(const RowEditState &state);

// True when the row carries the deletion mark (index may be any cell of the row).
bool isMarkedForDeletion(const QModelIndex &index);

#endif // KESTRIN_TREELAYOUT_H
