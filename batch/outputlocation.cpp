// MainWindow operations: the output choice, writing an edited copy, the status log.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDirModel>
#include <QFileDialog>
#include <QTextEdit>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "batch/editedcopy.h"

void MainWindow::on_btnSaveDir_clicked()
{
    QFileDialog chooser(nullptr, QString(), QString(), QString());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    ui->editSaveDir->setText(chooser.selectedFiles().first());
}

// Read afresh for every copy, so a change between two saves applies to the next one.
OutputChoice MainWindow::outputChoice() const
{
    return OutputChoice{ui->radioSaveToSubDir->isChecked(), ui->editSaveDir->text()};
}

bool MainWindow::writeToOutput(DcmFileFormat &fileFormat, const QString &sourcePath,
                               const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits)
{
    const CopyResult result = writeEditedCopy(fileFormat, sourcePath, stampAtLoad, edits, outputChoice());
    for (const QString &line : result.logLines)
        logLine(line);
    return result.written;
}

void MainWindow::logLine(const QString &html)
{
    ui->textLog->append(html);
}

void MainWindow::refreshFolderTree()
{
    m_dirModel->refresh(QModelIndex());
}
