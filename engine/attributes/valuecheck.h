#ifndef KESTRIN_VALUECHECK_H
#define KESTRIN_VALUECHECK_H

// Qt
#include <QString>

// The outcome of checking one value text against its attribute's VR and value multiplicity.
struct ValueCheck
{
    QString problem; // empty when the value passes; otherwise the library's reason, with the value
    QString note;    // a value the standard still allows in files but not in new values (retired formats)

    bool passed() const { return problem.isEmpty(); }
};

// Where a value text comes from: typed by the user (or in the tag table), or read from a file. A value read
// from a file may use the retired formats the standard keeps for old files (dates as "YYYY.MM.DD"); a new
// value may not.
enum class ValueOrigin
{
    Typed,
    Read
};

// Checks value, as the attribute tree shows it (several values joined by "/" where "/" cannot be part of a
// value), for the attribute tagText ("(gggg,eeee)") of VR vrName, with the library's own checks
// (DcmElement::checkValue): the VR's character repertoire, format and length, and the value multiplicity
// the dictionary gives the tag. Values of VRs that have no text form (OB, OW, SQ, binary numbers...) and
// tags the dictionary does not know pass unchecked, as does an empty value.
ValueCheck checkValueText(const QString &tagText, const QString &vrName, const QString &value,
                          ValueOrigin origin);

#endif // KESTRIN_VALUECHECK_H
