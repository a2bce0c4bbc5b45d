/*
 * Runs the per-file transaction of "Save All" and tallies it. saveEditedCopyOf reads one file,
 * hands it to writeEditedCopy with the edits, and returns the outcome and log lines. runBatch
 * calls it for each listed path in order and passes every line to the log. It counts each outcome
 * in a BatchSummary, and after a stop it reports the remaining files as left undone. BatchSummary
 * then yields the lines that close the log.
 */
#include "batch/batchrun.h"

// Kestrin
#include "attributes/safeload.h"
#include "batch/condition.h"

FileResult saveEditedCopyOf(const QString &path, const QList<AttributeEdit> &edits,
                            const OutputChoice &choice)
{
    // The stamp is taken right before the read, so writeEditedCopy refuses a file that changes between the
    // read and the write.
    FileResult file;
    const SourceStamp stamp = SourceStamp::of(path);
    const LoadedFile loaded = loadFileSafely(OFFilename(path.toUtf8().constData(), OFFalse));
    // A refusal carries its own text; otherwise the library condition is turned into text. Either
    // way the result keeps its default NotRead outcome and an empty copy path.
    if (loaded.refused() || loaded.status.bad()) {
        const QString reason = loaded.refused() ? loaded.refusal : conditionText(loaded.status);
        file.logLines
            << QStringLiteral("<b>Not read: </b>%1: %2").arg(path.toHtmlEscaped(), reason.toHtmlEscaped());
        return file;
    }
    const CopyResult result = writeEditedCopy(*loaded.fileFormat, path, stamp, edits, choice);
    file.logLines = result.logLines;
    file.copyPath = result.outputPath;
    // NotRead comes only from the early return above; a file that was read ends as Written or
    // NotSaved.
    file.outcome = result.written ? FileOutcome::Written : FileOutcome::NotSaved;
    return file;
}

QString BatchSummary::summaryLine() const
{
    return QStringLiteral("Save All: %1 written, %2 not saved, %3 not read, %4 left undone")
        .arg(written)
        .arg(notSaved)
        .arg(notRead)
        .arg(leftUndone);
}

QStringList BatchSummary::closingLines() const
{
    QStringList lines;
    // The cancel line comes before the summary; e.g. 3 written and 7 left undone gives "7 of 10
    // files left undone", then the summary line.
    if (leftUndone > 0)
        lines << QStringLiteral("<b>Save All cancelled: </b>%1 of %2 files left undone")
                     .arg(leftUndone)
                     .arg(total());
    if (needsSummary())
        lines << summaryLine();
    return lines;
}

// runBatch sets leftUndone directly, so the LeftUndone case is counted only if a caller passes
// that outcome here.
void BatchSummary::count(FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Written:
        ++written;
        break;
    case FileOutcome::NotSaved:
        ++notSaved;
        break;
    case FileOutcome::NotRead:
        ++notRead;
        break;
    case FileOutcome::LeftUndone:
        ++leftUndone;
        break;
    }
}

BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      const BatchProgress &beforeFile, const BatchLog &log, const BatchFileDone &afterFile)
{
    BatchSummary summary;
    int index = 0;
    for (; index < paths.size(); ++index) {
        // A false answer stops before this file, and every file from index on is left undone;
        // stopping at index 2 of 5 leaves 3.
        if (beforeFile && !beforeFile(index, paths.at(index))) {
            summary.leftUndone = paths.size() - index;
            break;
        }
        const FileResult file = saveEditedCopyOf(paths.at(index), edits, choice);
        for (const QString &line : file.logLines)
            log(line);
        summary.count(file.outcome);
        if (afterFile)
            afterFile(index, file.outcome, file.logLines);
    }
    // index still stands where the loop stopped, so afterFile hears of each remaining file as
    // LeftUndone with no lines; after a full run this loop does nothing.
    for (; afterFile && index < paths.size(); ++index)
        afterFile(index, FileOutcome::LeftUndone, {});
    return summary;
}
