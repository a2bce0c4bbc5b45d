/*
 * Records a file's size and modification time as a SourceStamp; writeEditedCopy here ignores its
 * arguments and returns a CopyResult with written false and no lines.
 */
#include "batch/editedcopy.h"

// Qt
#include <QFileInfo>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

SourceStamp SourceStamp::of(const QString &path)
{
    const QFileInfo info(path);
    SourceStamp stamp;
    // For a missing file, the stamp's fields keep their defaults.
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
    }
    return stamp;
}

CopyResult writeEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                           const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                           const OutputChoice &choice)
{
    Q_UNUSED(fileFormat);
    Q_UNUSED(sourcePath);
    Q_UNUSED(stampAtLoad);
    Q_UNUSED(edits);
    Q_UNUSED(choice);
    return CopyResult();
}
