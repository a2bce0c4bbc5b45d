#include "engine/attributes/dicomcharset.h"

// Qt
#include <QRegularExpression>
#include <QTextCodec>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcvr.h"

namespace {

const char Escape = '\x1b';
const Uint32 MaxCharsetValueBytes = 1024;

// A graphic character set that ISO 2022 code extension designates to G0 (used with the high bit clear)
// or G1 (high bit set), and how its bytes map to the codec that converts it: a two-byte set in G0 gets the
// high bits set (JIS X 0208 and JIS X 0212 become EUC-JP, the latter behind the prefix 8F), the G1 sets are
// handed over as they are.
struct CodeSet
{
    const char *escape; // the designating escape sequence without ESC
    bool g1;
    int width;         // bytes per character
    char prefix;       // byte in front of every character in the codec's encoding, or 0
    const char *codec; // nullptr: ASCII, no conversion
};

enum SetIndex
{
    Ascii,
    JisRoman,
    JisKatakana,
    Latin1,
    Latin2,
    Latin3,
    Latin4,
    Cyrillic,
    Arabic,
    Greek,
    Hebrew,
    Latin5,
    Latin9,
    Thai,
    Jis0208,
    Jis0212,
    Ksx1001,
    Gb2312,
};

const CodeSet Sets[] = {
    {"(B", false, 1, 0, nullptr},        // ISO-IR 6: ASCII
    {"(J", false, 1, 0, nullptr},        // ISO-IR 14: JIS X 0201 Romaji, read as ASCII like other readers do
    {")I", true, 1, 0, "Shift_JIS"},     // ISO-IR 13: JIS X 0201 Katakana
    {"-A", true, 1, 0, "ISO-8859-1"},    // ISO-IR 100
    {"-B", true, 1, 0, "ISO-8859-2"},    // ISO-IR 101
    {"-C", true, 1, 0, "ISO-8859-3"},    // ISO-IR 109
    {"-D", true, 1, 0, "ISO-8859-4"},    // ISO-IR 110
    {"-L", true, 1, 0, "ISO-8859-5"},    // ISO-IR 144
    {"-G", true, 1, 0, "ISO-8859-6"},    // ISO-IR 127
    {"-F", true, 1, 0, "ISO-8859-7"},    // ISO-IR 126
    {"-H", true, 1, 0, "ISO-8859-8"},    // ISO-IR 138
    {"-M", true, 1, 0, "ISO-8859-9"},    // ISO-IR 148
    {"-b", true, 1, 0, "ISO-8859-15"},   // ISO-IR 203
    {"-T", true, 1, 0, "TIS-620"},       // ISO-IR 166
    {"$B", false, 2, 0, "EUC-JP"},       // ISO-IR 87: JIS X 0208
    {"$(D", false, 2, '\x8f', "EUC-JP"}, // ISO-IR 159: JIS X 0212
    {"$)C", true, 2, 0, "EUC-KR"},       // ISO-IR 149: KS X 1001
    {"$)A", true, 2, 0, "GB2312"},       // ISO-IR 58: GB 2312
};

// A defined term "ISO_IR n" / "ISO 2022 IR n" and the sets it brings into G0 and G1. Without code
// extension ("ISO_IR n" alone) the codec of its single-byte G1 set reads the whole value.
struct Term
{
    int ir;
    int g0;
    int g1;
};

const Term Terms[] = {
    {6, Ascii, -1},
    {100, Ascii, Latin1},
    {101, Ascii, Latin2},
    {109, Ascii, Latin3},
    {110, Ascii, Latin4},
    {144, Ascii, Cyrillic},
    {127, Ascii, Arabic},
    {126, Ascii, Greek},
    {138, Ascii, Hebrew},
    {148, Ascii, Latin5},
    {203, Ascii, Latin9},
    {166, Ascii, Thai},
    {13, JisRoman, JisKatakana},
    {87, Jis0208, -1},
    {159, Jis0212, -1},
    {149, -1, Ksx1001},
    {58, -1, Gb2312},
};

const Term *termFor(int ir)
{
    for (const Term &term : Terms)
        if (term.ir == ir)
            return &term;
    return nullptr;
}

// The ISO-IR number and whether the term is the code-extension form "ISO 2022 IR n". Forgiving about the
// separators ("ISO_IR100", "ISO-IR 100" turn up in files); 0 for anything else.
int isoIrNumber(const QString &term, bool *iso2022)
{
    static const QRegularExpression pattern("^ISO[ _-]?(2022[ _-]?)?IR[ _-]?(\\d+)$",
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(term);
    if (!match.hasMatch())
        return 0;
    *iso2022 = !match.captured(1).isEmpty();
    return match.captured(2).toInt();
}

bool isPlainAscii(const QByteArray &raw)
{
    for (char c : raw)
        if (static_cast<uchar>(c) >= 0x80 || c == Escape)
            return false;
    return true;
}

bool isPlainAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 || c == QLatin1Char(Escape))
            return false;
    return true;
}

// Decodes bytes with a codec. The ICU-backed codecs put U+FFFD where bytes make no character and silently
// drop a multi-byte character cut off at the end; the line feed behind the bytes makes the latter show as
// U+FFFD too, since it is never the trail byte of a character.
bool decodeWith(QTextCodec *codec, const QByteArray &bytes, QString *text)
{
    if (!codec)
        return false;
    QString decoded = codec->toUnicode(bytes + '\n');
    if (!decoded.endsWith('\n') || decoded.contains(QChar::ReplacementCharacter))
        return false;
    decoded.chop(1);
    text->append(decoded);
    return true;
}

QTextCodec *codecOf(const CodeSet &set)
{
    return set.codec ? QTextCodec::codecForName(set.codec) : nullptr;
}

// Collects the bytes of an ISO 2022 value per codec and decodes each run when the codec changes.
class RunDecoder
{
public:
    bool add(const CodeSet &set, const QByteArray &bytes)
    {
        if (m_pending.isEmpty() || qstrcmp(set.codec, m_codec) != 0) {
            if (!flush())
                return false;
            m_codec = set.codec;
        }
        m_pending += bytes;
        return true;
    }

    bool flush()
    {
        const QByteArray pending = m_pending;
        m_pending.clear();
        if (!m_codec) {
            m_text += QString::fromLatin1(pending);
            return true;
        }
        return pending.isEmpty() || decodeWith(QTextCodec::codecForName(m_codec), pending, &m_text);
    }

    QString take()
    {
        QString text = m_text;
        m_text.clear();
        return text;
    }

private:
    const char *m_codec = nullptr;
    QByteArray m_pending;
    QString m_text;
};

bool isGraphic94(uchar c)
{
    return c >= 0x21 && c <= 0x7e;
}

bool isGraphicHigh(uchar c)
{
    return c >= 0xa1 && c <= 0xfe;
}

// The set whose escape sequence starts at raw[at] (just after ESC), or -1.
int designatedSet(const QByteArray &raw, int at)
{
    for (int i = 0; i < int(sizeof Sets / sizeof Sets[0]); ++i) {
        const QByteArray escape(Sets[i].escape);
        if (raw.mid(at, escape.size()) == escape)
            return i;
    }
    return -1;
}

// Decodes ISO 2022 bytes into values. Every value starts in the sets of value 1; with splitValues a
// backslash that is not part of a two-byte G0 character ends a value. False when the bytes do not follow
// the sets (an unknown escape sequence, high bytes without a G1 set, a broken two-byte character).
bool decodeIso2022(const QByteArray &raw, const DicomCharset::CodeExtension &extension, bool splitValues,
                   QStringList *values)
{
    RunDecoder decoder;
    int g0 = extension.initialG0;
    int g1 = extension.initialG1;
    const int size = raw.size();
    for (int i = 0; i < size;) {
        const uchar c = static_cast<uchar>(raw.at(i));
        if (c == Escape) {
            const int set = designatedSet(raw, i + 1);
            if (set < 0)
                return false;
            (Sets[set].g1 ? g1 : g0) = set;
            i += 1 + int(qstrlen(Sets[set].escape));
            continue;
        }
        const bool twoByteG0 = Sets[g0].width == 2;
        if (splitValues && c == '\\' && !twoByteG0) {
            if (!decoder.flush())
                return false;
            values->append(decoder.take());
            g0 = extension.initialG0;
            g1 = extension.initialG1;
            ++i;
            continue;
        }
        // Controls and space stay single bytes under a two-byte G0 set.
        if (c < 0x80 && !(twoByteG0 && isGraphic94(c))) {
            if (!decoder.add(Sets[Ascii], QByteArray(1, char(c))))
                return false;
            ++i;
            continue;
        }
        const int set = c < 0x80 ? g0 : g1;
        if (set < 0 || i + Sets[set].width > size)
            return false;
        QByteArray bytes(Sets[set].prefix ? 1 : 0, Sets[set].prefix);
        for (int k = 0; k < Sets[set].width; ++k) {
            const uchar b = static_cast<uchar>(raw.at(i + k));
            const bool valid =
                Sets[set].g1 ? (Sets[set].width == 1 ? b >= 0xa0 : isGraphicHigh(b)) : isGraphic94(b);
            if (!valid)
                return false;
            bytes += char(b | 0x80);
        }
        if (!decoder.add(Sets[set], bytes))
            return false;
        i += Sets[set].width;
    }
    if (!decoder.flush())
        return false;
    values->append(decoder.take());
    return true;
}

// The bytes of one character (one or two UTF-16 units) in a set as they stand in an ISO 2022 value, or
// empty when the set does not hold it.
QByteArray encodeInSet(const QString &character, const CodeSet &set)
{
    QTextCodec *codec = codecOf(set);
    if (!codec || !codec->canEncode(character))
        return QByteArray();
    const QByteArray encoded = codec->fromUnicode(character);
    const int prefix = set.prefix ? 1 : 0;
    if (encoded.size() != prefix + set.width || (prefix && encoded.at(0) != set.prefix))
        return QByteArray();
    QByteArray bytes = encoded.mid(prefix);
    for (char &b : bytes) {
        const uchar u = static_cast<uchar>(b);
        if (set.width == 1 ? u < 0xa0 : !isGraphicHigh(u))
            return QByteArray();
        if (!set.g1)
            b = char(u & 0x7f);
    }
    // Codecs may write a look-alike (a "best fit") for a character they do not hold.
    if (codec->toUnicode(encoded) != character)
        return QByteArray();
    return bytes;
}

QString cannotHold(const DicomCharset &charset, const QString &character)
{
    return QStringLiteral("the character set %1 cannot hold \"%2\"").arg(charset.name(), character);
}

QString cannotWrite(const QString &name)
{
    return QStringLiteral("the character set %1 cannot be written by this program").arg(name);
}

// The text split into characters, a surrogate pair counting as one.
QStringList characters(const QString &text)
{
    QStringList list;
    for (int i = 0; i < text.size(); ++i) {
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        list << text.mid(i, length);
        i += length - 1;
    }
    return list;
}

class Iso2022Encoder
{
public:
    explicit Iso2022Encoder(const DicomCharset::CodeExtension &extension)
        : m_extension(extension), m_g0(extension.initialG0), m_g1(extension.initialG1)
    {
    }

    // Appends one character; false when none of the sets holds it.
    bool add(const QString &character)
    {
        const ushort c = character.at(0).unicode();
        if (c < 0x80) {
            if (c == '^' || c == '=' || c == '\\' || c == '\r' || c == '\n' || c == '\f')
                returnToInitial();
            else if (m_g0 != m_extension.initialG0 && Sets[m_g0].width == 2)
                designate(m_extension.initialG0);
            m_bytes += char(c);
            return true;
        }
        // The sets in use first, to spare escape sequences; then the declared ones in their order.
        QVector<int> candidates;
        if (m_g1 >= 0)
            candidates << m_g1;
        if (Sets[m_g0].width == 2)
            candidates << m_g0;
        candidates << m_extension.sets;
        for (int set : qAsConst(candidates)) {
            if (!Sets[set].codec)
                continue;
            const QByteArray bytes = encodeInSet(character, Sets[set]);
            if (bytes.isEmpty())
                continue;
            if ((Sets[set].g1 ? m_g1 : m_g0) != set)
                designate(set);
            m_bytes += bytes;
            return true;
        }
        return false;
    }

    QByteArray finish()
    {
        returnToInitial();
        return m_bytes;
    }

private:
    void designate(int set)
    {
        m_bytes += Escape;
        m_bytes += Sets[set].escape;
        (Sets[set].g1 ? m_g1 : m_g0) = set;
    }

    // Readers start every value, and every part of a value behind a delimiter, in the sets of value 1.
    // G0 has to be switched back explicitly; a G1 set that value 1 does not name is simply designated
    // again when it is needed.
    void returnToInitial()
    {
        if (m_g0 != m_extension.initialG0)
            designate(m_extension.initialG0);
        if (m_g1 != m_extension.initialG1) {
            if (m_extension.initialG1 >= 0)
                designate(m_extension.initialG1);
            m_g1 = m_extension.initialG1;
        }
    }

    const DicomCharset::CodeExtension &m_extension;
    int m_g0;
    int m_g1;
    QByteArray m_bytes;
};

} // namespace

DicomCharset::DicomCharset(const QStringList &definedTerms)
{
    for (const QString &term : definedTerms)
        m_terms << term.trimmed();
    while (!m_terms.isEmpty() && m_terms.constLast().isEmpty())
        m_terms.removeLast();
    if (m_terms.isEmpty())
        return;

    const QString first = m_terms.constFirst().toUpper();
    bool iso2022 = false;
    const int firstIr = isoIrNumber(first, &iso2022);
    if (!iso2022 && (firstIr == 192 || (firstIr == 6 && m_terms.size() == 1)))
        return; // UTF-8, and ASCII read as UTF-8
    if (first == "GB18030" || first == "GBK") {
        m_kind = Kind::Codec;
        m_codec = QTextCodec::codecForName(first.toLatin1());
        return;
    }
    if (m_terms.size() == 1 && !iso2022) {
        const Term *term = termFor(firstIr);
        if (term && term->g1 >= 0 && Sets[term->g1].width == 1) {
            m_kind = Kind::Codec;
            m_codec = codecOf(Sets[term->g1]);
            m_singleByte = true;
        } else {
            m_kind = Kind::Unknown;
            m_unknownTerms = m_terms;
        }
        return;
    }

    m_kind = Kind::Iso2022;
    m_extension.sets << Ascii;
    for (int i = 0; i < m_terms.size(); ++i) {
        if (i == 0 && m_terms.at(i).isEmpty())
            continue; // value 1 empty: ASCII
        const Term *term = termFor(isoIrNumber(m_terms.at(i), &iso2022));
        if (!term) {
            m_unknownTerms << m_terms.at(i);
            continue;
        }
        for (int set : {term->g0, term->g1})
            if (set >= 0 && !m_extension.sets.contains(set))
                m_extension.sets << set;
        if (i == 0) {
            // A two-byte G0 set cannot be where values start: the delimiters are ASCII.
            if (term->g0 >= 0 && Sets[term->g0].width == 1)
                m_extension.initialG0 = term->g0;
            m_extension.initialG1 = term->g1;
        }
    }
}

DicomCharset DicomCharset::fromAttributeValue(const QString &value)
{
    return DicomCharset(value.split('\\'));
}

DicomCharset DicomCharset::applyingTo(DcmObject *object)
{
    DcmItem *item = dynamic_cast<DcmItem *>(object);
    if (!item && object)
        item = object->getParentItem();
    for (; item; item = item->getParentItem()) {
        DcmElement *element = nullptr;
        if (item->findAndGetElement(DCM_SpecificCharacterSet, element, OFFalse).good()) {
            // Every defined term together takes a few hundred bytes. A longer value names no set this
            // reads, and a damaged file may claim gigabytes for it that reading it would allocate.
            if (element->getLengthField() > MaxCharsetValueBytes)
                return DicomCharset({QStringLiteral("(a value of %1 bytes)").arg(element->getLengthField())});
            OFString value;
            element->getOFStringArray(value);
            return fromAttributeValue(QString::fromLatin1(value.c_str()));
        }
    }
    return DicomCharset();
}

QString decodeText(const QByteArray &raw, const DicomCharset &charset)
{
    if (isPlainAscii(raw))
        return QString::fromLatin1(raw);
    QString text;
    switch (charset.m_kind) {
    case DicomCharset::Kind::Codec:
        if (decodeWith(charset.m_codec, raw, &text))
            return text;
        break;
    case DicomCharset::Kind::Iso2022: {
        QStringList values;
        if (decodeIso2022(raw, charset.m_extension, false, &values))
            return values.constFirst();
        break;
    }
    case DicomCharset::Kind::Utf8:
    case DicomCharset::Kind::Unknown:
        break;
    }
    return QString::fromUtf8(raw);
}

QStringList decodeValues(const QByteArray &raw, const DicomCharset &charset)
{
    QStringList values;
    if (isPlainAscii(raw))
        return QString::fromLatin1(raw).split('\\');
    // Where the whole string decodes, the backslashes in the text are the delimiters: in UTF-8 and the
    // single-byte sets a backslash byte is always one, in GBK and GB18030 it may be a trail byte.
    QString text;
    switch (charset.m_kind) {
    case DicomCharset::Kind::Codec:
        if (decodeWith(charset.m_codec, raw, &text))
            return text.split('\\');
        break;
    case DicomCharset::Kind::Iso2022:
        if (decodeIso2022(raw, charset.m_extension, true, &values))
            return values;
        break;
    case DicomCharset::Kind::Utf8:
    case DicomCharset::Kind::Unknown:
        return QString::fromUtf8(raw).split('\\');
    }
    values.clear();
    for (const QByteArray &value : raw.split('\\'))
        values << decodeText(value, charset);
    return values;
}

bool encodeText(const QString &text, const DicomCharset &charset, QByteArray *out, QString *reason)
{
    QByteArray bytes;
    QString why;
    if (isPlainAscii(text) || charset.m_kind == DicomCharset::Kind::Utf8) {
        bytes = text.toUtf8();
    } else if (charset.m_kind == DicomCharset::Kind::Unknown) {
        why = cannotWrite(charset.m_unknownTerms.join('\\'));
    } else if (!charset.m_codec && charset.m_kind == DicomCharset::Kind::Codec) {
        why = cannotWrite(charset.name());
    } else if (charset.m_kind == DicomCharset::Kind::Codec) {
        for (const QString &character : characters(text)) {
            const QByteArray encoded = charset.m_codec->fromUnicode(character);
            if (!charset.m_codec->canEncode(character) || (charset.m_singleByte && encoded.size() != 1) ||
                charset.m_codec->toUnicode(encoded) != character) {
                why = cannotHold(charset, character);
                break;
            }
            bytes += encoded;
        }
    } else {
        Iso2022Encoder encoder(charset.m_extension);
        for (const QString &character : characters(text)) {
            if (!encoder.add(character)) {
                why = charset.m_unknownTerms.isEmpty() ? cannotHold(charset, character)
                                                       : cannotWrite(charset.m_unknownTerms.join('\\'));
                break;
            }
        }
        bytes = encoder.finish();
    }
    // What is written has to read back as the text, or it is not written.
    if (why.isEmpty() && decodeText(bytes, charset) != text)
        why = QStringLiteral("the text cannot be written in the character set %1 so that it reads back "
                             "unchanged")
                  .arg(charset.name());
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return false;
    }
    *out = bytes;
    return true;
}

bool carriesSpecificCharacterSet(const DcmVR &vr)
{
    return vr.isAffectedBySpecificCharacterSet();
}
