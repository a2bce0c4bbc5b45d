#ifndef KESTRIN_BATCHJOBS_H
#define KESTRIN_BATCHJOBS_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Kestrin
#include "batch/batchrun.h"

// Receives the result of the file at index of the list.
using FileDone = std::function<void(int index, const FileResult &file)>;

// Runs the transaction of every listed file (saveEditedCopyOf) on up to jobs worker threads and hands each
// result to done on the calling thread, in list order, so that whatever the caller prints is the same for
// any number of workers. Files whose copies want the same name in the same folder (the output rule then
// gives the later ones ".new", ".new2", ...) run one after another in list order, so each gets the name one
// worker would give it.
void saveEditedCopiesInParallel(const QStringList &paths, const QList<AttributeEdit> &edits,
                                const OutputChoice &choice, int jobs, const FileDone &done);

// What the copy of sourcePath is named after before the output rule looks for a free name: the folder the
// copy goes to and the source's file name without ".new" or ".newN" endings (a source named "a.dcm.new"
// may get the name the second copy of "a.dcm" wants). Files with the same key compete for names.
QString copyNameKey(const QString &sourcePath, const OutputChoice &choice);

#endif // KESTRIN_BATCHJOBS_H
