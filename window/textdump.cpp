// OutputStrip: the text dump of the attribute tree.
#include "window/outputstrip.h"

// Qt
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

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
    const DumpTarget target = error.isEmpty() ? dumpTargetFor(path, openFile, batchFiles) : DumpTarget();
    if (error.isEmpty())
        error = target.refusal;
    // The question names the file that would be replaced, also where the name is a link to it.
    if (error.isEmpty() && target.needsConsent() && !agreeToReplace(m_window, target))
        error = QStringLiteral("a file of that name exists and is kept");
    if (error.isEmpty())
        error = writeWholeFile(target.file, dumpText().toUtf8());
    if (error.isEmpty())
        logLine(QStringLiteral("<b>Dump written to </b>%1").arg(target.file.toHtmlEscaped()));
    else
        logLine(QStringLiteral("<b>Dump not written: </b>%1: %2")
                    .arg(path.toHtmlEscaped(), error.toHtmlEscaped()));
}
