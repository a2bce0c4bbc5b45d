// BatchPane: the tag table of "Save All", its deletion rows and its keys.
#include "window/batchpane.h"

// Qt
#include <QFont>
#include <QInputDialog>
#include <QMenu>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>

// Kestrin
#include "engine/attributes/treelayout.h"
#include "window/selectedrows.h"

void BatchPane::addToTagTable(const QList<AttributeEdit> &edits)
{
    for (const AttributeEdit &edit : edits) {
        if (edit.isDeletion()) {
            addDeletionRow(edit.tag);
            continue;
        }
        const int row = m_modifyTagsModel->rowCount();
        m_modifyTagsModel->setItem(row, 0, new QStandardItem(edit.tag));
        m_modifyTagsModel->setItem(row, 1, new QStandardItem(edit.value));
    }
}

namespace {

// A deletion row shows the mark's colours, its tag struck through, and in place of a value a text that no
// value of the attribute could be mistaken for; the value cell cannot be edited.
QList<QStandardItem *> deletionRowCells(const QString &tagOrPath)
{
    auto *tag = new QStandardItem(tagOrPath);
    tag->setData(true, DeleteMarkRole);
    QFont struck;
    struck.setStrikeOut(true);
    tag->setFont(struck);
    auto *value = new QStandardItem(QString::fromLatin1(AttributeEdit::DeletionText));
    value->setEditable(false);
    QFont italic;
    italic.setItalic(true);
    value->setFont(italic);
    for (QStandardItem *cell : {tag, value}) {
        cell->setBackground(QColor(Qt::yellow));
        cell->setForeground(QColor(Qt::red));
        cell->setToolTip(QStringLiteral("\"Save All\" removes this attribute from every file"));
    }
    return {tag, value};
}

} // namespace

void BatchPane::setupTagTable()
{
    auto *remove = new QShortcut(QKeySequence::Delete, m_ui.tagTable);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &BatchPane::removeSelectedTagRows);
    m_ui.tagTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui.tagTable, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu menu(m_window);
        menu.addAction(QStringLiteral("Add deletion row"), this, [this]() {
            bool ok = false;
            const QString tag =
                QInputDialog::getText(m_window, QStringLiteral("Add deletion row"),
                                      QStringLiteral("Tag, keyword or path to delete in every file:"),
                                      QLineEdit::Normal, QString(), &ok);
            if (ok && !tag.trimmed().isEmpty())
                addDeletionRow(tag.trimmed());
        });
        QAction *removeRows =
            menu.addAction(QStringLiteral("Remove rows"), this, &BatchPane::removeSelectedTagRows);
        removeRows->setShortcut(QKeySequence::Delete);
        removeRows->setEnabled(m_ui.tagTable->selectionModel()->hasSelection());
        menu.exec(m_ui.tagTable->viewport()->mapToGlobal(position));
    });
}

void BatchPane::addDeletionRow(const QString &tagOrPath)
{
    m_modifyTagsModel->appendRow(deletionRowCells(tagOrPath));
}

void BatchPane::removeSelectedTagRows()
{
    removeSelectedRows(*m_modifyTagsModel, *m_ui.tagTable->selectionModel());
}
