#include "app/mainwindow.h"
#include "ui_mainwindow.h"

// Qt
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QTextCodec>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "attributes/attributetexts.h"
#include "attributes/dicomcharset.h"
#include "attributes/listedpath.h"

#include <memory>

namespace {

const char *const metaNote = "Read-only (File Meta Elements)";
const char *const metaToolTip = "Attributes in File Meta Elements should not be edited";

enum class RowKind
{
    Meta,
    Dataset, // dataset, item and element rows: upper-cased VR, editable Value
};

// An empty cell holds no text at all: it reads as the empty text, and a large tree has a hundred thousand
// of them in the "Original Value" column alone.
QStandardItem *newCell(const QString &text)
{
    return text.isEmpty() ? new QStandardItem : new QStandardItem(text);
}

// Copies of one read-only cell share its flags until their text is set; setting the flags on each new cell
// costs as much as making it.
QStandardItem *readOnlyCell(const QString &text)
{
    static const std::unique_ptr<QStandardItem> prototype = [] {
        auto cell = std::make_unique<QStandardItem>();
        cell->setEditable(false);
        return cell;
    }();
    QStandardItem *cell = prototype->clone();
    if (!text.isEmpty())
        cell->setText(text);
    return cell;
}

// The Value cell. A new cell is editable; the meta rows' Value cells are read-only, and so is a cut text,
// which an edit must never store.
QStandardItem *valueCell(RowKind kind, const ValueText &value)
{
    const bool meta = kind == RowKind::Meta;
    if (!meta && value.complete)
        return newCell(value.text);
    QStandardItem *cell = readOnlyCell(value.text);
    QStringList toolTip;
    if (meta)
        toolTip << QString::fromLatin1(metaToolTip);
    if (!value.complete) {
        toolTip << cutValueToolTip(value.valueCount);
        cell->setData(value.valueCount, CutValueCountRole);
    }
    cell->setToolTip(toolTip.join(QLatin1Char('\n')));
    return cell;
}

// The six cells of the row of an element or an item.
QList<QStandardItem *> attributeRow(DcmObject &object, RowKind kind, const ValueText &value = ValueText())
{
    const bool meta = kind == RowKind::Meta;
    const QString vr = vrText(object);
    return {readOnlyCell(tagText(object.getTag())),
            readOnlyCell(meta ? vr : vr.toUpper()),
            readOnlyCell(lengthText(object)),
            readOnlyCell(dictionaryName(object)),
            readOnlyCell(meta ? QString::fromLatin1(metaNote) : QString()),
            valueCell(kind, value)};
}

bool isSequence(const DcmObject &object)
{
    return qstrcmp(object.getTag().getVRName(), "SQ") == 0;
}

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
}

void MainWindow::parseFile(QString path)
{
    m_fileFormat = std::make_unique<DcmFileFormat>();
    // The view's search hits point into the rows about to go; a load that does not come from a click must not
    // leave them dangling.
    ui->treeParse->resetState();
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

    // Each row is built complete, subtree included, before it joins the model: one insertion per
    // top-level row instead of one notification per cell keeps opening a large file fast. The file meta
    // information is in the default repertoire, whatever the dataset declares.
    const DicomCharset defaultRepertoire;
    DcmMetaInfo *metaInfo = m_fileFormat->getMetaInfo();
    for (unsigned long i = 0; metaInfo && i < metaInfo->card(); ++i) {
        DcmElement *element = metaInfo->getElement(i);
        m_attributeModel->appendRow(
            attributeRow(*element, RowKind::Meta, treeValueText(element, defaultRepertoire)));
    }
    if (DcmDataset *dataset = m_fileFormat->getDataset())
        addElementRows(dataset, m_attributeModel->invisibleRootItem(), defaultRepertoire);
    ui->treeParse->expandAll();

    setupImage();
}

void MainWindow::addSequenceRows(DcmSequenceOfItems *sequence, QStandardItem *parentCell,
                                 const DicomCharset &charset)
{
    // Walked with nextInContainer: getItem(k) and getElement(i) count from the start of the list every time.
    for (DcmObject *item = sequence->nextInContainer(nullptr); item; item = sequence->nextInContainer(item)) {
        const QList<QStandardItem *> itemRow = attributeRow(*item, RowKind::Dataset);
        addElementRows(static_cast<DcmItem *>(item), itemRow.first(), charset);
        parentCell->appendRow(itemRow);
    }
}

void MainWindow::addElementRows(DcmItem *item, QStandardItem *parentCell, const DicomCharset &charset)
{
    // An item that declares no Specific Character Set of its own is in the set around it; the set is read
    // once per item, not per value.
    const DicomCharset itemCharset =
        item->tagExists(DCM_SpecificCharacterSet) ? DicomCharset::applyingTo(item) : charset;
    for (DcmObject *object = item->nextInContainer(nullptr); object; object = item->nextInContainer(object)) {
        auto *element = static_cast<DcmElement *>(object);
        const QList<QStandardItem *> row =
            attributeRow(*element, RowKind::Dataset, treeValueText(element, itemCharset));
        if (isSequence(*element))
            addSequenceRows(static_cast<DcmSequenceOfItems *>(element), row.first(), itemCharset);
        parentCell->appendRow(row);
    }
}

void MainWindow::on_editSearch_textEdited(const QString &arg1)
{
    ui->treeParse->keyboardSearch(arg1);
    const int found = ui->treeParse->foundItems().size();
    ui->labelSearchCount->setText(found == 0 ? QString()
                                             : QString::number(found) + QStringLiteral(" found."));
}
