#ifndef KESTRIN_VRCLASSES_H
#define KESTRIN_VRCLASSES_H

// DCMTK
#include "dcmtk/dcmdata/dcvr.h"

// Classes of value representations that the tree's texts and the setter treat alike, in one place.

// OB, OW, a VR the library does not know, and the internal VRs it gives pixel data and look-up tables: one
// value, which the tree shows by its first byte or word.
bool isBytesOrWords(DcmEVR vr);

// OF, OD, OL and OV: one value, which the library's string form shows by its first number.
bool showsFirstNumberOnly(DcmEVR vr);

// US, SS, UL, SL, FL, FD, AT, SV, UV and the internal VRs of such numbers: arrays of binary numbers.
bool isNumberArray(DcmEVR vr);

// ST, LT, UT and UR hold one value, backslashes included.
bool holdsOneValue(DcmEVR vr);

// The VRs whose values cannot contain "/", so that the "/" between values in the tree is a separator.
bool slashSeparatesValues(DcmEVR vr);

#endif // KESTRIN_VRCLASSES_H
