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

// The transaction of one file read earlier, as stamp says ("Save" of the open file): the copy starts from
// the file read afresh, so it holds exactly edits whatever was set in any earlier read, and a file that
// changed since stamp is refused. The copy is flushed on its own.
FileResult saveEditedCopyOf(const QString &path, const SourceStamp &stamp, const QList<AttributeEdit> &edits,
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

// The batch of "Save All" and kestrin-batch: the transaction of every listed file on up to workers threads
// (as many as the system lets start; none, and the calling thread does the work, when it lets none start)
// (each reads the file afresh, sets every edit and writes the edited copy under a temporary name, as
// prepareEditedCopy does), then the copies committed in groups (commitCopies): flushed, named in list order
// and their folders flushed, before their results are handed to done in list order. So the log, the outcomes
// and the names of the copies are those of one worker whatever their number, and a "Saved to" line is only
// ever given for a copy that is on disk under its name. A group closes at groupFiles files or groupBytes
// bytes, or once its first file has waited groupWaitMs, so that lines keep coming. A file that cannot be
// read, or in which a value is refused, gets no copy and its lines say why; the batch goes on with the next
// file unless beforeFile stops it. A file whose transaction ran is accounted as it came out, even when it
// comes after the point where the batch was stopped; the files never handed out are left undone.
// groupFileLimit lowers groupFiles; with 1, each file is committed before the next is handed out.
BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      int workers, const BatchProgress &beforeFile, const FileDone &done, int groupFileLimit = 0);

// The size of the groups runBatch commits at once: the most files and bytes, and the longest time its first
// file waits for the rest.
const int groupFiles = 128;
const qint64 groupBytes = qint64(256) << 20;
const int groupWaitMs = 500;

#endif // KESTRIN_BATCHRUN_H
