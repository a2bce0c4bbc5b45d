#include "engine/batch/editedcopy.h"

// Qt
#include <QFileInfo>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcuid.h"

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/batch/attributesetter.h"
#include "engine/batch/condition.h"
#include "engine/batch/copytransform.h"
#include "engine/batch/outputpath.h"
#include "engine/batch/safewrite.h"

namespace {

QString notSavedLine(const QString &path, const QString &reason)
{
    return QStringLiteral("<b>Not saved: </b>%1: %2").arg(path.toHtmlEscaped(), reason.toHtmlEscaped());
}

// Names the file too: in "Save All" the lines of many files follow one another.
QString notSetLine(const AttributeEdit &edit, const QString &path, const OFCondition &status)
{
    if (edit.isDeletion())
        return QStringLiteral("<b>Not deleted: </b>%1: %2 (in %3)")
            .arg(edit.tag.toHtmlEscaped(), conditionText(status).toHtmlEscaped(), path.toHtmlEscaped());
    return QStringLiteral("<b>Not set: </b>%1 = \"%2\": %3 (in %4)")
        .arg(edit.tag.toHtmlEscaped(), edit.value.toHtmlEscaped(), conditionText(status).toHtmlEscaped(),
             path.toHtmlEscaped());
}

// The note for the edits of a file whose paths lead into items it does not have.
QString notPresentLine(const QStringList &paths, const QString &path)
{
    return QStringLiteral("<b>Not present: </b>%1 has no item for %2; its other values are set")
        .arg(path.toHtmlEscaped(), paths.join(QStringLiteral(", ")).toHtmlEscaped());
}

// Sets every edit in dataset; returns the lines to log, and refused counts the values that were not set.
QStringList setEdits(DcmDataset *dataset, const QList<AttributeEdit> &edits, const QString &sourcePath,
                     int &refused)
{
    QStringList lines;
    QStringList absent;
    refused = 0;
    for (const AttributeEdit &edit : edits) {
        const OFCondition status = edit.isDeletion() ? deleteAttribute(dataset, edit.tag)
                                                     : setAttributeFromText(dataset, edit.tag, edit.value);
        if (isAbsentItem(status)) {
            absent << edit.tag;
        } else if (status.bad()) {
            ++refused;
            lines << notSetLine(edit, sourcePath, status);
        }
    }
    absent.removeDuplicates();
    if (refused == 0 && !absent.isEmpty())
        lines << notPresentLine(absent, sourcePath);
    return lines;
}

// A value not read yet that claims more bytes than the whole source holds cannot be read from it; only a
// damaged file does that. Found before the write, which would fail on it with a vaguer reason.
QString valueBeyondSource(DcmFileFormat &fileFormat, qint64 sourceSize)
{
    // A deflated value may be longer than the file; the reader has measured those against all that the file
    // inflates to.
    if (fileFormat.getDataset()->getOriginalXfer() == EXS_DeflatedLittleEndianExplicit)
        return QString();
    const DcmElement *element = firstValueLongerThan(fileFormat, sourceSize, ValueState::InFile);
    return element ? valueBeyondFileText(*element) : QString();
}

// A DICOMDIR finds its records by the byte offsets in (0004,1200), (0004,1202), (0004,1400) and
// (0004,1420), which the library writes as they were read, while a copy puts the records at other offsets
// (the new file meta information alone moves them all): no reader could follow them. Only the library's
// DcmDicomDir computes them, and it rebuilds the records from its own structure, so the edits would not
// reach them.
bool isDicomDir(DcmFileFormat &fileFormat)
{
    OFString sopClass;
    if (fileFormat.getMetaInfo())
        fileFormat.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass);
    return sopClass == UID_MediaStorageDirectoryStorage ||
           (fileFormat.getDataset() && fileFormat.getDataset()->tagExists(DCM_DirectoryRecordSequence));
}

} // namespace

SourceStamp SourceStamp::of(const QString &path)
{
    const QFileInfo info(path);
    SourceStamp stamp;
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
    }
    return stamp;
}

CopyResult writeEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                           const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                           const OutputChoice &choice)
{
    CopyResult result;
    if (!stampAtLoad.readError.isEmpty()) {
        result.logLines << notSavedLine(
            sourcePath, QStringLiteral("it did not read cleanly (%1)").arg(stampAtLoad.readError));
        return result;
    }
    if (isDicomDir(fileFormat)) {
        result.logLines << notSavedLine(sourcePath,
                                        QStringLiteral("it is a DICOMDIR, whose records are found by "
                                                       "byte offsets that a copy does not keep"));
        return result;
    }

    // Values over the read limit stay in the source and are copied from it in pieces while the copy is
    // written, so that a copy never holds a large file whole. A source that changed since it was read would
    // give a copy of other or missing values (the library writes an empty Pixel Data from a vanished file and
    // reports success): the source is checked before the write and again once the copy is on disk, and a
    // copy made while it changed is discarded.
    const QString changed = QStringLiteral("the file changed on disk since it was read; open it again");
    if (SourceStamp::of(sourcePath) != stampAtLoad) {
        result.logLines << notSavedLine(sourcePath, changed);
        return result;
    }
    const QString damaged = valueBeyondSource(fileFormat, stampAtLoad.size);
    if (!damaged.isEmpty()) {
        result.logLines << notSavedLine(sourcePath,
                                        QStringLiteral("its values can no longer be read (%1)").arg(damaged));
        return result;
    }

    DcmDataset *dataset = fileFormat.getDataset();
    int refused = 0;
    const auto setAll = [&]() {
        result.logLines << setEdits(dataset, edits, sourcePath, refused);
        return refused == 0;
    };
    OutputTarget target;
    if (choice.transform)
        target = choice.transform->prepareCopy(fileFormat, sourcePath, setAll);
    else if (setAll())
        target = outputPathFor(sourcePath, choice);
    if (refused > 0) {
        result.logLines << notSavedLine(
            sourcePath, refused == 1 ? QStringLiteral("a value could not be set")
                                     : QStringLiteral("%1 values could not be set").arg(refused));
        return result;
    }

    if (target.path.isEmpty()) {
        result.logLines << notSavedLine(sourcePath, target.error);
        return result;
    }
    bool sourceChanged = false;
    const OFCondition written =
        writeFileAtomically(fileFormat, target.path, dataset->getOriginalXfer(), [&]() {
            sourceChanged = SourceStamp::of(sourcePath) != stampAtLoad;
            return sourceChanged ? kestrinError(changed) : EC_Normal;
        });
    if (written.bad()) {
        // A source that changed under the write may have made it fail; that is the reason to give.
        sourceChanged = sourceChanged || SourceStamp::of(sourcePath) != stampAtLoad;
        result.logLines << (sourceChanged ? notSavedLine(sourcePath, changed)
                                          : notSavedLine(target.path, conditionText(written)));
        return result;
    }
    result.written = true;
    result.outputPath = target.path;
    result.logLines << QStringLiteral("<b>Saved to: </b>") + target.path.toHtmlEscaped();
    return result;
}
