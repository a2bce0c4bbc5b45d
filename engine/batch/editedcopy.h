#ifndef KESTRIN_EDITEDCOPY_H
#define KESTRIN_EDITEDCOPY_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>

// Kestrin
#include "engine/batch/edittypes.h"

class DcmFileFormat;

// The outcome of one edited copy. logLines are rich text for the status log, with paths and values
// escaped, in order; when the copy was written the last one is "<b>Saved to: </b>" and the path.
struct CopyResult
{
    bool written = false;
    QString outputPath;
    QStringList logLines;
};

// The edited-copy transaction of "Save" and "Save All": sets every edit in the dataset of fileFormat, in
// order, and writes the edited copy of sourcePath through the output rule, atomically, in the transfer
// syntax the file was read in. All or nothing: when a value cannot be set, the log names each refused
// value and no copy is written, so a copy never lacks a value the user asked for. An edit whose path leads
// into a sequence item the file does not have is left out and noted once for the file; the copy is written
// with the other edits. Nothing is written either when the source did not read cleanly or changed since
// stampAtLoad, a value of it can no longer be read, or it is a DICOMDIR (its record offsets would not fit
// the copy). With choice.transform, the transform changes the dataset around the edits and names the copy
// (or refuses it with its reason) instead of the output rule.
CopyResult writeEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                           const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                           const OutputChoice &choice);

#endif // KESTRIN_EDITEDCOPY_H
