#ifndef KESTRIN_ATTRIBUTESETTER_H
#define KESTRIN_ATTRIBUTESETTER_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/ofstd/ofcond.h"

class DcmDataset;

// Sets one attribute of dataset from the texts the attribute tree shows, and writes two debug lines to the
// logging category "kestrin.edits", which is off unless asked for: the attribute as "(gggg,eeee)" (or its
// path) and the condition's text ("Normal" when set).
//
// tagOrPath is "(gggg,eeee)" or a keyword ("PatientName") for an attribute at the top level, which is added
// when missing, or a path into existing sequence items such as "(0008,1115)[0].(0020,000e)", where "[*]"
// stands for every item of its sequence ("(0040,0275)[*].(0040,1001)" sets the value in each). value is the
// value text; for the VRs whose values cannot contain "/" (AS, CS, DA, DS, DT, IS, TM, UI and the binary US,
// SS, UL, SL, FL, FD) a "/" separates values as the tree shows them. An element the item already holds keeps
// its VR, which is how a private attribute the dictionary does not know gets its value. Text of PN, SH, LO,
// ST, LT, UT and UC is encoded in the Specific Character Set that applies inside the item (its own or an
// enclosing one's); non-ASCII text where none or ISO_IR 6 is declared is stored as UTF-8 and "ISO_IR 192"
// declared, unless another value under that declaration holds bytes beyond ASCII (which would then read
// differently). Values of the other string VRs (AE, AS, CS, DA, DS, DT, IS, TM, UI, UR) take ASCII only.
// Setting the Specific Character Set (0008,0005) converts the text values it governs into the new set
// (batch/charsetchange.h), so that every one reads as before.
//
// Returns EC_Normal when the value was set. Otherwise the dataset is unchanged and the condition's text
// says why: a tag text that is no tag, file meta information (group 0002) or command (group 0000) tags,
// sequences and items (they hold no value), a binary value that is not a number within its VR's range,
// text the character set cannot hold, a text for a binary value that the tree shows only by its start
// (attributes/valueparts.h; an empty text still clears such a value), or the library's own refusal. A path
// into an item the dataset does not have gives a condition for which isAbsentItem (batch/condition.h) is
// true.
OFCondition setAttributeFromText(DcmDataset *dataset, const QString &tagOrPath, const QString &value);

// Removes the attribute tagOrPath (written as for setAttributeFromText) from dataset, from every item the
// path reaches. Removing an attribute the item does not hold is no error. Returns EC_Normal, or why the
// path cannot be followed (the same refusals as setAttributeFromText: groups 0002, 0000 and fffe, items,
// a path into items the dataset lacks); writes the same two debug lines.
OFCondition deleteAttribute(DcmDataset *dataset, const QString &tagOrPath);

#endif // KESTRIN_ATTRIBUTESETTER_H
