#include "attributes/attributetexts.h"

// Qt
#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QList>

// DCMTK
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dctag.h"
#include "dcmtk/dcmdata/dctagkey.h"

#include <cstring>
#include <memory>

namespace {

QString fromOFString(const OFString &text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.length()));
}

QString unknownValueText(DcmElement *element)
{
    Uint8 *bytes = nullptr;
    if (element->getUint8Array(bytes).bad() || !bytes)
        return QString();
    const Uint32 length = element->getLength();
    const void *zero = std::memchr(bytes, 0, length);
    const auto end = zero ? static_cast<const Uint8 *>(zero) : bytes + length;
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(bytes), static_cast<int>(end - bytes));
}

// The text of one value, without the separator. The VRs are told apart by their enumeration, which
// stands one to one for the names US, UL, SS, SL and UN.
QString singleValueText(DcmElement *element, DcmEVR vr, unsigned long pos)
{
    switch (vr) {
    case EVR_US: {
        Uint16 value = 0;
        element->getUint16(value, pos);
        return QString::number(int(value));
    }
    case EVR_UL: {
        Uint32 value = 0;
        element->getUint32(value, pos);
        return QString::number(value);
    }
    case EVR_SS: {
        Sint16 value = 0;
        element->getSint16(value, pos);
        return QString::number(value);
    }
    case EVR_SL: {
        Sint32 value = 0;
        element->getSint32(value, pos);
        return QString::number(value);
    }
    case EVR_UN:
        return unknownValueText(element);
    default: {
        OFString text;
        if (element->getOFString(text, pos, OFTrue).bad())
            return QString();
        return fromOFString(text);
    }
    }
}

// The library finds the n-th value of a multi-valued string by scanning the whole value from its start, so
// asking for every position in turn is quadratic in the length (a contour of thousands of coordinates takes
// seconds). Instead the raw value is split once and each part is normalised by a scratch copy of the
// element, which gives exactly the text the library gives for that position. The library strips trailing
// spaces of a whole value as padding, so every part but the last goes in followed by an empty second
// value: its spaces then meet only the normalisation of its VR, as they do inside the full value.
bool joinStringValues(DcmElement *element, unsigned long vm, QString &joined)
{
    OFString raw;
    if (element->getOFStringArray(raw, OFFalse).bad())
        return false;
    const QList<QByteArray> parts =
        QByteArray::fromRawData(raw.c_str(), static_cast<int>(raw.length())).split('\\');
    if (static_cast<unsigned long>(parts.size()) != vm)
        return false;
    std::unique_ptr<DcmElement> scratch(static_cast<DcmElement *>(element->clone()));
    if (!scratch)
        return false;
    joined.clear();
    joined.reserve(static_cast<int>(raw.length()));
    for (int pos = 0; pos < parts.size(); ++pos) {
        if (pos > 0)
            joined += QLatin1Char('/');
        if (parts[pos].isEmpty())
            continue;
        OFString part(parts[pos].constData(), static_cast<size_t>(parts[pos].size()));
        if (pos + 1 < parts.size())
            part += '\\';
        OFString text;
        if (scratch->putOFStringArray(part).good() && scratch->getOFString(text, 0, OFTrue).good())
            joined += fromOFString(text);
    }
    return true;
}

} // namespace

// A large file repeats a few hundred tags many times. Their texts are made once per run and shared by all
// cells that show them; the dictionary lookup in particular is the dearest step of a row (an unknown tag is
// searched through every repeating-group entry of the dictionary).
QString tagText(const DcmTagKey &tag)
{
    static QHash<Uint32, QString> texts;
    auto found = texts.constFind(tag.hash());
    if (found == texts.constEnd())
        found = texts.insert(tag.hash(), QString::fromLatin1(tag.toString().c_str()));
    return *found;
}

QString vrText(const DcmObject &object)
{
    static QHash<int, QString> names;
    const DcmEVR vr = object.getTag().getEVR();
    auto found = names.constFind(vr);
    if (found == names.constEnd())
        found = names.insert(vr, QString::fromLatin1(object.getTag().getVRName()));
    return *found;
}

QString lengthText(DcmObject &object)
{
    return QString::number(object.getLength(EXS_LittleEndianImplicit, EET_UndefinedLength));
}

QString dictionaryName(const DcmObject &object)
{
    // The name of a private tag depends on its private creator as well.
    static QHash<QPair<Uint32, QByteArray>, QString> names;
    const DcmTag &tag = object.getTag();
    const QPair<Uint32, QByteArray> key(tag.hash(), QByteArray(tag.getPrivateCreator()));
    auto found = names.constFind(key);
    if (found == names.constEnd()) {
        // getTagName keeps the name in the tag, so it is asked of a copy.
        DcmTag copy(tag);
        found = names.insert(key, QString::fromLatin1(copy.getTagName()));
    }
    return *found;
}

QString elementValueText(DcmElement *element, unsigned long pos)
{
    const QString text = singleValueText(element, element->getTag().getEVR(), pos);
    return pos > 0 ? QLatin1Char('/') + text : text;
}

QString elementValuesText(DcmElement *element)
{
    const unsigned long vm = element->getVM();
    QString joined;
    // UI is left out: putting a part that starts with "=" would look the part up as a UID name.
    if (vm > 1 && element->isaString() && element->ident() != EVR_UI && joinStringValues(element, vm, joined))
        return joined;
    const DcmEVR vr = element->getTag().getEVR();
    for (unsigned long pos = 0; pos < vm; ++pos) {
        if (pos > 0)
            joined += QLatin1Char('/');
        joined += singleValueText(element, vr, pos);
    }
    return joined;
}
