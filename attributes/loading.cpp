// MainWindow operations: opening a file into the attribute tree, and the search.
#include "app/mainwindow.h"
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
#include "attributes/attributerows.h"
#include "attributes/listedpath.h"

#include <memory>

namespace {

// Text of the question asked when the read fails; the library's condition text is shown as it is.
QString readErrorText(const OFCondition &condition)
{
    return QStringLiteral("<b>DICOM Error: </b>") + QString::fromUtf8(condition.text()).toHtmlEscaped();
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
    ui->graphicsView->resetWindowState();
    ui->editSearch->clear();
    ui->labelSearchCount->clear();
    parseFile(path);
    m_currentFile = path;
    updateTitle();
}

void MainWindow::parseFile(QString path)
{
    m_fileFormat = std::make_unique<DcmFileFormat>();
    // The view's search hits point into the rows about to go; a load that does not come from a click must not
    // leave them dangling.
    ui->treeParse->resetState();
    m_undoStack->clear(); // its commands point into the rows
    if (m_attributeModel->rowCount() > 0)
        m_attributeModel->removeRows(0, m_attributeModel->rowCount());
    m_dicomImage.reset();

    const QByteArray encodedPath = m_codec->fromUnicode(path);
    m_sourceStamp = SourceStamp::of(path);
    const OFCondition status =
        m_fileFormat->loadFile(OFFilename(encodedPath.constData(), OFFalse), EXS_Unknown, EGL_noChange,
                               DCM_MaxReadLength, ERM_autoDetect);
    if (status.bad() && !askToForceOpen(status))
        return;

    appendAttributeRows(*m_attributeModel, *m_fileFormat);
    markReadValueProblems();
    ui->treeParse->expandAll();

    setupImage();
}

void MainWindow::on_editSearch_textEdited(const QString &arg1)
{
    ui->treeParse->keyboardSearch(arg1);
    ui->treeParse->goToFoundItem(0);
    const int found = ui->treeParse->foundItems().size();
    ui->labelSearchCount->setText(found == 0 ? QString()
                                             : QString::number(found) + QStringLiteral(" found."));
}
