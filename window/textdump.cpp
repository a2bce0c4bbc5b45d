// MainWindow operations: the text dump of the attribute tree.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardItemModel>

// Kestrin
#include "engine/batch/dumpformat.h"

namespace {

// Writes text as UTF-8 to path, replacing a file of that name only once all of it is written. Returns an
// empty text on success, otherwise the reason.
QString writeTextFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return file.errorString();
    return QString();
}

// Asks whether the existing file at path is to be replaced; No unless the user says Yes. The path is shown
// as plain text, whatever characters it holds.
bool agreeToReplace(QWidget *parent, const QString &path)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Dump to text file"),
                    QStringLiteral("%1 exists. Replace it?").arg(QDir::toNativeSeparators(path)),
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
    if (error.isEmpty())
        error = dumpTargetRefusal(path, m_currentFile, listed);
    const QFileInfo existing(path);
    // A folder of that name is not replaced either: writing over it fails and says so.
    if (error.isEmpty() && (existing.exists() || existing.isSymLink()) && !existing.isDir() &&
        !agreeToReplace(this, path))
        error = QStringLiteral("a file of that name exists and is kept");
    if (error.isEmpty())
        error = writeTextFile(path, attributeDump(*m_attributeModel));
    if (!error.isEmpty())
        logLine(QStringLiteral("<b>Dump not written: </b>%1: %2")
                    .arg(path.toHtmlEscaped(), error.toHtmlEscaped()));
}
