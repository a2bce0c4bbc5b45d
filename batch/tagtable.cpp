#include "app/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_btnAddTags_clicked() {}

void MainWindow::on_btnRemoveAllTags_clicked() {}
