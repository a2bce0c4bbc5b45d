#ifndef KESTRIN_VALUEPARTS_H
#define KESTRIN_VALUEPARTS_H

// Qt
#include <QString>

class DcmElement;

// Whether the tree's text of an element is its whole value. The tree shows OB, OW, pixel data and values of
// a VR the library does not know by their first byte or word, OF, OD, OL and OV by their first number, and
// UN by its bytes up to the first zero byte. For a longer value that text is only the start, which must
// never be stored as the whole value: such a cell is read-only, ">>" does not copy it, and the setter does
// not replace the value with a typed text.

// True when the tree's text of element is its whole value as far as the rules above go: always for the
// other VRs, and for those when the value holds at most one byte, word or number (UN: no zero byte before
// its last byte). Encapsulated pixel data and a value of undefined length are never whole. (A text cut at
// MaxValueTextLength is told apart by treeValueText.)
bool textIsWholeValue(DcmElement *element);

// The tool tip of a Value cell whose text is only the start of its value.
QString partShownToolTip();

#endif // KESTRIN_VALUEPARTS_H
