// MainWindow operations: the batch list of "Save All".
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QFileSystemModel>
#include <QStandardItemModel>

// Kestrin
#include "engine/attributes/listedpath.h"
#include "window/selectedrows.h"

void MainWindow::on_btnAddFiles_clicked()
{
    // One entry per selected file, whatever columns the gesture selected; a folder that the list still
    // holds (hidden) never goes in.
    const QString folder = m_fileModel->rootPath();
    QStringList paths;
    for (const QModelIndex &index : selectedRowsOnce(*ui->listFile->selectionModel()))
        if (!m_fileModel->isDir(index))
            paths << composeListedPath(folder, index.data().toString());
    addToBatchList(paths);
}

void MainWindow::addToBatchList(const QStringList &paths)
{
    for (const QString &path : paths)
        m_addedFilesModel->appendRow(new QStandardItem(path));
}

void MainWindow::on_listFile_doubleClicked(const QModelIndex &index)
{
    Q_UNUSED(index);
    on_btnAddFiles_clicked();
}

void MainWindow::on_btnRemove_clicked()
{
    removeSelectedRows(*m_addedFilesModel, *ui->listAddedFiles->selectionModel());
}

void MainWindow::on_btnRemoveAll_clicked()
{
    m_addedFilesModel->clear();
}
