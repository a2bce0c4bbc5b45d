#ifndef KESTRIN_COPYTRANSFORM_H
#define KESTRIN_COPYTRANSFORM_H

// Qt
#include <QString>

#include <functional>

// Kestrin
#include "engine/batch/outputpath.h"

class DcmFileFormat;

// A change of the whole dataset that the edited-copy transaction makes around the user's edits, and the
// name it gives the copy in place of the output rule (de-identification). The transaction stays the
// engine's own: the source checks before and after, the refusal of any edit, the atomic write.
class CopyTransform
{
public:
    virtual ~CopyTransform() = default;

    // Turns fileFormat, read from sourcePath, into the copy: changes it, calls setEdits at the point the
    // user's edits belong (it returns false when one was refused; the transaction then reports them) and
    // names the copy. Returns where the copy goes, or an empty path and why the file gets no copy. Runs on
    // the batch's worker threads, for several files at once.
    virtual OutputTarget prepareCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                                     const std::function<bool()> &setEdits) const = 0;
};

#endif // KESTRIN_COPYTRANSFORM_H
