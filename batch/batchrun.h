#ifndef KESTRIN_BATCHRUN_H
#define KESTRIN_BATCHRUN_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Kestrin
#include "batch/editedcopy.h"

// How the files of one "Save All" came out. Every file that was taken up counts in exactly one of written,
// skipped and withErrors; leftUndone counts the files that were not reached because the batch was stopped.
struct BatchSummary
{
    int written = 0;    // a copy was written with every edit set
    int skipped = 0;    // the file could not be read
    int withErrors = 0; // read, but no copy was written, or the copy lacks an edit
    int leftUndone = 0;

    // True when the log needs the closing summary: something was skipped, not set, failed or left undone.
    bool needsSummary() const { return skipped > 0 || withErrors > 0 || leftUndone > 0; }
    // "Save All: N written, M skipped, K with errors", plus ", L left undone" after a stop.
    QString summaryLine() const;
    // The lines that close the batch in the log: after a stop, how many files were left undone; then the
    // summary when it is needed. Empty when every file was written with every edit.
    QStringList closingLines() const;
};

// Called before each file with its position in the list and its path; returning false stops the batch
// before that file.
using BatchProgress = std::function<bool(int index, const QString &path)>;
// Receives each rich-text line for the status log, in order.
using BatchLog = std::function<void(const QString &html)>;

// The "Save All" loop: reads every file afresh, sets every edit in it and writes its edited copy through
// the output rule (writeEditedCopy), one file at a time. A file that cannot be read is logged with the
// library's reason and skipped. Edits that cannot be set in a file (meta, sequence and item rows, a path the
// file lacks, a refused value) are logged by writeEditedCopy before that file's outcome. The batch always
// goes on with the next file unless beforeFile stops it.
BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      const BatchProgress &beforeFile, const BatchLog &log);

#endif // KESTRIN_BATCHRUN_H
