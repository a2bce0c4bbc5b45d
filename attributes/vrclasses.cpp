#include "attributes/vrclasses.h"

// OB, OW, a VR the library does not know, and the internal VRs it gives pixel data and look-up tables: one
// value, which the tree shows by its first byte or word.
bool isBytesOrWords(DcmEVR vr)
{
    switch (vr) {
    case EVR_OB:
    case EVR_OW:
    case EVR_ox:
    case EVR_px:
    case EVR_lt:
    case EVR_UNKNOWN:
    case EVR_UNKNOWN2B:
        return true;
    default:
        return false;
    }
}

// OF, OD, OL and OV: one value, which the library's string form shows by its first number.
bool showsFirstNumberOnly(DcmEVR vr)
{
    return vr == EVR_OF || vr == EVR_OD || vr == EVR_OL || vr == EVR_OV;
}

// US, SS, UL, SL, FL, FD, AT, SV, UV and the internal VRs of such numbers: arrays of binary numbers.
bool isNumberArray(DcmEVR vr)
{
    switch (vr) {
    case EVR_US:
    case EVR_SS:
    case EVR_UL:
    case EVR_SL:
    case EVR_FL:
    case EVR_FD:
    case EVR_AT:
    case EVR_SV:
    case EVR_UV:
    case EVR_xs:
    case EVR_up:
        return true;
    default:
        return false;
    }
}

// ST, LT, UT and UR hold one value, backslashes included.
bool holdsOneValue(DcmEVR vr)
{
    return vr == EVR_ST || vr == EVR_LT || vr == EVR_UT || vr == EVR_UR;
}

// The VRs whose values cannot contain "/", so that the "/" between values in the tree is a separator.
bool slashSeparatesValues(DcmEVR vr)
{
    switch (vr) {
    case EVR_AS:
    case EVR_CS:
    case EVR_DA:
    case EVR_DS:
    case EVR_DT:
    case EVR_IS:
    case EVR_TM:
    case EVR_UI:
    case EVR_US:
    case EVR_SS:
    case EVR_UL:
    case EVR_SL:
    case EVR_FL:
    case EVR_FD:
        return true;
    default:
        return false;
    }
}
