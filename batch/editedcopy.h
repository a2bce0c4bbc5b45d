#ifndef KESTRIN_EDITEDCOPY_H
#define KESTRIN_EDITEDCOPY_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>

// Kestrin
#include "batch/edittypes.h"

class DcmFileFormat;

// The outcome of one edited copy. logLines are rich text for the status log, with paths and values
// escaped, in order; when the copy was written the last one is "<b>Saved to: </b>" and the path.
struct CopyResult
{
    bool written = false;
    QString outputPath;
    QStringList logLines;
    int editsNotSet = 0;
};

// Sets every edit in the dataset of fileFormat, in order, and writes the edited copy of sourcePath through
// the output rule, atomically, in the transfer syntax the file was read in. Nothing is written when the
// source changed since stampAtLoad or a value of it can no longer be read. Used by "Save" and "Save All"
// alike.
CopyResult writeEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                           const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                           const OutputChoice &choice);

#endif // KESTRIN_EDITEDCOPY_H
