/*
 * Sorts value representations into the classes declared in the header, each a stateless test of
 * one VR. The six binary VRs that isDecimalNumber accepts belong both to isNumberArray and to
 * slashSeparatesValues, so the setter splits their text on "/" and then checks each part as a
 * number.
 */
#include "engine/attributes/vrclasses.h"

namespace {

// US, SS, UL, SL, FL and FD: the binary numbers whose text the library gives and parses as decimals.
bool isDecimalNumber(DcmEVR vr)
{
    switch (vr) {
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

} // namespace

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

bool showsFirstNumberOnly(DcmEVR vr)
{
    return vr == EVR_OF || vr == EVR_OD || vr == EVR_OL || vr == EVR_OV;
}

bool isNumberArray(DcmEVR vr)
{
    switch (vr) {
    case EVR_AT:
    case EVR_SV:
    case EVR_UV:
    case EVR_xs:
    case EVR_up:
        return true;
    default:
        // Any other VR counts only if it is one of the six decimal binary VRs: EVR_FD gives true,
        // EVR_OB false.
        return isDecimalNumber(vr);
    }
}

bool holdsOneValue(DcmEVR vr)
{
    return vr == EVR_ST || vr == EVR_LT || vr == EVR_UT || vr == EVR_UR;
}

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
        return true;
    default:
        return isDecimalNumber(vr);
    }
}
