#ifndef KESTRIN_HELDVALUES_H
#define KESTRIN_HELDVALUES_H

// Qt
#include <QModelIndex>
#include <QString>
#include <QStringList>

class DcmElement;
class DicomCharset;

// The tree joins an element's values with "/". Values of AE, LO, PN, SH and UC may hold "/" themselves,
// so for an element of these VRs that holds several values the joined text alone does not tell its values
// apart. The rule for such an element's Value cell:
//  - while its text is the tree's own text of the element's values (not edited, or edited back), it
//    stands for those values as they are: ">>" copies them with "\" (the DICOM delimiter) between them, so
//    they reach every file of "Save All" unchanged, value for value, and "Save" sets them unchanged;
//  - any other text was typed, and every "/" in it separates values, as the tree shows them: "V1/V3"
//    gives the two values V1 and V3. A "/" within one of several values cannot be typed in the tree; in
//    the tag table, where "\" separates values and "/" stays in a value, it can.
// Anywhere else the text goes to the setter as it stands: for an element that held one value (or none)
// of these VRs "/" is part of the value and "\" separates values; for the VRs whose values cannot hold "/"
// (AS, CS, DA, DS, DT, IS, TM, UI and binary numbers) "/" separates values. An element not edited is not
// set by "Save" at all, so its bytes stay as they are.

// The values of element when it holds several values of AE, LO, PN, SH or UC, decoded in charset (the
// set that applies to its item), without padding as the tree shows them; empty otherwise. The tree keeps them
// with the Value cell (HeldValuesRole).
QStringList heldValues(DcmElement *element, const DicomCharset &charset);

// The value text to set for the Value cell valueCell by the rule above: the text of "Save" and of ">>".
QString valueTextToSet(const QModelIndex &valueCell);

#endif // KESTRIN_HELDVALUES_H
