#include "engine/attributes/heldvalues.h"

// DCMTK
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcitem.h"

// Kestrin
#include "engine/attributes/dicomcharset.h"
#include "engine/attributes/treelayout.h"

#include <memory>

namespace {

bool slashMayStandInValue(DcmEVR vr)
{
    return vr == EVR_AE || vr == EVR_LO || vr == EVR_PN || vr == EVR_SH || vr == EVR_UC;
}

// value with the padding that the library's normalisation removes for the VR of scratch: trailing spaces,
// and for SH and LO leading ones too, as the tree shows the values.
QString normalised(DcmElement &scratch, const QString &value)
{
    OFString text;
    if (scratch.putString(value.toUtf8().constData()).bad() || scratch.getOFString(text, 0, OFTrue).bad())
        return value;
    return QString::fromUtf8(text.c_str(), int(text.length()));
}

} // namespace

QStringList heldValues(DcmElement *element, const DicomCharset &charset)
{
    const DcmEVR vr = element->getTag().getEVR();
    char *value = nullptr;
    Uint32 size = 0;
    if (!slashMayStandInValue(vr) || element->getString(value, size).bad() || !value)
        return QStringList();
    const QByteArray raw = QByteArray::fromRawData(value, int(size));
    if (!raw.contains('\\'))
        return QStringList();
    // A backslash byte within a two-byte character delimits nothing; decodeValues knows where it stands.
    const QStringList values = carriesSpecificCharacterSet(DcmVR(vr)) ? decodeValues(raw, charset)
                                                                      : QString::fromLatin1(raw).split('\\');
    DcmElement *created = nullptr;
    if (values.size() < 2 || DcmItem::newDicomElementWithVR(created, element->getTag()).bad() || !created)
        return QStringList();
    const std::unique_ptr<DcmElement> scratch(created);
    QStringList held;
    for (const QString &one : values)
        held << normalised(*scratch, one);
    return held;
}

QString valueTextToSet(const QModelIndex &valueCell)
{
    const QModelIndex cell = valueCell.siblingAtColumn(ValueColumn);
    const QString text = cell.data(Qt::DisplayRole).toString();
    const QStringList held = cell.data(HeldValuesRole).toStringList();
    if (held.isEmpty())
        return text;
    if (text == held.join(QLatin1Char('/')))
        return held.join(QLatin1Char('\\'));
    return QString(text).replace(QLatin1Char('/'), QLatin1Char('\\'));
}
