#ifndef KESTRIN_CONDITION_H
#define KESTRIN_CONDITION_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcerror.h"

// A failure found by this program rather than by the library, as a condition carrying reason as its text,
// so that callers report it the same way as the library's own conditions.
inline OFCondition kestrinError(const QString &reason)
{
    const unsigned short kestrinErrorCode = 0x4b45; // outside the codes dcmdata itself uses
    return makeOFCondition(OFM_dcmdata, kestrinErrorCode, OF_error, reason.toUtf8().constData());
}

// A path into a sequence item that the dataset does not have. Not a failure of the value: "Save All"
// applies one table to files of different content, and notes such a row instead of refusing the file.
inline OFCondition absentItemCondition(const QString &reason)
{
    const unsigned short absentItemCode = 0x4b46;
    return makeOFCondition(OFM_dcmdata, absentItemCode, OF_error, reason.toUtf8().constData());
}

inline bool isAbsentItem(const OFCondition &condition)
{
    return condition.module() == OFM_dcmdata && condition.code() == 0x4b46;
}

// The condition's text for the status log and the debug output.
inline QString conditionText(const OFCondition &condition)
{
    return QString::fromUtf8(condition.text());
}

#endif // KESTRIN_CONDITION_H
