#ifndef KESTRIN_OUTPUTPATH_H
#define KESTRIN_OUTPUTPATH_H

// Qt
#include <QString>

// Kestrin
#include "engine/batch/edittypes.h"

// Where the edited copy of a source file goes, or why it cannot go anywhere.
struct OutputTarget
{
    QString path;  // absolute, with "/" separators; empty when there is no place to write to
    QString error; // why path is empty
};

// The output rule: the copy of sourcePath goes into the folder "mod" below the base folder (the source's
// own folder, or choice.outputDirectory taken relative to the working directory), under the source's file
// name; "mod" is created when missing, the base folder never is. A name that is taken gets ".new", then
// ".new2", ".new3" and so on, so no existing file is ever chosen.
OutputTarget outputPathFor(const QString &sourcePath, const OutputChoice &choice);

// wanted when no file of that name exists, otherwise the first free name of wanted + ".new", ".new2", ...
QString firstFreeName(const QString &wanted);

#endif // KESTRIN_OUTPUTPATH_H
