// MainWindow operations: the tag table of "Save All", its deletion rows and its keys.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QFont>
#include <QInputDialog>
#include <QMenu>
#include <QShortcut>
#include <QStandardItemModel>

// Kestrin
#include "engine/attributes/attributepath.h"
#include "engine/attributes/heldvalues.h"
#include "engine/attributes/treelayout.h"
#include "window/selectedrows.h"

void MainWindow::on_btnAddTags_clicked()
{
    // A top-level row gives its "(gggg,eeee)", a row inside a sequence item its whole path, so "Save All"
    // sets the value where the row stands. Meta, sequence and item rows are copied too; "Save All" cannot
    // set them and says so. A value the tree shows cut or only by its start is not copied: "Save All"
    // would store that part as the whole value.
    const QModelIndexList selected = ui->treeParse->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : selected) {
        const QModelIndex value = index.siblingAtColumn(ValueColumn);
        if (isMarkedForDeletion(index)) {
            addDeletionRow(attributePathText(index));
            continue;
        }
        const QString notWhole =
            value.data(CutValueCountRole).isValid() ? QStringLiteral("the value is too long to show in full")
            : value.data(PartShownRole).toBool()    ? QStringLiteral("only the start of the value is shown")
                                                    : QString();
        if (!notWhole.isEmpty()) {
            logLine(QStringLiteral("<b>Not added: </b>%1: %2")
                        .arg(attributePathText(index).toHtmlEscaped(), notWhole));
            continue;
        }
        const int row = m_modifyTagsModel->rowCount();
        m_modifyTagsModel->setItem(row, 0, new QStandardItem(attributePathText(index)));
        m_modifyTagsModel->setItem(row, 1, new QStandardItem(valueTextToSet(value)));
    }
}

void MainWindow::on_btnRemoveAllTags_clicked()
{
    m_modifyTagsModel->removeRows(0, m_modifyTagsModel->rowCount());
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

void MainWindow::setupTagTable()
{
    auto *remove = new QShortcut(QKeySequence::Delete, ui->tableModifyTags);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &MainWindow::removeSelectedTagRows);
    ui->tableModifyTags->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableModifyTags, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Add deletion row"), this, [this]() {
            bool ok = false;
            const QString tag =
                QInputDialog::getText(this, QStringLiteral("Add deletion row"),
                                      QStringLiteral("Tag, keyword or path to delete in every file:"),
                                      QLineEdit::Normal, QString(), &ok);
            if (ok && !tag.trimmed().isEmpty())
                addDeletionRow(tag.trimmed());
        });
        QAction *removeRows =
            menu.addAction(QStringLiteral("Remove rows"), this, &MainWindow::removeSelectedTagRows);
        removeRows->setShortcut(QKeySequence::Delete);
        removeRows->setEnabled(ui->tableModifyTags->selectionModel()->hasSelection());
        menu.exec(ui->tableModifyTags->viewport()->mapToGlobal(position));
    });
}

void MainWindow::addDeletionRow(const QString &tagOrPath)
{
    m_modifyTagsModel->appendRow(deletionRowCells(tagOrPath));
}

void MainWindow::removeSelectedTagRows()
{
    removeSelectedRows(*m_modifyTagsModel, *ui->tableModifyTags->selectionModel());
}
