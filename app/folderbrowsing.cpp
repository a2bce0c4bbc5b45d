// MainWindow operations: the folder tree click that lists a folder's files.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDirModel>
#include <QFileInfo>
#include <QFileSystemModel>

void MainWindow::on_treeDir_clicked(const QModelIndex &index)
{
    const QString path = m_dirModel->fileInfo(index).absoluteFilePath();
    ui->listFile->setRootIndex(m_fileModel->setRootPath(path));
    ui->editSaveDir->setText(path);
}
