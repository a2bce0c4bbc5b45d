#include "batch/batchrun.h"

// Kestrin
#include "attributes/safeload.h"
#include "batch/condition.h"

namespace {

// Reads one listed file afresh and writes its edited copy; lines receives the file's log lines. The stamp
// is taken right before the read, so writeEditedCopy refuses a file that changes between the read and the
// write.
BatchOutcome saveEditedCopyOf(const QString &path, const QList<AttributeEdit> &edits,
                              const OutputChoice &choice, QStringList &lines)
{
    const SourceStamp stamp = SourceStamp::of(path);
    const LoadedFile loaded = loadFileSafely(OFFilename(path.toUtf8().constData(), OFFalse));
    if (loaded.refused() || loaded.status.bad()) {
        const QString reason = loaded.refused() ? loaded.refusal : conditionText(loaded.status);
        lines << QStringLiteral("<b>Not read: </b>%1: %2").arg(path.toHtmlEscaped(), reason.toHtmlEscaped());
        return BatchOutcome::NotRead;
    }
    const CopyResult result = writeEditedCopy(*loaded.fileFormat, path, stamp, edits, choice);
    lines << result.logLines;
    return result.written ? BatchOutcome::Written : BatchOutcome::NotSaved;
}

} // namespace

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
    if (leftUndone > 0)
        lines << QStringLiteral("<b>Save All cancelled: </b>%1 of %2 files left undone")
                     .arg(leftUndone)
                     .arg(total());
    if (needsSummary())
        lines << summaryLine();
    return lines;
}

BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      const BatchProgress &beforeFile, const BatchLog &log, const BatchFileDone &afterFile)
{
    BatchSummary summary;
    int index = 0;
    for (; index < paths.size(); ++index) {
        if (beforeFile && !beforeFile(index, paths.at(index))) {
            summary.leftUndone = paths.size() - index;
            break;
        }
        QStringList lines;
        const BatchOutcome outcome = saveEditedCopyOf(paths.at(index), edits, choice, lines);
        for (const QString &line : qAsConst(lines))
            log(line);
        switch (outcome) {
        case BatchOutcome::Written:
            ++summary.written;
            break;
        case BatchOutcome::NotSaved:
            ++summary.notSaved;
            break;
        case BatchOutcome::NotRead:
            ++summary.notRead;
            break;
        case BatchOutcome::LeftUndone: // only a stop leaves a file undone
            break;
        }
        if (afterFile)
            afterFile(index, outcome, lines);
    }
    for (; afterFile && index < paths.size(); ++index)
        afterFile(index, BatchOutcome::LeftUndone, {});
    return summary;
}
