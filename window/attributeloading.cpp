// MainWindow operations: opening a file into the attribute tree, and the search.
#include "window/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QUndoStack>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "engine/attributes/attributerows.h"
#include "engine/attributes/listedpath.h"
#include "engine/attributes/safeload.h"

#include <memory>

namespace {

// Text of the question asked when the read fails; the library's condition text is shown as it is.
QString readErrorText(const OFCondition &condition)
{
    return QStringLiteral("<b>DICOM Error: </b>") + QString::fromUtf8(condition.text()).toHtmlEscaped();
}

// The status log's line for a file that is not opened at all.
QString notOpenedLine(const QString &path, const QString &reason)
{
    return QStringLiteral("<b>Not opened: </b>%1: %2").arg(path.toHtmlEscaped(), reason.toHtmlEscaped());
}

bool askToForceOpen(const OFCondition &condition)
{
    QMessageBox box;
    box.setText(readErrorText(condition));
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(
        QStringLiteral("Would you like to force to open it? \r\n(This may cause unexpected problems)"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void MainWindow::on_listFile_clicked(const QModelIndex &index)
{
    if (!settleUnsavedEdits()) {
        showOpenFileInList();
        return;
    }
    openFile(composeListedPath(m_fileModel->rootPath(), index.data(Qt::DisplayRole).toString()));
}

void MainWindow::openFile(const QString &path)
{
    ui->treeParse->resetState();
    ui->editSearch->clear();
    ui->labelSearchCount->clear();
    parseFile(path);
    m_currentFile = path;
    updateTitle();
}

void MainWindow::parseFile(QString path)
{
    // The view's search hits point into the rows about to go; a load that does not come from a click must not
    // leave them dangling.
    ui->treeParse->resetState();
    m_undoStack->clear(); // its commands point into the rows
    if (m_attributeModel->rowCount() > 0)
        m_attributeModel->removeRows(0, m_attributeModel->rowCount());
    m_dicomImage.reset();
    m_fileFormat.reset();
    clearImagePane(); // a file refused or not read shows no picture either

    const QByteArray encodedPath = m_codec->fromUnicode(path);
    m_sourceStamp = SourceStamp::of(path);
    LoadedFile loaded = loadFileSafely(OFFilename(encodedPath.constData(), OFFalse));
    if (loaded.refused()) {
        logLine(notOpenedLine(path, loaded.refusal));
        return;
    }
    m_fileFormat = std::move(loaded.fileFormat);
    if (loaded.status.bad())
        m_sourceStamp.readError = QString::fromUtf8(loaded.status.text());
    if (loaded.status.bad() && !askToForceOpen(loaded.status))
        return;

    appendAttributeRows(*m_attributeModel, *m_fileFormat);
    markReadValueProblems();
    ui->treeParse->expandAll();

    setupImage(path);
}

void MainWindow::on_editSearch_textEdited(const QString &arg1)
{
    ui->treeParse->keyboardSearch(arg1);
    ui->treeParse->goToFoundItem(0);
    const int found = ui->treeParse->foundItems().size();
    ui->labelSearchCount->setText(found == 0 ? QString()
                                             : QString::number(found) + QStringLiteral(" found."));
}
