#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDirModel>
#include <QTextEdit>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

void MainWindow::on_btnSaveDir_clicked() {}

QString MainWindow::outputPathFor(const QString &sourcePath) const
{
    Q_UNUSED(sourcePath);
    return QString();
}

bool MainWindow::writeToOutput(DcmFileFormat &fileFormat, const QString &sourcePath)
{
    Q_UNUSED(fileFormat);
    Q_UNUSED(sourcePath);
    return false;
}

void MainWindow::logLine(const QString &html)
{
    ui->textLog->append(html);
}

void MainWindow::refreshFolderTree()
{
    m_dirModel->refresh(QModelIndex());
}
