#ifndef KESTRIN_QKESTRINTREEVIEW_H
#define KESTRIN_QKESTRINTREEVIEW_H

// Qt
#include <QList>
#include <QString>
#include <QTreeView>
#include <QVector>

class QStandardItem;

// The attribute tree: marks every Value cell the user changes and highlights search hits.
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

public slots:
    void keyboardSearch(const QString &search) override;

protected slots:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void commitData(QWidget *editor) override;

private:
    void collectMatchesBelow(const QString &search, QStandardItem *parent);

    bool m_committing = false;
    QString m_textBeforeEdit;
    QList<QStandardItem *> m_foundItems;
};

#endif // KESTRIN_QKESTRINTREEVIEW_H
