#include "window/qkestrintreeview.h"

// Qt
#include <QBrush>
#include <QColor>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStandardItem>
#include <QStandardItemModel>

// Kestrin
#include "engine/attributes/treelayout.h"

namespace {

// The tree's own background (#2b2b2b), which a cleared hit gets back explicitly.
QBrush clearingBrush()
{
    return QBrush(QColor(43, 43, 43, 255), Qt::SolidPattern);
}

QBrush hitBrush()
{
    return QBrush(QColor(255, 0, 0, 255), Qt::SolidPattern);
}

// A cell carrying the modification mark keeps its yellow background through every search.
// A cell whose colours are an edit mark or part of a row marked for deletion: the search leaves them.
bool isMarked(const QStandardItem *cell)
{
    return cell->data(EditMarkRole).toBool() || isMarkedForDeletion(cell->index());
}

bool matches(const QStandardItem *cell, const QString &search)
{
    return cell && cell->text().contains(search, Qt::CaseInsensitive);
}

// Draws a value that fails its checks inside a red frame; the reason is the cell's tool tip.
class ProblemFrameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.data(ValueProblemRole).toString().isEmpty())
            return;
        painter->save();
        painter->setPen(QPen(QColor(Qt::red), 2));
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

} // namespace

QKestrinTreeView::QKestrinTreeView(QWidget *parent) : QTreeView(parent)
{
    setItemDelegate(new ProblemFrameDelegate(this));
    // Every row is one line of the same font. Telling the view so spares it a size hint per row when it
    // lays out a large expanded tree, and a walk from the top row for every cell that a search recolours.
    setUniformRowHeights(true);
    resetState();
}

QKestrinTreeView::~QKestrinTreeView() = default;

void QKestrinTreeView::resetState()
{
    m_textBeforeEdit.clear();
    m_committing = false;
    m_foundItems.clear();
    m_foundPosition = -1;
    m_editedCell = QPersistentModelIndex();
}

// One walk from the invisible root visits every cell exactly once (six per row, child rows only below
// column 0), so the list never holds a cell twice and needs no duplicate check.
void QKestrinTreeView::keyboardSearch(const QString &search)
{
    const QBrush clearing = clearingBrush();
    for (QStandardItem *cell : qAsConst(m_foundItems))
        if (!isMarked(cell))
            cell->setBackground(clearing);
    m_foundItems.clear();
    m_foundPosition = -1;

    auto *model = qobject_cast<QStandardItemModel *>(this->model());
    if (search.size() > 1 && model)
        collectMatchesBelow(search, model->invisibleRootItem());

    const QBrush hit = hitBrush();
    for (QStandardItem *cell : qAsConst(m_foundItems))
        if (!isMarked(cell))
            cell->setBackground(hit);
}

bool QKestrinTreeView::goToFoundItem(int step)
{
    if (m_foundItems.isEmpty())
        return false;
    const int count = m_foundItems.size();
    m_foundPosition = step == 0 || m_foundPosition < 0 ? 0 : (m_foundPosition + step + count) % count;
    // Shown, not selected: the user's selection is what ">>" and Delete act on.
    scrollTo(m_foundItems.at(m_foundPosition)->index());
    return true;
}

bool QKestrinTreeView::makeFoundItemCurrent()
{
    if (m_foundPosition < 0 || m_foundPosition >= m_foundItems.size())
        return false;
    setCurrentIndex(m_foundItems.at(m_foundPosition)->index());
    return true;
}

bool QKestrinTreeView::edit(const QModelIndex &requested, EditTrigger trigger, QEvent *event)
{
    // The key that edits a row edits its value, whichever cell of the row is current.
    const QModelIndex index =
        trigger == EditKeyPressed && requested.isValid() ? requested.siblingAtColumn(ValueColumn) : requested;
    m_textBeforeEdit = index.column() == ValueColumn ? index.data(Qt::DisplayRole).toString() : QString();
    if (index != requested && trigger == EditKeyPressed && index.flags() & Qt::ItemIsEditable)
        setCurrentIndex(index);
    const bool opened = QAbstractItemView::edit(index, trigger, event);
    if (opened && index.column() == ValueColumn) {
        m_editedCell = index;
        m_stateBeforeEdit = rowEditState(index);
    }
    return opened;
}

void QKestrinTreeView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() != EditingState && currentIndex().isValid() &&
        edit(currentIndex(), EditKeyPressed, nullptr))
        return;
    QTreeView::keyPressEvent(event);
}

void QKestrinTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QVector<int> &roles)
{
    if (topLeft.column() == ValueColumn) {
        const QString text = topLeft.data(Qt::DisplayRole).toString();
        if (text != m_textBeforeEdit && m_committing) {
            // Each setData below notifies this handler again, nested; the first nested run clears
            // m_committing, so the row is marked once.
            const QString before = m_textBeforeEdit;
            markEdited(*model(), topLeft, before);
        }
        if (text != m_textBeforeEdit)
            m_textBeforeEdit.clear();
    }
    m_committing = false;
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void QKestrinTreeView::commitData(QWidget *editor)
{
    m_committing = true;
    QAbstractItemView::commitData(editor);
    // The model notifies a changed text before commitData returns. An unchanged text sends nothing, and
    // a flag left set would mark whatever Value cell changes next, a search highlight for one.
    m_committing = false;
    if (!m_editedCell.isValid())
        return;
    const RowEditState after = rowEditState(m_editedCell);
    if (after == m_stateBeforeEdit)
        return;
    const RowEditState before = m_stateBeforeEdit;
    m_stateBeforeEdit = after;
    emit rowEdited(m_editedCell, before, after);
}

void QKestrinTreeView::collectMatchesBelow(const QString &search, QStandardItem *parent)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        for (int column = 0; column < parent->columnCount(); ++column) {
            QStandardItem *cell = parent->child(row, column);
            if (matches(cell, search))
                m_foundItems.append(cell);
        }
        QStandardItem *first = parent->child(row, 0);
        if (first && first->hasChildren())
            collectMatchesBelow(search, first);
    }
}
