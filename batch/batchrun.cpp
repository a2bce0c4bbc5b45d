#include "batch/batchrun.h"

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpath.h"

namespace {

enum class FileOutcome
{
    Written,
    Skipped,
    WithErrors
};

// Reads one listed file afresh and writes its edited copy. The stamp is taken right before the read, so
// writeEditedCopy refuses a file that changes between the read and the write.
FileOutcome saveEditedCopyOf(DcmFileFormat &fileFormat, const QString &path,
                             const QList<AttributeEdit> &edits, const QStringList &withoutValue,
                             const OutputChoice &choice, const BatchLog &log)
{
    const SourceStamp stamp = SourceStamp::of(path);
    const OFCondition status =
        fileFormat.loadFile(OFFilename(path.toUtf8().constData(), OFFalse), EXS_Unknown, EGL_noChange,
                            DCM_MaxReadLength, ERM_autoDetect);
    if (status.bad()) {
        log(QStringLiteral("<b>Not read, skipped: </b>%1: %2")
                .arg(path.toHtmlEscaped(), QString::fromLocal8Bit(status.text()).toHtmlEscaped()));
        return FileOutcome::Skipped;
    }
    for (const QString &reason : withoutValue)
        log(reason);
    const CopyResult result = writeEditedCopy(fileFormat, path, stamp, edits, choice);
    for (const QString &line : result.logLines)
        log(line);
    if (!result.written || result.editsNotSet > 0 || !withoutValue.isEmpty())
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

QString editWithoutValueReason(const AttributeEdit &edit)
{
    // Let the library build the path in a scratch dataset and look at what it ends in; a text it cannot
    // read as a path is left to writeEditedCopy, which reports it.
    DcmDataset scratch;
    DcmPathProcessor processor;
    if (processor.findOrCreatePath(&scratch, edit.tag.trimmed().toStdString().c_str(), OFTrue).bad())
        return QString();
    OFList<DcmPath *> results;
    if (processor.getResults(results) == 0)
        return QString();
    const DcmPathNode *last = results.front()->back();
    if (!last || !last->m_obj)
        return QString();
    QString what;
    if (last->m_obj->ident() == EVR_item)
        what = QStringLiteral("an item");
    else if (last->m_obj->ident() == EVR_SQ)
        what = QStringLiteral("a sequence");
    else
        return QString();
    return QStringLiteral("<b>Not set: </b>%1 is %2 and has no value of its own")
        .arg(edit.tag.toHtmlEscaped(), what);
}

BatchSummary runBatch(const QStringList &paths, const QList<AttributeEdit> &edits, const OutputChoice &choice,
                      const BatchProgress &beforeFile, const BatchLog &log)
{
    // The table is the same for every file, so what cannot be set is sorted out once.
    QList<AttributeEdit> settable;
    QStringList withoutValue;
    for (const AttributeEdit &edit : edits) {
        const QString reason = editWithoutValueReason(edit);
        if (reason.isEmpty())
            settable << edit;
        else
            withoutValue << reason;
    }

    BatchSummary summary;
    DcmFileFormat fileFormat;
    for (int index = 0; index < paths.size(); ++index) {
        if (beforeFile && !beforeFile(index, paths.at(index))) {
            summary.leftUndone = paths.size() - index;
            break;
        }
        switch (saveEditedCopyOf(fileFormat, paths.at(index), settable, withoutValue, choice, log)) {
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
