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
// tags the dictionary does not know pass unchecked, as does an empty value; characterProblem applies to the
// text of every string VR, known tag or not.
ValueCheck checkValueText(const QString &tagText, const QString &vrName, const QString &value,
                          ValueOrigin origin);

// Why value cannot stand as a value of the string VR vrName: it holds NUL, a byte that is not UTF-8 (a
// name's byte kept as in filenames.h), or a control character that the VR does not take (ESC, which
// starts a character set's escape sequence, in the VRs that have a character set; tab, line feed, form
// feed and carriage return only in ST, LT and UT). An empty vrName (or one that is no string VR) stands
// for a VR not known yet, which may take any of those. Empty when value has none of these.
QString characterProblem(const QString &value, const QString &vrName);

#endif // KESTRIN_VALUECHECK_H
