#include "batch/batchrun.h"

// Kestrin
#include "attributes/safeload.h"
#include "batch/condition.h"

namespace {

enum class FileOutcome
{
    Written,
    NotSaved,
    NotRead
};

// Reads one listed file afresh and writes its edited copy. The stamp is taken right before the read, so
// writeEditedCopy refuses a file that changes between the read and the write.
FileOutcome saveEditedCopyOf(const QString &path, const QList<AttributeEdit> &edits,
                             const OutputChoice &choice, const BatchLog &log)
{
    const SourceStamp stamp = SourceStamp::of(path);
    const LoadedFile loaded = loadFileSafely(OFFilename(path.toUtf8().constData(), OFFalse));
    if (loaded.refused() || loaded.status.bad()) {
        const QString reason = loaded.refused() ? loaded.refusal : conditionText(loaded.status);
        log(QStringLiteral("<b>Not read: </b>%1: %2").arg(path.toHtmlEscaped(), reason.toHtmlEscaped()));
        return FileOutcome::NotRead;
    }
    const CopyResult result = writeEditedCopy(*loaded.fileFormat, path, stamp, edits, choice);
    for (const QString &line : result.logLines)
        log(line);
    return result.written ? FileOutcome::Written : FileOutcome::NotSaved;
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
                      const BatchProgress &beforeFile, const BatchLog &log)
{
    BatchSummary summary;
    for (int index = 0; index < paths.size(); ++index) {
        if (beforeFile && !beforeFile(index, paths.at(index))) {
            summary.leftUndone = paths.size() - index;
            break;
        }
        switch (saveEditedCopyOf(paths.at(index), edits, choice, log)) {
        case FileOutcome::Written:
            ++summary.written;
            break;
        case FileOutcome::NotSaved:
            ++summary.notSaved;
            break;
        case FileOutcome::NotRead:
            ++summary.notRead;
            break;
        }
    }
    return summary;
}
