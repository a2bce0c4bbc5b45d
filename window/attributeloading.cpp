// AttributePane: opening a file into the attribute tree, and the search.
#include "window/attributepane.h"

// Qt
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QUndoStack>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "engine/attributes/attributerows.h"
#include "engine/attributes/safeload.h"
#include "window/qkestrintreeview.h"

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

void AttributePane::openFile(const QString &path)
{
    m_ui.tree->resetState();
    m_ui.search->clear();
    m_ui.searchCount->clear();
    parseFile(path);
    m_currentFile = path;
    updateTitle();
}

void AttributePane::parseFile(const QString &path)
{
    // The view's search hits point into the rows about to go; a load that does not come from a click must not
    // leave them dangling.
    m_ui.tree->resetState();
    m_undoStack->clear(); // its commands point into the rows
    if (m_attributeModel->rowCount() > 0)
        m_attributeModel->removeRows(0, m_attributeModel->rowCount());
    emit fileClosing(); // a file refused or not read shows no picture either
    m_fileFormat.reset();

    const QByteArray encodedPath = m_codec->fromUnicode(path);
    m_sourceStamp = SourceStamp::of(path);
    LoadedFile loaded = loadFileSafely(OFFilename(encodedPath.constData(), OFFalse));
    if (loaded.refused()) {
        emit logged(notOpenedLine(path, loaded.refusal));
        return;
    }
    m_fileFormat = std::move(loaded.fileFormat);
    if (loaded.status.bad())
        m_sourceStamp.readError = QString::fromUtf8(loaded.status.text());
    if (loaded.status.bad() && !askToForceOpen(loaded.status))
        return;

    appendAttributeRows(*m_attributeModel, *m_fileFormat);
    markReadValueProblems();
    m_ui.tree->expandAll();

    emit datasetRead(path, m_fileFormat->getDataset(), m_sourceStamp.size);
}

void AttributePane::search(const QString &text)
{
    m_ui.tree->keyboardSearch(text);
    m_ui.tree->goToFoundItem(0);
    const int found = m_ui.tree->foundItems().size();
    m_ui.searchCount->setText(found == 0 ? QString() : QString::number(found) + QStringLiteral(" found."));
}
