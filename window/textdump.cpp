// MainWindow operations: the text dump of the attribute tree.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardItemModel>

// Kestrin
#include "engine/batch/dumpformat.h"
#include "engine/batch/textfile.h"

namespace {

// Asks the question of target; No unless the user says Yes. The names are shown as plain text, whatever
// characters they hold.
bool agreeToReplace(QWidget *parent, const DumpTarget &target)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Dump to text file"), target.question(),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void MainWindow::on_btnDumpToFile_clicked()
{
    bool accepted = false;
    const QString name =
        QInputDialog::getText(this, tr("Dump file name"), tr("Filename(*.txt) : "), QLineEdit::Normal,
                              QFileInfo(m_currentFile).fileName() + QStringLiteral(".txt"), &accepted);
    if (!accepted)
        return;

    const QString folder = ui->editSaveDir->text();
    QString error;
    if (folder.trimmed().isEmpty())
        error = QStringLiteral("no output directory is given");
    else if (name.isEmpty())
        error = QStringLiteral("no file name is given");
    else if (!QFileInfo(folder).isDir())
        error = QStringLiteral("the folder does not exist");
    const QString path = folder + QLatin1Char('/') + name;
    QStringList listed;
    for (int row = 0; row < m_addedFilesModel->rowCount(); ++row)
        listed << m_addedFilesModel->index(row, 0).data().toString();
    const DumpTarget target = error.isEmpty() ? dumpTargetFor(path, m_currentFile, listed) : DumpTarget();
    if (error.isEmpty())
        error = target.refusal;
    // The question names the file that would be replaced, also where the name is a link to it.
    if (error.isEmpty() && target.needsConsent() && !agreeToReplace(this, target))
        error = QStringLiteral("a file of that name exists and is kept");
    if (error.isEmpty())
        error = writeWholeFile(target.file, attributeDump(*m_attributeModel).toUtf8());
    if (!error.isEmpty())
        logLine(QStringLiteral("<b>Dump not written: </b>%1: %2")
                    .arg(path.toHtmlEscaped(), error.toHtmlEscaped()));
}
