#ifndef KESTRIN_SAFELOAD_H
#define KESTRIN_SAFELOAD_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/ofstd/ofcond.h"

#include <memory>

class DcmItem;

// The deepest nesting of sequences that the editor opens: a sequence in an item of a top-level sequence
// is at depth 2. Every operation on a file walks its nesting on the stack (the library's reader and
// writer, the attribute tree, the copy of a value), so a deeper file is refused before any of them sees it.
const int MaxNestingDepth = 1000;

// The outcome of reading one file.
struct LoadedFile
{
    // What was read; null when the file is refused.
    std::unique_ptr<DcmFileFormat> fileFormat;
    // The library's condition of the read: bad for a file that could only be read in part.
    OFCondition status = EC_Normal;
    // Why the file is not opened at all (for instance, "its sequences are nested deeper than 1000
    // levels"); empty when it was read, in whole or in part.
    QString refusal;

    bool refused() const { return !refusal.isEmpty(); }
};

// Reads the file at path as DcmFileFormat::loadFile does (autodetected transfer syntax, values over the
// library's read limit left in the file), but on a thread of its own whose stack no nesting depth can
// overflow: the read stops where the stack runs low, and a file nested deeper than MaxNestingDepth is
// refused and dropped on that thread. The caller waits for the read.
LoadedFile loadFileSafely(const OFFilename &path);

// The depth of the deepest sequence below item (0 for an item without sequences), found without
// recursion.
int nestingDepth(DcmItem &item);

#endif // KESTRIN_SAFELOAD_H
