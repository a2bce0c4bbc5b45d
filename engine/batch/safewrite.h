#ifndef KESTRIN_SAFEWRITE_H
#define KESTRIN_SAFEWRITE_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/ofstd/ofcond.h"

#include <functional>

class DcmFileFormat;

// Writes fileFormat as a new file at path, as a DICOM file with meta information in xfer with sequences and
// items of undefined length, group lengths recalculated and padding unchanged. The bytes go to a temporary
// file in the same folder first (its name within 255 bytes for any name of the copy), are flushed to disk,
// and the file takes the name path only when it was written completely and only while no file of that name
// exists; an existing file is never replaced. The folder is flushed after the rename. The copy has the mode a
// new file gets (0666 less the umask). Returns EC_Normal when path holds the new file; otherwise the
// library's condition, or the file system's reason in its own words ("No space left on device"), and no file
// is left behind. Values that were not read into memory are copied from their file in pieces as they are
// written. beforeNaming, when given, runs once the bytes are on disk and before the file takes its name: a
// bad condition from it discards the copy and is returned.
OFCondition writeFileAtomically(DcmFileFormat &fileFormat, const QString &path, E_TransferSyntax xfer,
                                const std::function<OFCondition()> &beforeNaming = {});

#endif // KESTRIN_SAFEWRITE_H
