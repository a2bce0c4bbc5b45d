/*
 * A QTreeView whose edit, dataChanged and commitData pass straight to the base classes, while
 * keyboardSearch and collectMatchesBelow leave the view unchanged. Its state (the text before an
 * edit, a committing flag and the found cells) is cleared together by resetState, which the
 * constructor also calls.
 */
#include "attributes/qkestrintreeview.h"

// Qt
#include <QStandardItem>

QKestrinTreeView::QKestrinTreeView(QWidget *parent) : QTreeView(parent)
{
    resetState();
}

QKestrinTreeView::~QKestrinTreeView() = default;

void QKestrinTreeView::resetState()
{
    m_textBeforeEdit.clear();
    m_committing = false;
    m_foundItems.clear();
}

void QKestrinTreeView::keyboardSearch(const QString &search)
{
    Q_UNUSED(search);
}

bool QKestrinTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    return QAbstractItemView::edit(index, trigger, event);
}

void QKestrinTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QVector<int> &roles)
{
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void QKestrinTreeView::commitData(QWidget *editor)
{
    QAbstractItemView::commitData(editor);
}

void QKestrinTreeView::collectMatchesBelow(const QString &search, QStandardItem *parent)
{
    Q_UNUSED(search);
    Q_UNUSED(parent);
}
