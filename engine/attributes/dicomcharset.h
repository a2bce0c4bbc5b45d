#ifndef KESTRIN_DICOMCHARSET_H
#define KESTRIN_DICOMCHARSET_H

// Qt
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class DcmObject;
class DcmVR;
class QTextCodec;

// The Specific Character Set (0008,0005) that applies to a value: the defined terms as the file gives them,
// resolved once to the converters that read and write text in them.
//
// Without a Specific Character Set (or with ISO_IR 6, whose ASCII UTF-8 contains) and with ISO_IR 192, text
// is UTF-8. A single term of the single-byte sets, GB18030 or GBK names one Qt codec. Several terms, or a
// term "ISO 2022 IR n", mean ISO 2022 code extension: escape sequences in the value switch between the
// listed sets, and value 1 (empty for ASCII) is the set each value starts in.
class DicomCharset
{
public:
    // The default repertoire: no Specific Character Set.
    DicomCharset() = default;
    // From the defined terms, value 1 first; value 1 may be empty, as in "\ISO 2022 IR 87".
    explicit DicomCharset(const QStringList &definedTerms);
    // From the value of (0008,0005) as the library gives it, the values separated by backslashes.
    static DicomCharset fromAttributeValue(const QString &value);
    // The set that applies to an element or an item: that of the nearest item that declares a Specific
    // Character Set, starting with the object itself if it is an item and going out through the enclosing
    // sequences to the dataset; the default repertoire when none declares one.
    static DicomCharset applyingTo(DcmObject *object);

    // The defined terms, padding removed; empty for the default repertoire.
    QStringList definedTerms() const { return m_terms; }
    // The terms joined by backslashes, as the file stores them: the name used in messages.
    QString name() const { return m_terms.join('\\'); }
    // Whether values are UTF-8: no Specific Character Set, ISO_IR 6 or ISO_IR 192.
    bool isUtf8() const { return m_kind == Kind::Utf8; }

    // ISO 2022: the sets a value can be switched to, and the sets value 1 puts into G0 and G1. Indexes
    // into the table of sets in dicomcharset.cpp; -1 for none.
    struct CodeExtension
    {
        QVector<int> sets;
        int initialG0 = 0;
        int initialG1 = -1;
    };

private:
    enum class Kind
    {
        Utf8,    // no Specific Character Set, ISO_IR 6, ISO_IR 192
        Codec,   // one set without code extension, converted by m_codec
        Iso2022, // code extension between the sets of m_extension
        Unknown, // a term this program does not know: read as UTF-8, only ASCII written
    };

    QStringList m_terms;
    Kind m_kind = Kind::Utf8;
    QTextCodec *m_codec = nullptr;
    bool m_singleByte = false;
    CodeExtension m_extension;
    QStringList m_unknownTerms;

    friend QString decodeText(const QByteArray &raw, const DicomCharset &charset);
    friend QStringList decodeValues(const QByteArray &raw, const DicomCharset &charset);
    friend bool encodeText(const QString &text, const DicomCharset &charset, QByteArray *out,
                           QString *reason);
};

// The text of one value's bytes. A value that the character set cannot decode (bytes outside it, an
// unknown escape sequence, a cut-off multi-byte character) is decoded as UTF-8 instead, never dropped.
QString decodeText(const QByteArray &raw, const DicomCharset &charset);

// The values of an element's whole string, split at the backslashes that delimit values: a backslash
// byte that is part of a two-byte character (GBK, GB18030, JIS X 0208 after an escape sequence) does not
// split. Each value is decoded as decodeText does; an empty string gives one empty value.
QStringList decodeValues(const QByteArray &raw, const DicomCharset &charset);

// Encodes text (backslashes delimiting values) into the character set: UTF-8 without a Specific Character
// Set and for ISO_IR 6 and ISO_IR 192; ASCII text as it is in every set; otherwise the bytes of the set,
// with ISO 2022 escape sequences where the set changes, returning to the set of value 1 before "^", "=",
// "\", line ends and the end of the value. Returns false, leaving *out alone, when a character is not in
// the set or the set cannot be written; *reason (if given) then names the character set.
bool encodeText(const QString &text, const DicomCharset &charset, QByteArray *out, QString *reason);

// Whether values of this VR are text in the Specific Character Set (PN, SH, LO, ST, LT, UT, UC) rather
// than in the default repertoire (AE, AS, CS, DA, DS, DT, IS, TM, UI, UR) or binary.
bool carriesSpecificCharacterSet(const DcmVR &vr);

#endif // KESTRIN_DICOMCHARSET_H
