#ifndef KESTRIN_OUTPUTPATH_H
#define KESTRIN_OUTPUTPATH_H

// Qt
#include <QString>
#include <QStringList>

// Kestrin
#include "engine/batch/edittypes.h"

// Where the edited copy of a source file goes, or why it cannot go anywhere.
struct OutputTarget
{
    QString path;  // absolute, with "/" separators; empty when there is no place to write to
    QString error; // why path is empty
    // Folders above path's own that hold a folder made for it, by this call or (as the batch's workers share
    // them) another: a copy's name is on disk only once these are flushed as well as its own folder.
    QStringList foldersToFlush;
};

// The output rule: the copy of sourcePath goes into the folder "mod" below the base folder (the source's
// own folder, or choice.outputDirectory taken relative to the working directory), under the source's file
// name; "mod" is created when missing, the base folder never is. A name that is taken gets ".new", then
// ".new2", ".new3" and so on, so no existing file is ever chosen.
OutputTarget outputPathFor(const QString &sourcePath, const OutputChoice &choice);

// The name the output rule starts from for the copy of sourcePath: "mod" below the base folder (created when
// missing, as by outputPathFor) and the source's file name, whether taken or not. A batch gives the copy its
// free name only when it renames it into place (PendingCopy::takeFreeName).
OutputTarget wantedOutputPath(const QString &sourcePath, const OutputChoice &choice);

// The number-th name the output rule tries for wanted: wanted itself for 0, then wanted + ".new" for 1 and
// wanted + ".newN" for N from 2 on.
QString freeNameCandidate(const QString &wanted, int number);

// wanted when no file of that name exists, otherwise the first free name of wanted + ".new", ".new2", ...
QString firstFreeName(const QString &wanted);

#endif // KESTRIN_OUTPUTPATH_H
