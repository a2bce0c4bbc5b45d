#include "batch/batchrun.h"

// Kestrin
#include "attributes/safeload.h"
#include "batch/condition.h"

namespace {

enum class FileOutcome
{
    Written,
    Skipped,
    WithErrors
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
        log(QStringLiteral("<b>Not read, skipped: </b>%1: %2")
                .arg(path.toHtmlEscaped(), reason.toHtmlEscaped()));
        return FileOutcome::Skipped;
    }
    const CopyResult result = writeEditedCopy(*loaded.fileFormat, path, stamp, edits, choice);
    for (const QString &line : result.logLines)
        log(line);
    if (!result.written || result.editsNotSet > 0)
        return FileOutcome::WithErrors;
    return FileOutcome::Written;
}

} // namespace

QString BatchSummary::summaryLine() const
{
    QString line = QStringLiteral("Save All: %1 written, %2 skipped, %3 with errors")
                       .arg(written)
                       .arg(skipped)
                       .arg(withErrors);
    if (leftUndone > 0)
        line += QStringLiteral(", %1 left undone").arg(leftUndone);
    return line;
}

QStringList BatchSummary::closingLines() const
{
    QStringList lines;
    if (leftUndone > 0)
        lines << QStringLiteral("<b>Save All cancelled: </b>%1 of %2 files left undone")
                     .arg(leftUndone)
                     .arg(written + skipped + withErrors + leftUndone);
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
        case FileOutcome::Skipped:
            ++summary.skipped;
            break;
        case FileOutcome::WithErrors:
            ++summary.withErrors;
            break;
        }
    }
    return summary;
}
