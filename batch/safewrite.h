#ifndef KESTRIN_SAFEWRITE_H
#define KESTRIN_SAFEWRITE_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/ofstd/ofcond.h"

class DcmFileFormat;

// Writes fileFormat as a new file at path, as a DICOM file with meta information in xfer with sequences and
// items of undefined length, group lengths recalculated and padding unchanged. The bytes go to a temporary
// file in the same folder first, which takes the name path only when it was written completely and only while
// no file of that name exists; an existing file is never replaced. Returns EC_Normal when path holds the new
// file; otherwise the library's or the file system's condition, and no file is left behind.
OFCondition writeFileAtomically(DcmFileFormat &fileFormat, const QString &path, E_TransferSyntax xfer);

#endif // KESTRIN_SAFEWRITE_H
