#ifndef KESTRIN_ATTRIBUTETEXTS_H
#define KESTRIN_ATTRIBUTETEXTS_H

// Qt
#include <QString>

class DcmElement;
class DcmObject;
class DcmTagKey;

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

// All values of the element joined by "/": the concatenation of elementValueText for every position below
// the element's VM. Empty for an element without values.
QString elementValuesText(DcmElement *element);

#endif // KESTRIN_ATTRIBUTETEXTS_H
