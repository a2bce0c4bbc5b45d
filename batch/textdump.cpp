// MainWindow operations: the text dump of the attribute tree.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QSaveFile>
#include <QStandardItemModel>

// Kestrin
#include "batch/dumpformat.h"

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
    if (error.isEmpty())
        error = writeTextFile(path, attributeDump(*m_attributeModel));
    if (!error.isEmpty())
        logLine(QStringLiteral("<b>Dump not written: </b>%1: %2")
                    .arg(path.toHtmlEscaped(), error.toHtmlEscaped()));
}
