#ifndef KESTRIN_ATTRIBUTETEXTS_H
#define KESTRIN_ATTRIBUTETEXTS_H

// Qt
#include <QString>

class DcmElement;
class DcmObject;
class DcmTagKey;
class DicomCharset;

// The texts the attribute tree shows for an element, an item or a sequence. The text dump and the tag table
// use the same functions, so the three always agree.

// "(gggg,eeee)" with lower-case hexadecimal digits; "(????,????)" for (ffff,ffff).
QString tagText(const DcmTagKey &tag);

// The library's name of the VR stored in the object's tag, as it gives it ("na" for an item tag, "??" for
// an unknown VR). The tree shows it upper-cased outside the file meta information.
QString vrText(const DcmObject &object);

// The value length in bytes for implicit little endian with undefined length items and sequences, decimal.
QString lengthText(DcmObject &object);

// The dictionary name of the object's tag; "Unknown Tag & Data" for a tag the dictionary does not know.
QString dictionaryName(const DcmObject &object);

// The text of the value at pos: decimal for US, UL, SS and SL, the bytes up to the first zero byte for UN,
// the library's normalised string form otherwise (empty where there is none, as for a sequence). A value
// that cannot be read as a number gives 0. With pos > 0 the text starts with "/".
QString elementValueText(DcmElement *element, unsigned long pos);

// The longest value text the tree shows. Qt lays out a cell's whole text to size it, and a text of hundreds
// of millions of characters (a damaged length, a huge numeric array) overflows its buffers.
const int MaxValueTextLength = 65536;

// What the tree shows of an element's values.
struct ValueText
{
    QString text;
    // False when the text ends with "…" in place of values that are not shown.
    bool complete = true;
    // The element's number of values, where the text is not complete; -1 where it cannot be counted.
    qint64 valueCount = 0;
};

// All values of the element joined by "/", as elementValueText gives them position by position, with these
// differences: strings of the VRs that carry the Specific Character Set (PN, SH, LO, ST, LT, UT, UC) are
// decoded in charset, the set that applies to the element's item; and a text longer than MaxValueTextLength
// is cut after the last value that fits (a single longer value after MaxValueTextLength characters) and
// ends with "…". Only as much of a value is read as the text can show: OB, OW, UN, OF, OD, OL, OV and pixel
// data are never loaded whole, a long numeric array only up to the values shown, a long string only up to
// a few times MaxValueTextLength bytes.
ValueText treeValueText(DcmElement *element, const DicomCharset &charset);

// The text of treeValueText with the set that applies to the element (DicomCharset::applyingTo).
QString elementValuesText(DcmElement *element);

// The tool tip of a cut Value cell.
QString cutValueToolTip(qint64 valueCount);

#endif // KESTRIN_ATTRIBUTETEXTS_H
