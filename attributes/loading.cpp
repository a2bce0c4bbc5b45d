#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QStandardItem>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

void MainWindow::on_listFile_clicked(const QModelIndex &index)
{
    Q_UNUSED(index);
}

void MainWindow::parseFile(QString path)
{
    Q_UNUSED(path);
}

void MainWindow::addSequenceRows(DcmSequenceOfItems *sequence, QStandardItem *parentCell)
{
    Q_UNUSED(sequence);
    Q_UNUSED(parentCell);
}

void MainWindow::on_editSearch_textEdited(const QString &arg1)
{
    Q_UNUSED(arg1);
}
