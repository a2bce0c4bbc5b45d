/*
 * MainWindow's file-list slots; double-clicking the list runs the same slot as the add-files
 * button.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_btnAddFiles_clicked() {}

void MainWindow::on_listFile_doubleClicked(const QModelIndex &index)
{
    Q_UNUSED(index);
    on_btnAddFiles_clicked();
}

void MainWindow::on_btnRemove_clicked() {}

void MainWindow::on_btnRemoveAll_clicked() {}
