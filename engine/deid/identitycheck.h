#ifndef KESTRIN_IDENTITYCHECK_H
#define KESTRIN_IDENTITYCHECK_H

// Qt
#include <QByteArray>
#include <QString>
#include <QVector>

// Kestrin
#include "engine/deid/deidprofile.h"

class DcmDataset;
class DcmFileFormat;

// The last check of a de-identified copy: no text that identified the source's patient is left in it,
// whatever put it there (a value the table does not name, a free-text description, a row of the user's).

// One identifying text of a source, as its bytes in the file, and the attribute it came from.
struct IdentityText
{
    QString attribute; // the table's name, e.g. "Patient's Name"
    QByteArray text;
};

// The texts of source's patient of at least 4 characters: the components of Patient's Name and of the
// physicians' names, Patient ID, Other Patient IDs, Accession Number, Patient's Birth Date and Institution
// Name. An attribute that a chosen option of profile retains is not taken.
QVector<IdentityText> identityTexts(DcmDataset &source, const DeidProfile &profile);

// Empty when none of texts occurs, ignoring case, in any text value of copy (file meta information and
// dataset, sequence items included; UIDs aside, which hold digits only); otherwise "the copy still holds
// <attribute> in <tag path>" for the first found.
QString identityLeft(DcmFileFormat &copy, const QVector<IdentityText> &texts);

#endif // KESTRIN_IDENTITYCHECK_H
