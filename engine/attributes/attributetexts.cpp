#include "engine/attributes/attributetexts.h"

// Qt
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVector>

// DCMTK
#include "dcmtk/dcmdata/dcbytstr.h"
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dctag.h"
#include "dcmtk/dcmdata/dctagkey.h"
#include "dcmtk/dcmdata/dcvr.h"
#include "dcmtk/dcmdata/dcvrsv.h"
#include "dcmtk/dcmdata/dcvruv.h"

// Kestrin
#include "engine/attributes/dicomcharset.h"
#include "engine/attributes/vrclasses.h"

#include <cstring>
#include <memory>

namespace {

const QChar Ellipsis(0x2026);

// A string longer than this many bytes is read only this far: enough for MaxValueTextLength characters in
// every character set, if not in a text that switches sets with an escape sequence at every character.
const Uint32 StringReadLimit = 4 * MaxValueTextLength;

// A numeric array of more values than this shows only its first ones: a value takes at least one character
// and its separator, so these already fill the text.
const unsigned long NumbersShown = MaxValueTextLength / 2 + 1;

// Strings longer than StringReadLimit are counted this many bytes at a time.
const Uint32 CountingChunk = 1 << 20;

QString fromOFString(const OFString &text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.length()));
}

// Joins values with "/" up to MaxValueTextLength characters.
class ValueJoiner
{
public:
    // Appends the next value; false, with nothing more appended, once a value does not fit. Only a first
    // value that is longer on its own is cut within itself.
    bool add(const QString &value)
    {
        if (m_full)
            return false;
        const int separator = m_values > 0 ? 1 : 0;
        if (m_text.size() + separator + value.size() > MaxValueTextLength) {
            if (m_values == 0) {
                const int cut = value.at(MaxValueTextLength - 1).isHighSurrogate() ? MaxValueTextLength - 1
                                                                                   : MaxValueTextLength;
                m_text = value.left(cut);
            }
            m_full = true;
            return false;
        }
        if (separator)
            m_text += QLatin1Char('/');
        m_text += value;
        ++m_values;
        return true;
    }

    // readWhole: whether every value was read and handed to add.
    ValueText take(bool readWhole)
    {
        ValueText result;
        result.text = m_text;
        result.complete = readWhole && !m_full;
        if (!result.complete)
            result.text += Ellipsis;
        return result;
    }

private:
    QString m_text;
    int m_values = 0;
    bool m_full = false;
};

// size bytes of the value from offset on, read from the file where the value is not loaded, without
// loading it. False when the library cannot deliver them (a value that a damaged file cuts short).
bool readPart(DcmElement *element, Uint32 offset, Uint32 size, QByteArray &bytes)
{
    bytes.resize(static_cast<int>(size));
    return size == 0 || element->getPartialValue(bytes.data(), offset, size).good();
}

// The bytes of an unknown value up to the first zero byte, as 8-bit text of this system. At most maxBytes
// are read; *whole is cleared when the text may go on beyond them.
QString unknownValueText(DcmElement *element, Uint32 maxBytes, bool *whole)
{
    const Uint32 length = element->getLengthField();
    const Uint32 size = qMin(length, maxBytes);
    QByteArray bytes;
    if (!readPart(element, 0, size, bytes))
        return QString();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    else if (size < length)
        *whole = false;
    return QString::fromLocal8Bit(bytes);
}

// The byte at pos as two, or for OW the 16-bit word as four, lower-case hexadecimal digits, as the library's
// string form gives it, read alone: showing it never loads a large value such as pixel data. Like the
// library, which loads the whole value for it, this gives no text for a value that a damaged file cuts
// short: its last byte is read too.
QString byteOrWordText(DcmElement *element, DcmEVR vr, unsigned long pos)
{
    const bool word = vr == EVR_OW || vr == EVR_lt;
    const Uint32 width = word ? 2 : 1;
    const Uint32 length = element->getLengthField();
    QByteArray bytes;
    if (pos >= length / width || !readPart(element, length - 1, 1, bytes) ||
        !readPart(element, Uint32(pos * width), width, bytes))
        return QString();
    if (!word)
        return QStringLiteral("%1").arg(uint(uchar(bytes.at(0))), 2, 16, QLatin1Char('0'));
    Uint16 value = 0;
    std::memcpy(&value, bytes.constData(), sizeof value);
    return QStringLiteral("%1").arg(uint(value), 4, 16, QLatin1Char('0'));
}

// A new element of the element's tag and VR without a value. A clone would copy the element's value, which
// in a damaged file may claim a gigabyte.
std::unique_ptr<DcmElement> emptyElementLike(const DcmElement *element)
{
    DcmElement *created = nullptr;
    if (DcmItem::newDicomElementWithVR(created, element->getTag()).bad())
        return nullptr;
    return std::unique_ptr<DcmElement>(created);
}

// The bytes of one value. The library gives AT the width of one of its two 16-bit halves, yet counts its
// values, and takes its arrays, in whole tags.
size_t valueBytes(DcmEVR vr)
{
    return vr == EVR_AT ? 2 * sizeof(Uint16) : DcmVR(vr).getValueWidth();
}

// A new element of the same tag holding the element's first count numbers, read without loading the whole
// value. Numbers that a damaged file cannot deliver are 0, as a number the library cannot deliver reads.
// Null where the element's class takes no array of its value width.
std::unique_ptr<DcmElement> firstNumbers(DcmElement *element, unsigned long count)
{
    const DcmEVR vr = element->getTag().getEVR();
    const size_t width = valueBytes(vr);
    std::unique_ptr<DcmElement> copy = width == 0 ? nullptr : emptyElementLike(element);
    if (!copy)
        return nullptr;
    const Uint32 size =
        Uint32(qMin<Uint64>(Uint64(count) * width, element->getLengthField() / width * width));
    count = size / width;
    QByteArray bytes;
    if (!readPart(element, 0, size, bytes))
        bytes.fill('\0');
    const char *data = bytes.constData();
    OFCondition status = EC_IllegalCall;
    if (width == 2 || vr == EVR_AT) {
        status = copy->putUint16Array(reinterpret_cast<const Uint16 *>(data), count);
        if (status.bad())
            status = copy->putSint16Array(reinterpret_cast<const Sint16 *>(data), count);
    } else if (width == 4) {
        status = copy->putUint32Array(reinterpret_cast<const Uint32 *>(data), count);
        if (status.bad())
            status = copy->putSint32Array(reinterpret_cast<const Sint32 *>(data), count);
        if (status.bad())
            status = copy->putFloat32Array(reinterpret_cast<const Float32 *>(data), count);
    } else if (width == 8) {
        status = copy->putFloat64Array(reinterpret_cast<const Float64 *>(data), count);
        // The 64-bit integer classes take their arrays through their own methods only.
        if (auto *sv = dynamic_cast<DcmSigned64bitVeryLong *>(copy.get()); status.bad() && sv)
            status = sv->putSint64Array(reinterpret_cast<const Sint64 *>(data), count);
        if (auto *uv = dynamic_cast<DcmUnsigned64bitVeryLong *>(copy.get()); status.bad() && uv)
            status = uv->putUint64Array(reinterpret_cast<const Uint64 *>(data), count);
    }
    return status.good() ? std::move(copy) : nullptr;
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
    case EVR_UN: {
        bool whole = true;
        return unknownValueText(element, element->getLengthField(), &whole);
    }
    default: {
        if (isBytesOrWords(vr))
            return byteOrWordText(element, vr, pos);
        OFString text;
        if (element->getOFString(text, pos, OFTrue).bad())
            return QString();
        return fromOFString(text);
    }
    }
}

void addPositions(DcmElement *element, DcmEVR vr, unsigned long count, ValueJoiner &joiner)
{
    for (unsigned long pos = 0; pos < count; ++pos)
        if (!joiner.add(singleValueText(element, vr, pos)))
            return;
}

// The library finds the n-th value of a multi-valued string by scanning the whole value from its start, so
// asking for every position in turn is quadratic in the length (a contour of thousands of coordinates takes
// seconds). Instead the raw value is split once and each part is normalised by a scratch copy of the
// element, which gives exactly the text the library gives for that position. The library strips trailing
// spaces of a whole value as padding, so every part but the last of the whole value goes in followed by an
// empty second value: its spaces then meet only the normalisation of its VR, as they do inside the value.
void addNormalisedParts(DcmElement *element, const QList<QByteArray> &parts, bool lastEndsValue,
                        ValueJoiner &joiner)
{
    const std::unique_ptr<DcmElement> scratch = emptyElementLike(element);
    for (int pos = 0; pos < parts.size(); ++pos) {
        QString text;
        if (!parts[pos].isEmpty()) {
            OFString part(parts[pos].constData(), static_cast<size_t>(parts[pos].size()));
            if (pos + 1 < parts.size() || !lastEndsValue)
                part += '\\';
            OFString normalised;
            if (scratch && scratch->putOFStringArray(part).good() &&
                scratch->getOFString(normalised, 0, OFTrue).good())
                text = fromOFString(normalised);
        }
        if (!joiner.add(text))
            return;
    }
}

// Strings in the default repertoire (AE, AS, CS, DA, DS, DT, IS, TM, UI, UR) read whole, as the library
// gives them.
void addLibraryStrings(DcmElement *element, DcmEVR vr, ValueJoiner &joiner)
{
    const unsigned long vm = element->getVM();
    OFString raw;
    // UI is left out: putting a part that starts with "=" would look the part up as a UID name.
    if (vm > 1 && element->ident() != EVR_UI && element->getOFStringArray(raw, OFFalse).good()) {
        const QList<QByteArray> parts =
            QByteArray::fromRawData(raw.c_str(), static_cast<int>(raw.length())).split('\\');
        if (static_cast<unsigned long>(parts.size()) == vm) {
            addNormalisedParts(element, parts, true, joiner);
            return;
        }
    }
    addPositions(element, vr, vm, joiner);
}

// The library's normalisation of a value of the VRs that carry the Specific Character Set: trailing spaces
// are padding, and for SH and LO leading ones too.
QString withoutPadding(const QString &value, DcmEVR vr)
{
    int end = value.size();
    while (end > 0 && value.at(end - 1) == QLatin1Char(' '))
        --end;
    int start = 0;
    if (vr == EVR_SH || vr == EVR_LO)
        while (start < end && value.at(start) == QLatin1Char(' '))
            ++start;
    return value.mid(start, end - start);
}

// The values of raw, the whole string or (cut) its first bytes, decoded in charset. The value that the cut
// runs through is left out unless it is the only one.
void addDecodedStrings(const QByteArray &raw, DcmEVR vr, bool cut, const DicomCharset &charset,
                       ValueJoiner &joiner)
{
    // Bytes without a backslash hold one value, whatever the set: the common case needs no list.
    if (holdsOneValue(vr) || !raw.contains('\\')) {
        joiner.add(withoutPadding(decodeText(raw, charset), vr));
        return;
    }
    QStringList values = decodeValues(raw, charset);
    if (cut && values.size() > 1)
        values.removeLast();
    for (const QString &value : qAsConst(values))
        if (!joiner.add(withoutPadding(value, vr)))
            return;
}

// The first StringReadLimit bytes of a longer string, in values; the value that the cut runs through is
// left out unless it is the only one.
void addStringStart(DcmElement *element, DcmEVR vr, const QByteArray &start, ValueJoiner &joiner)
{
    QList<QByteArray> parts = holdsOneValue(vr) ? QList<QByteArray>{start} : start.split('\\');
    if (parts.size() > 1)
        parts.removeLast();
    if (element->ident() != EVR_UI) {
        addNormalisedParts(element, parts, false, joiner);
        return;
    }
    for (const QByteArray &part : qAsConst(parts))
        if (!joiner.add(QString::fromLatin1(part).trimmed()))
            return;
}

// The values of a string element; *whole is cleared when only the start of a long one is read.
void addStrings(DcmElement *element, DcmEVR vr, const DicomCharset &charset, ValueJoiner &joiner, bool *whole)
{
    const bool decoded = carriesSpecificCharacterSet(DcmVR(vr));
    QByteArray raw;
    if (element->getLengthField() > StringReadLimit) {
        *whole = false;
        if (!readPart(element, 0, StringReadLimit, raw))
            return; // a damaged file: nothing of it to show
        if (decoded)
            addDecodedStrings(raw, vr, true, charset, joiner);
        else
            addStringStart(element, vr, raw, joiner);
        return;
    }
    if (!decoded) {
        addLibraryStrings(element, vr, joiner);
        return;
    }
    // The whole string at once: a backslash byte within a two-byte character does not split a value.
    char *value = nullptr;
    Uint32 size = 0;
    if (element->getString(value, size).good() && value)
        raw = QByteArray::fromRawData(value, static_cast<int>(size));
    addDecodedStrings(raw, vr, false, charset, joiner);
}

// The number of values of a string longer than StringReadLimit, counted by its delimiters without loading
// it; -1 when the file cannot deliver it. A backslash byte within a two-byte character counts too, which
// only a long name or text in a Chinese or Japanese set can hold.
qint64 countStringValues(DcmElement *element, DcmEVR vr)
{
    if (holdsOneValue(vr))
        return 1;
    const Uint32 length = element->getLengthField();
    qint64 count = 1;
    QByteArray bytes;
    for (Uint32 offset = 0; offset < length; offset += qMin(CountingChunk, length - offset)) {
        if (!readPart(element, offset, qMin(CountingChunk, length - offset), bytes))
            return -1;
        count += bytes.count('\\');
    }
    return count;
}

// The value length in implicit little endian with sequences and items of undefined length, as the library
// gives it, except that a string value the library has not read yet (over 4096 bytes) counts by its stored
// length, the same number: the library would load it in full just to pad and measure it, at any depth below
// a sequence, and a damaged file may claim gigabytes there.
quint64 implicitLength(DcmObject &object)
{
    if (auto *text = dynamic_cast<DcmByteString *>(&object); text && !text->valueLoaded())
        return text->getLengthField();
    if (object.isLeaf())
        return object.getLength(EXS_LittleEndianImplicit, EET_UndefinedLength);
    // A sequence or an item: each part with its 8-byte header and, for a sequence or item of its own, the
    // 8-byte delimitation item that closes it.
    quint64 length = 0;
    for (DcmObject *part = object.nextInContainer(nullptr); part; part = object.nextInContainer(part))
        length += 8 + implicitLength(*part) + (part->isLeaf() ? 0 : 8);
    return length;
}

} // namespace

// A large file repeats a few hundred tags many times. Their texts are made once per run and shared by all
// cells that show them; the dictionary lookup in particular is the dearest step of a row (an unknown tag is
// searched through every repeating-group entry of the dictionary). Each thread has its own cache, as the
// batch command's workers read and set values at the same time.
QString tagText(const DcmTagKey &tag)
{
    thread_local QHash<Uint32, QString> texts;
    auto found = texts.constFind(tag.hash());
    if (found == texts.constEnd())
        found = texts.insert(tag.hash(), QString::fromLatin1(tag.toString().c_str()));
    return *found;
}

QString vrText(const DcmObject &object)
{
    thread_local QHash<int, QString> names;
    const DcmEVR vr = object.getTag().getEVR();
    auto found = names.constFind(vr);
    if (found == names.constEnd())
        found = names.insert(vr, QString::fromLatin1(object.getTag().getVRName()));
    return *found;
}

QString lengthText(DcmObject &object)
{
    // Most lengths are small and the same few recur all over a large file: their texts are made once.
    static const QVector<QString> smallLengths = [] {
        QVector<QString> texts;
        for (int length = 0; length < 1024; ++length)
            texts << QString::number(length);
        return texts;
    }();
    const quint64 length = implicitLength(object);
    return length < quint64(smallLengths.size()) ? smallLengths.at(int(length)) : QString::number(length);
}

QString dictionaryName(const DcmObject &object)
{
    // The name of a private tag depends on its private creator as well. The creator is looked up in place
    // and copied only into a new entry. One cache per thread: the batch runs files on several workers.
    thread_local QHash<QPair<Uint32, QByteArray>, QString> names;
    const DcmTag &tag = object.getTag();
    const char *creator = tag.getPrivateCreator();
    const QByteArray creatorInPlace =
        creator ? QByteArray::fromRawData(creator, int(qstrlen(creator))) : QByteArray();
    auto found = names.constFind(qMakePair(tag.hash(), creatorInPlace));
    if (found == names.constEnd()) {
        // getTagName keeps the name in the tag, so it is asked of a copy.
        DcmTag copy(tag);
        found =
            names.insert(qMakePair(tag.hash(), QByteArray(creator)), QString::fromLatin1(copy.getTagName()));
    }
    return *found;
}

QString elementValueText(DcmElement *element, unsigned long pos)
{
    const QString text = singleValueText(element, element->getTag().getEVR(), pos);
    return pos > 0 ? QLatin1Char('/') + text : text;
}

ValueText treeValueText(DcmElement *element, const DicomCharset &charset)
{
    const DcmEVR vr = element->getTag().getEVR();
    ValueJoiner joiner;
    bool whole = true;
    if (vr == EVR_UN) {
        joiner.add(unknownValueText(element, MaxValueTextLength, &whole));
    } else if (isBytesOrWords(vr)) {
        joiner.add(byteOrWordText(element, vr, 0));
    } else if (element->isaString()) {
        addStrings(element, vr, charset, joiner, &whole);
    } else {
        std::unique_ptr<DcmElement> first;
        if (showsFirstNumberOnly(vr))
            first = firstNumbers(element, 1);
        else if (isNumberArray(vr) && element->getVM() > NumbersShown)
            first = firstNumbers(element, NumbersShown);
        if (first)
            whole = showsFirstNumberOnly(vr);
        addPositions(first ? first.get() : element, vr, first ? first->getVM() : element->getVM(), joiner);
    }
    ValueText result = joiner.take(whole);
    if (!result.complete)
        result.valueCount = element->isaString() && element->getLengthField() > StringReadLimit
                                ? countStringValues(element, vr)
                                : qint64(element->getVM());
    return result;
}

QString elementValuesText(DcmElement *element)
{
    return treeValueText(element, DicomCharset::applyingTo(element)).text;
}

QString cutValueToolTip(qint64 valueCount)
{
    if (valueCount < 0)
        return QStringLiteral("This value is too long to show in full; it cannot be edited here.");
    return QStringLiteral("This value is too long to show in full (%1 %2); it cannot be edited here.")
        .arg(valueCount)
        .arg(valueCount == 1 ? QStringLiteral("value") : QStringLiteral("values"));
}
