#ifndef KESTRIN_CHARSETCHANGE_H
#define KESTRIN_CHARSETCHANGE_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/ofstd/ofcond.h"

class DcmElement;
class DcmItem;

// The text values that a Specific Character Set governs are those of PN, SH, LO, ST, LT, UT and UC in the
// item that declares it (or the dataset, where none does) and in the items nested in it that declare no set
// of their own. A change of the set must leave every such value reading as it did.

// The tag of the first value governed from scope, other than except, whose bytes are not plain ASCII
// (a byte over 0x7f, or an escape sequence); empty when there is none. While only ASCII is governed, the
// declared set can change without changing how any value reads.
QString firstTextBeyondAscii(DcmItem *scope, const DcmElement *except = nullptr);

// Converts every text value governed from item out of the set that applies to it now into the set
// newTerms names (the value to be stored in its (0008,0005), backslashes between the defined terms), with
// the library's converter, so that each reads as before once the new set is declared. The element of
// (0008,0005) itself is left to the caller. Nothing changes unless every value converts; then the
// condition says why: a set with code extensions as the target, a set the library cannot convert, or a
// value with a character the new set cannot hold.
OFCondition convertGovernedText(DcmItem *item, const QString &newTerms);

#endif // KESTRIN_CHARSETCHANGE_H
