#ifndef KESTRIN_QKESTRINTREEVIEW_H
#define KESTRIN_QKESTRINTREEVIEW_H

// Qt
#include <QList>
#include <QString>
#include <QTreeView>
#include <QPersistentModelIndex>
#include <QVector>

// Kestrin
#include "engine/attributes/treelayout.h"

class QStandardItem;

// The attribute tree: marks every Value cell the user changes, tells which row an edit changed (for undo),
// highlights search hits and steps through them.
class QKestrinTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit QKestrinTreeView(QWidget *parent = nullptr);
    ~QKestrinTreeView() override;

    // Forgets the editing and search state; called before the rows it points into are deleted.
    void resetState();

    // The cells the last search highlighted.
    const QList<QStandardItem *> &foundItems() const { return m_foundItems; }

    // Scrolls the next (step 1) or previous (step -1) search hit into view, wrapping around at either end;
    // step 0 goes to the first hit. Neither the current cell nor the selection changes. Returns false when
    // there is no hit.
    bool goToFoundItem(int step);
    // Makes the hit goToFoundItem last showed the current cell (Enter in the search); false without one.
    bool makeFoundItemCurrent();

signals:
    // An edit through the Value cell's editor changed the row of valueCell from before to after.
    void rowEdited(const QModelIndex &valueCell, const RowEditState &before, const RowEditState &after);

public slots:
    void keyboardSearch(const QString &search) override;

protected slots:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void commitData(QWidget *editor) override;

protected:
    // Enter opens the Value cell's editor of the current row, as F2 does, whatever column is current.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void collectMatchesBelow(const QString &search, QStandardItem *parent);

    bool m_committing = false;
    QString m_textBeforeEdit;
    QList<QStandardItem *> m_foundItems;
    int m_foundPosition = -1;
    QPersistentModelIndex m_editedCell;
    RowEditState m_stateBeforeEdit;
};

#endif // KESTRIN_QKESTRINTREEVIEW_H
