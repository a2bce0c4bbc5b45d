#ifndef KESTRIN_BATCHRUN_H
#define KESTRIN_BATCHRUN_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Kestrin
#include "batch/editedcopy.h"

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

// Called before each file with its position in the list and its path; returning false stops the batch
// before that file.
using BatchProgress = std::function<bool(int index, const QString &path)>;
// Receives each rich-text line for the status log, in order.
using BatchLog = std::function<void(const QString &html)>;
// Called once for every listed file, in order, with its position, its outcome and the log lines it gave
// (none for a file left undone).
using BatchFileDone = std::function<void(int index, FileOutcome outcome, const QStringList &lines)>;

// The "Save All" loop: reads every file afresh, sets every edit in it and writes its edited copy through
// the output rule (writeEditedCopy), one file at a time. A file that cannot be read is logged with the
// library's reason and not saved. A file in which a value is refused gets no copy; writeEditedCopy logs
// why. The batch always goes on with the next file unless beforeFile stops it. afterFile, when given,
// learns each file's outcome.
BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      const BatchProgress &beforeFile, const BatchLog &log,
                      const BatchFileDone &afterFile = BatchFileDone());

#endif // KESTRIN_BATCHRUN_H
