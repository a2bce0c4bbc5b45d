#include "engine/attributes/attributerows.h"

// Qt
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcsequen.h"

// Kestrin
#include "engine/attributes/attributetexts.h"
#include "engine/attributes/dicomcharset.h"
#include "engine/attributes/heldvalues.h"
#include "engine/attributes/treelayout.h"
#include "engine/attributes/valueparts.h"

namespace {

// The flags of a cell that cannot be edited: a plain item's, without ItemIsEditable.
const Qt::ItemFlags readOnlyFlags =
    Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;

enum class RowKind
{
    Meta,
    Dataset,   // element rows of the dataset and its items: upper-cased VR, editable Value
    Container, // sequence and item rows: upper-cased VR, no value of their own to edit
};

// One cell of the tree. A large file has millions of cells, six a row, and most carry nothing but a text and
// whether it can be edited, so the cell keeps its text itself and its kind says whether it can be edited: a
// plain item keeps every role in a list of its own, one more allocation a cell, with a flags entry beside the
// text in every read-only cell. Any other role (colours, marks, tool tips) is kept as in any item, and a
// text that is not a string, or flags set later, behave as in any item.
template <bool editable> class TreeCell : public QStandardItem
{
public:
    explicit TreeCell(const QString &text)
    {
        // An empty cell holds no text at all: it reads as the empty text.
        if (!text.isEmpty())
            m_text = text;
    }

    QVariant data(int role) const override
    {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && !m_text.isNull())
            return m_text;
        QVariant value = QStandardItem::data(role);
        if (!editable && role == flagsRole && !value.isValid())
            return int(readOnlyFlags);
        return value;
    }

    void setData(const QVariant &value, int role) override
    {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || value.userType() != QMetaType::QString) {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                m_text = QString();
            QStandardItem::setData(value, role);
            return;
        }
        // As a plain item does, an unchanged text tells nobody.
        const QString text = value.toString();
        if (!m_text.isNull() && m_text == text)
            return;
        m_text = text.isNull() ? QString(QLatin1String("")) : text;
        emitDataChanged();
    }

    QStandardItem *clone() const override { return new TreeCell(*this); }

private:
    // Where QStandardItem keeps its flags.
    static constexpr int flagsRole = Qt::UserRole - 1;

    QString m_text; // null: the text, if any, is kept as in any item
};

QStandardItem *newCell(const QString &text)
{
    return new TreeCell<true>(text);
}

QStandardItem *readOnlyCell(const QString &text)
{
    return new TreeCell<false>(text);
}

// The Value cell. A new cell is editable; the Value cells of meta, sequence and item rows are read-only, and
// so are a cut text and the start of a binary value (wholeValue false), which an edit must never store.
QStandardItem *valueCell(RowKind kind, const ValueText &value, bool wholeValue)
{
    const bool meta = kind == RowKind::Meta;
    if (kind == RowKind::Container)
        return readOnlyCell(value.text);
    if (!meta && value.complete && wholeValue)
        return newCell(value.text);
    QStandardItem *cell = readOnlyCell(value.text);
    QStringList toolTip;
    if (meta)
        toolTip << metaRowToolTip();
    if (!value.complete) {
        toolTip << cutValueToolTip(value.valueCount);
        cell->setData(value.valueCount, CutValueCountRole);
    } else if (!wholeValue) {
        toolTip << partShownToolTip();
        cell->setData(true, PartShownRole);
    }
    cell->setToolTip(toolTip.join(QLatin1Char('\n')));
    return cell;
}

// The cells of the row of an element or an item, in column order.
QList<QStandardItem *> attributeRow(DcmObject &object, RowKind kind, const ValueText &value = ValueText(),
                                    bool wholeValue = true)
{
    const bool meta = kind == RowKind::Meta;
    const QString vr = vrText(object);
    QStandardItem *tagCell = readOnlyCell(tagText(object.getTag()));
    if (meta)
        tagCell->setData(true, MetaRowRole);
    // The Original Value cell of a row never edited holds nothing: left out (see AttributeModel).
    return {tagCell,
            readOnlyCell(meta ? vr : vr.toUpper()),
            readOnlyCell(lengthText(object)),
            readOnlyCell(dictionaryName(object)),
            meta ? readOnlyCell(metaRowNote()) : nullptr,
            valueCell(kind, value, wholeValue)};
}

bool isSequence(const DcmObject &object)
{
    return qstrcmp(object.getTag().getVRName(), "SQ") == 0;
}

void appendElementRows(DcmItem *item, QStandardItem *parentCell, const DicomCharset &charset);

void appendSequenceRows(DcmSequenceOfItems *sequence, QStandardItem *parentCell, const DicomCharset &charset)
{
    // Walked with nextInContainer: getItem(k) and getElement(i) count from the start of the list every time.
    for (DcmObject *item = sequence->nextInContainer(nullptr); item; item = sequence->nextInContainer(item)) {
        const QList<QStandardItem *> itemRow = attributeRow(*item, RowKind::Container);
        appendElementRows(static_cast<DcmItem *>(item), itemRow.first(), charset);
        parentCell->appendRow(itemRow);
    }
}

// The rows of an item's elements, each built with its subtree before it is appended below parentCell;
// charset is the Specific Character Set that applies around the item.
void appendElementRows(DcmItem *item, QStandardItem *parentCell, const DicomCharset &charset)
{
    // An item that declares no Specific Character Set of its own is in the set around it; the set is read
    // once per item, not per value.
    const DicomCharset itemCharset =
        item->tagExists(DCM_SpecificCharacterSet) ? DicomCharset::applyingTo(item) : charset;
    for (DcmObject *object = item->nextInContainer(nullptr); object; object = item->nextInContainer(object)) {
        auto *element = static_cast<DcmElement *>(object);
        const ValueText value = treeValueText(element, itemCharset);
        const RowKind kind = isSequence(*element) ? RowKind::Container : RowKind::Dataset;
        const QList<QStandardItem *> row = attributeRow(*element, kind, value, textIsWholeValue(element));
        const QStringList held = value.complete ? heldValues(element, itemCharset) : QStringList();
        if (!held.isEmpty())
            row[ValueColumn]->setData(held, HeldValuesRole);
        if (isSequence(*element))
            appendSequenceRows(static_cast<DcmSequenceOfItems *>(element), row.first(), itemCharset);
        parentCell->appendRow(row);
    }
}

} // namespace

AttributeModel::AttributeModel(QObject *parent) : QStandardItemModel(parent)
{
    // The cell the model makes where a row has none, on the first write to it.
    setItemPrototype(readOnlyCell(QString()));
}

Qt::ItemFlags AttributeModel::flags(const QModelIndex &index) const
{
    if (index.isValid()) {
        // Rows hang below Tag cells, which are never left out: finding the parent makes no cell.
        const QStandardItem *parent =
            index.parent().isValid() ? itemFromIndex(index.parent()) : invisibleRootItem();
        if (parent && !parent->child(index.row(), index.column()))
            return readOnlyFlags;
    }
    return QStandardItemModel::flags(index);
}

void appendAttributeRows(AttributeModel &model, DcmFileFormat &fileFormat)
{
    // Each row is built complete, subtree included, before it joins the model: one insertion per
    // top-level row instead of one notification per cell keeps opening a large file fast. The file meta
    // information is in the default repertoire, whatever the dataset declares.
    const DicomCharset defaultRepertoire;
    DcmMetaInfo *metaInfo = fileFormat.getMetaInfo();
    for (unsigned long i = 0; metaInfo && i < metaInfo->card(); ++i) {
        DcmElement *element = metaInfo->getElement(i);
        model.appendRow(attributeRow(*element, RowKind::Meta, treeValueText(element, defaultRepertoire)));
    }
    if (DcmDataset *dataset = fileFormat.getDataset())
        appendElementRows(dataset, model.invisibleRootItem(), defaultRepertoire);
}
