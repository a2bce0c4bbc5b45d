// OutputStrip: the text dump of the attribute tree.
#include "window/outputstrip.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>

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

void OutputStrip::writeDump(const QString &openFile, const QStringList &batchFiles,
                            const std::function<QString()> &dumpText)
{
    bool accepted = false;
    const QString name =
        QInputDialog::getText(m_window, tr("Dump file name"), tr("Filename(*.txt) : "), QLineEdit::Normal,
                              QFileInfo(openFile).fileName() + QStringLiteral(".txt"), &accepted);
    if (!accepted)
        return;

    const QString folder = m_ui.outputDirectory->text();
    QString error;
    if (folder.trimmed().isEmpty())
        error = QStringLiteral("no output directory is given");
    else if (name.isEmpty())
        error = QStringLiteral("no file name is given");
    else if (!QFileInfo(folder).isDir())
        error = QStringLiteral("the folder does not exist");
    const QString path = folder + QLatin1Char('/') + name;
    if (error.isEmpty())
        error = dumpTargetRefusal(path, openFile, batchFiles);
    const QFileInfo existing(path);
    // A folder of that name is not replaced either: writing over it fails and says so.
    if (error.isEmpty() && (existing.exists() || existing.isSymLink()) && !existing.isDir() &&
        !agreeToReplace(m_window, path))
        error = QStringLiteral("a file of that name exists and is kept");
    if (error.isEmpty())
        error = writeTextFile(path, dumpText());
    if (!error.isEmpty())
        logLine(QStringLiteral("<b>Dump not written: </b>%1: %2")
                    .arg(path.toHtmlEscaped(), error.toHtmlEscaped()));
}
