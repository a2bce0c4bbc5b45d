#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmimgle/dcmimage.h"

void MainWindow::setupImage() {}

void MainWindow::on_ApplyWindowWidthCenter(int nWindowWidth, int nWindowCenter)
{
    Q_UNUSED(nWindowWidth);
    Q_UNUSED(nWindowCenter);
}

void MainWindow::renderImage() {}

void MainWindow::updateWindowLabels() {}

void MainWindow::on_MouseDoubleClickEvent() {}
