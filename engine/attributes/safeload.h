#ifndef KESTRIN_SAFELOAD_H
#define KESTRIN_SAFELOAD_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/ofstd/ofcond.h"

#include <memory>

class DcmElement;
class DcmItem;
class DcmObject;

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
    // Why the file is not opened at all (its sequences are nested too deep, or it is deflated, ends early and
    // has a value that claims more than all it inflates to); empty when it was read, in whole or in part.
    QString refusal;
    // For a file read in part, what went wrong in words (readProblemText); empty otherwise.
    QString readProblem;

    bool refused() const { return !refusal.isEmpty(); }
};

// What went wrong in a read that ended with status, in words the user can act on: "not a DICOM file" for a
// file with neither the file meta information nor an attribute the dictionary knows at its start; "the file
// ends inside (gggg,eeee)" for one cut short in the value of its last attribute (a sequence counts as one),
// "the file ends after (gggg,eeee)" for one cut short after it; otherwise the library's condition text.
// fileSize is the size of the file read, which was not deflated.
QString readProblemText(DcmFileFormat &fileFormat, const OFCondition &status, qint64 fileSize);

// Reads the file at path as DcmFileFormat::loadFile does (autodetected transfer syntax, values over the
// library's read limit left in the file, those of a deflated file too), but on a thread of its own whose
// stack no nesting depth can overflow: the read stops where the stack runs low, and a file nested deeper than
// MaxNestingDepth is refused and dropped on that thread. The caller waits for the read. A path that names
// a FIFO, a socket, a device or a link that cannot be followed is refused with the reason before anything
// opens it, and so is every file when the reader's thread cannot start.
// A file read in part gets its readProblem.
LoadedFile loadFileSafely(const OFFilename &path);

// The stack a thread is started with so that loadFileSafely can read on it instead of on a thread of its own.
unsigned readerThreadStackBytes();
// Declares that the calling thread was started with readerThreadStackBytes() of stack: loadFileSafely then
// reads on it. A batch's workers read thousands of files; a thread for each would cost more than the read.
void readOnThisThread();

// Which values firstValueLongerThan looks at.
enum class ValueState
{
    Any,
    Loaded, // in memory
    InFile, // left in the file, to be read when needed
};

// The first element at any depth below root whose value claims more than bytes (undefined lengths aside)
// and is in the given state, found without recursion; null when there is none. With the size of the file
// as bytes, only a damaged file has one: such a value cannot be read, and the library allocates the whole
// claimed size when asked to read it.
DcmElement *firstValueLongerThan(DcmObject &root, qint64 bytes, ValueState state = ValueState::Any);

// "the value of (gggg,eeee) claims N bytes, more than the file holds"
QString valueBeyondFileText(const DcmElement &element);

// The depth of the deepest sequence below item (0 for an item without sequences), found without
// recursion.
int nestingDepth(DcmItem &item);

#endif // KESTRIN_SAFELOAD_H
