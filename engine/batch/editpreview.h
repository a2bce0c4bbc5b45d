#ifndef KESTRIN_EDITPREVIEW_H
#define KESTRIN_EDITPREVIEW_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/ofstd/ofcond.h"

class DcmDataset;

// What "Save" will make of one edited value, found as the value is typed: the setter's outcome and the
// length the copy's element will have.
struct EditPreview
{
    OFCondition status; // as setAttributeFromText gives it for the copy: EC_Normal, or why it refuses
    QString lengthText; // the copy's value length as the Length column shows it; empty when refused
};

// Sets value at tagOrPath (as setAttributeFromText takes them) on a trial copy of the parts of dataset that
// setting it reads: the text values along the path (character set declarations, private creators), the
// elements of the tag being set, and, for text beyond ASCII or a new Specific Character Set, the texts of
// every item as well. dataset itself is left as it is; the length is that of the element at tagOrPath in
// the trial copy, padding included.
EditPreview previewEdit(DcmDataset *dataset, const QString &tagOrPath, const QString &value);

// The Length column's text for the element at tagOrPath in dataset (its first element where "[*]" reaches
// several); empty when dataset holds none.
QString lengthAt(DcmDataset *dataset, const QString &tagOrPath);

#endif // KESTRIN_EDITPREVIEW_H
