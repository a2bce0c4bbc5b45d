// MainWindow operations: the folder tree click that lists a folder's files.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDirModel>
#include <QFileInfo>
#include <QFileSystemModel>

void MainWindow::on_treeDir_clicked(const QModelIndex &index)
{
    listFolder(m_dirModel->fileInfo(index).absoluteFilePath());
}

void MainWindow::listFolder(const QString &path)
{
    ui->listFile->setRootIndex(m_fileModel->setRootPath(path));
    ui->editSaveDir->setText(path);
}

void MainWindow::showFolder(const QString &path)
{
    const QModelIndex index = m_dirModel->index(QFileInfo(path).absoluteFilePath(), 0);
    ui->treeDir->expand(index);
    ui->treeDir->scrollTo(index, QAbstractItemView::EnsureVisible);
    ui->treeDir->setCurrentIndex(index);
    listFolder(path);
}
