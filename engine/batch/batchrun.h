#ifndef KESTRIN_BATCHRUN_H
#define KESTRIN_BATCHRUN_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Kestrin
#include "engine/batch/editedcopy.h"

// How one listed file came out.
enum class FileOutcome
{
    Written,   // a copy was written with every edit the file has a place for
    NotSaved,  // read, but no copy was written: a value was refused, or the write failed
    NotRead,   // the file could not be read
    LeftUndone // the batch was stopped before the file
};

// What the transaction of one file left: its outcome, the copy written (empty when none) and the rich-text
// lines for the status log, in order.
struct FileResult
{
    FileOutcome outcome = FileOutcome::NotRead;
    QString copyPath;
    QStringList logLines;
};

// The transaction of one file, as "Save All" and kestrin-batch run it: reads path afresh, sets every edit
// and writes the edited copy through the output rule (writeEditedCopy). A file that cannot be read gets a
// line with the library's reason. Touches no state but the file's own, so different files may run on
// different threads.
FileResult saveEditedCopyOf(const QString &path, const QList<AttributeEdit> &edits,
                            const OutputChoice &choice);

// How the files of one "Save All" came out. Every listed file counts in exactly one of the four, so they
// add up to the number of listed files.
struct BatchSummary
{
    int written = 0;    // a copy was written with every edit the file has a place for
    int notSaved = 0;   // read, but no copy was written: a value was refused, or the write failed
    int notRead = 0;    // the file could not be read
    int leftUndone = 0; // not reached because the batch was stopped

    int total() const { return written + notSaved + notRead + leftUndone; }
    // True when the log needs the closing summary: a file was not saved, not read or left undone.
    bool needsSummary() const { return notSaved > 0 || notRead > 0 || leftUndone > 0; }
    // "Save All: N written, M not saved, K not read, L left undone".
    QString summaryLine() const;
    // The lines that close the batch in the log: after a stop, how many files were left undone; then the
    // summary when it is needed. Empty when every file was written.
    QStringList closingLines() const;
    // Counts one file that was taken up.
    void count(FileOutcome outcome);
};

// Called on the calling thread before each file is handed to a worker, in list order, with its position and
// path; returning false stops the batch there: no later file is handed out, the files already running finish.
using BatchProgress = std::function<bool(int index, const QString &path)>;
// Called on the calling thread once for every listed file, in list order, with its position and result; a
// file left undone has the outcome LeftUndone and no log lines.
using FileDone = std::function<void(int index, const FileResult &file)>;

// The batch of "Save All" and kestrin-batch: the transaction of every listed file (saveEditedCopyOf) on up
// to workers threads (with one worker, on the calling thread), the results handed to done in list order, so
// that the log, the outcomes and the copies are those of one worker whatever their number. Files whose
// copies want the same name in the same folder (the output rule then gives the later ones ".new", ".new2",
// ...) run one after another in list order, so each gets the name one worker would give it. A file that
// cannot be read, or in which a value is refused, gets no copy and its lines say why; the batch goes on with
// the next file unless beforeFile stops it. A file whose transaction ran is accounted as it came out, even
// when it comes after the point where the batch was stopped; the files never handed out are left undone.
BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      int workers, const BatchProgress &beforeFile, const FileDone &done);

// What the copy of sourcePath is named after before the output rule looks for a free name: the folder the
// copy goes to and the source's file name without ".new" or ".newN" endings (a source named "a.dcm.new"
// may get the name the second copy of "a.dcm" wants). Files with the same key compete for names. With a
// transform, which names copies after their content, the key is the source path itself.
QString copyNameKey(const QString &sourcePath, const OutputChoice &choice);

#endif // KESTRIN_BATCHRUN_H
