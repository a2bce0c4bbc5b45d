#ifndef KESTRIN_EDITEDCOPY_H
#define KESTRIN_EDITEDCOPY_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>

// Kestrin
#include "engine/batch/edittypes.h"
#include "engine/batch/safewrite.h"

#include <vector>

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
// (or refuses it with its reason) instead of the output rule; that name is the copy's or none ("exists").
// Why no copy of sourcePath may be made from what was read at stampAtLoad, before the source is read again: it
// did not read cleanly, or it changed on disk since. Empty when nothing stands in the way.
QString staleSourceLine(const QString &sourcePath, const SourceStamp &stampAtLoad);

CopyResult writeEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                           const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                           const OutputChoice &choice);

// An edited copy written under a temporary name, waiting for commitCopies to flush and name it; or the lines
// that say why it was not written.
struct PreparedCopy
{
    CopyResult result; // written only once committed
    PendingCopy pending;
    QString sourcePath;
    SourceStamp stamp;
    QString wantedPath; // the name the output rule starts from
    bool onlyWantedName = false; // a transform named it: a taken wantedPath is no copy, not a ".new" name
    QStringList foldersToFlush;  // as OutputTarget has them
};

// The first half of writeEditedCopy: every check and edit, and the bytes of the copy written to a temporary
// file beside its place with their writeback started. Nothing of the copy is durable or named yet.
PreparedCopy prepareEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                               const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                               const OutputChoice &choice);

// The second half for a group of copies at once: flushes each copy to disk, looks at its source again
// (a copy of a source that changed meanwhile is discarded), gives it its free name in the order of copies
// (its wanted name only, for a copy with onlyWantedName, and else its lines say the name exists),
// then flushes once each folder that got a name or holds a folder made for a copy (past a few folders of one
// file system, the file system once instead), and only then ends each written copy's lines with
// "Saved to". A copy whose step fails is removed and its lines say why.
//
// Why a crash at any moment leaves nothing false under a copy's name: a copy is written under a temporary
// name (".<name>.XXXXXX.part"), and is renamed to its own name only after fdatasync has returned for it, so
// a name never points at bytes that are not on disk; the rename never replaces a file. Until its folder is
// flushed, and the folders made on the way to it with theirs, the name itself may be lost in a crash,
// leaving the temporary name or nothing, but no "Saved to" line has been given for it yet. Only after those
// flushes is the line given. So after a crash the
// disk holds complete copies under final names and our temporary files, never a short copy under a final
// name.
void commitCopies(const std::vector<PreparedCopy *> &copies);

#endif // KESTRIN_EDITEDCOPY_H
