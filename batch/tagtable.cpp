// MainWindow operations: the tag table of "Save All".
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QStandardItemModel>

// Kestrin
#include "attributes/attributepath.h"
#include "attributes/heldvalues.h"
#include "attributes/treelayout.h"

void MainWindow::on_btnAddTags_clicked()
{
    // A top-level row gives its "(gggg,eeee)", a row inside a sequence item its whole path, so "Save All"
    // sets the value where the row stands. Meta, sequence and item rows are copied too; "Save All" cannot
    // set them and says so. A value the tree shows cut or only by its start is not copied: "Save All"
    // would store that part as the whole value.
    const QModelIndexList selected = ui->treeParse->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : selected) {
        const QModelIndex value = index.siblingAtColumn(ValueColumn);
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
