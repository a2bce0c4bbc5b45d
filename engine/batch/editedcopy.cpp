#include "engine/batch/editedcopy.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

#include <sys/stat.h>
#include <time.h>

namespace {

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

QString changedText()
{
    return QStringLiteral("the file changed on disk since it was read; open it again");
}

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

bool isTaken(const QString &path)
{
    const QFileInfo existing(path);
    return existing.exists() || existing.isSymLink();
}

QString takenText(const QString &path)
{
    return QStringLiteral("%1 exists").arg(path);
}

// The name of a copy that must have its wanted name or none (a transform names it after its content): a taken
// name is never swapped for a free one.
OFCondition takeWantedName(PreparedCopy &copy)
{
    const OFCondition status = copy.pending.takeName(copy.wantedPath);
    if (status.good())
        copy.result.outputPath = copy.wantedPath;
    return status;
}

} // namespace

SourceStamp SourceStamp::of(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    SourceStamp stamp;
    struct stat info = {};
    for (int look = 0; look < 3; ++look) {
        if (::stat(name.constData(), &info) != 0)
            return stamp;
        // The file system stamps a change with the coarse clock (or finer, once the time was looked at): a
        // change stamped within the current tick may be followed by another with the same stamp.
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (nanoseconds(info.st_ctim) < nanoseconds(now) && nanoseconds(info.st_mtim) < nanoseconds(now))
            break;
        struct timespec tick = {};
        clock_getres(CLOCK_REALTIME_COARSE, &tick);
        nanosleep(&tick, nullptr);
    }
    stamp.size = info.st_size;
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.changedNs = nanoseconds(info.st_ctim);
    stamp.inode = info.st_ino;
    stamp.device = info.st_dev;
    return stamp;
}

PreparedCopy prepareEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                               const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                               const OutputChoice &choice)
{
    PreparedCopy copy;
    copy.sourcePath = sourcePath;
    copy.stamp = stampAtLoad;
    QStringList &lines = copy.result.logLines;
    if (!stampAtLoad.readError.isEmpty()) {
        lines << notSavedLine(sourcePath,
                              QStringLiteral("it did not read cleanly (%1)").arg(stampAtLoad.readError));
        return copy;
    }
    if (isDicomDir(fileFormat)) {
        lines << notSavedLine(sourcePath, QStringLiteral("it is a DICOMDIR, whose records are found by "
                                                         "byte offsets that a copy does not keep"));
        return copy;
    }
    const QString damaged = valueBeyondSource(fileFormat, stampAtLoad.size);
    if (!damaged.isEmpty()) {
        lines << notSavedLine(sourcePath, QStringLiteral("its values can no longer be read (%1)").arg(damaged));
        return copy;
    }

    DcmDataset *dataset = fileFormat.getDataset();
    int refused = 0;
    const auto setAll = [&]() {
        lines << setEdits(dataset, edits, sourcePath, refused);
        return refused == 0;
    };
    OutputTarget target;
    if (choice.transform)
        target = choice.transform->prepareCopy(fileFormat, sourcePath, setAll);
    else if (setAll())
        target = wantedOutputPath(sourcePath, choice);
    if (refused > 0) {
        lines << notSavedLine(sourcePath, refused == 1
                                              ? QStringLiteral("a value could not be set")
                                              : QStringLiteral("%1 values could not be set").arg(refused));
        return copy;
    }

    if (target.path.isEmpty()) {
        lines << notSavedLine(sourcePath, target.error);
        return copy;
    }
    // Values over the read limit stay in the source and go from it into the copy as the copy is written (see
    // writeTemporaryCopy), so that the process never holds a large file whole. A source that changed since it
    // was read would give a copy of other values: commitCopies looks at the source again once the copy is
    // written.
    const int slash = target.path.lastIndexOf(QLatin1Char('/'));
    const OFCondition written = writeTemporaryCopy(fileFormat, target.path.left(slash), target.path.mid(slash + 1),
                                                   dataset->getOriginalXfer(), copy.pending);
    if (written.bad()) {
        // A source that changed under the write may have made it fail; that is the reason to give.
        lines << (SourceStamp::of(sourcePath) != stampAtLoad ? notSavedLine(sourcePath, changedText())
                                                             : notSavedLine(target.path, conditionText(written)));
        return copy;
    }
    copy.wantedPath = target.path;
    copy.onlyWantedName = bool(choice.transform);
    copy.foldersToFlush = target.foldersToFlush;
    return copy;
}

void commitCopies(const std::vector<PreparedCopy *> &copies)
{
    // Every copy's data on disk, then one flush of each file system for all of them (rather than one of its
    // journal for each copy), then the descriptors closed; each step's error is the copy's own but the file
    // system's, which falls on every copy there. A copy alone is flushed alone.
    std::vector<OFCondition> flushed(copies.size());
    std::vector<bool> written(copies.size());
    for (size_t index = 0; index < copies.size(); ++index) {
        written[index] = copies[index]->pending.isWritten();
        if (written[index])
            flushed[index] = copies.size() == 1 ? copies[index]->pending.flush()
                                                : copies[index]->pending.awaitWriteback();
    }
    QHash<quint64, OFCondition> fileSystems;
    for (size_t index = 0; index < copies.size() && copies.size() > 1; ++index)
        if (written[index] && flushed[index].good() && !fileSystems.contains(copies[index]->pending.device()))
            fileSystems.insert(copies[index]->pending.device(), copies[index]->pending.syncFileSystem());
    for (size_t index = 0; index < copies.size() && copies.size() > 1; ++index) {
        if (!written[index] || flushed[index].bad())
            continue;
        flushed[index] = fileSystems.value(copies[index]->pending.device());
        flushed[index] = flushed[index].good() ? copies[index]->pending.close() : flushed[index];
        if (flushed[index].bad())
            copies[index]->pending.discard();
    }
    std::vector<PreparedCopy *> named;
    for (size_t index = 0; index < copies.size(); ++index) {
        PreparedCopy *copy = copies[index];
        if (!written[index])
            continue;
        OFCondition status = flushed[index];
        // The second look: the source is stamped to the nanosecond in a tick that had ended, so a change
        // since moved its stamp.
        const bool changed = SourceStamp::of(copy->sourcePath) != copy->stamp;
        bool taken = false; // the copy's only name went to another file first
        if (status.good() && changed) {
            copy->pending.discard();
        } else if (status.good() && copy->onlyWantedName) {
            status = takeWantedName(*copy);
            taken = status.bad() && isTaken(copy->wantedPath);
        } else if (status.good()) {
            status = copy->pending.takeFreeName(copy->wantedPath, copy->result.outputPath);
        }
        if (changed)
            copy->result.logLines << notSavedLine(copy->sourcePath, changedText());
        else if (taken)
            copy->result.logLines << notSavedLine(copy->sourcePath, takenText(copy->wantedPath));
        else if (status.bad())
            copy->result.logLines << notSavedLine(copy->wantedPath, conditionText(status));
        else
            named.push_back(copy);
    }
    // Each folder once, for all the names it took and the folders made on the way to them.
    QSet<QByteArray> toFlush;
    for (PreparedCopy *copy : named) {
        toFlush.insert(copy->pending.folder());
        for (const QString &folder : qAsConst(copy->foldersToFlush))
            toFlush.insert(QFile::encodeName(folder));
    }
    const QHash<QByteArray, OFCondition> folders = syncFolders(toFlush);
    for (PreparedCopy *copy : named) {
        OFCondition synced = folders.value(copy->pending.folder());
        for (const QString &folder : qAsConst(copy->foldersToFlush))
            if (synced.good())
                synced = folders.value(QFile::encodeName(folder));
        if (synced.bad()) {
            copy->pending.discard();
            copy->result.logLines << notSavedLine(copy->result.outputPath, conditionText(synced));
            copy->result.outputPath.clear();
            continue;
        }
        copy->result.written = true;
        copy->result.logLines << QStringLiteral("<b>Saved to: </b>") + copy->result.outputPath.toHtmlEscaped();
    }
}

QString staleSourceLine(const QString &sourcePath, const SourceStamp &stampAtLoad)
{
    if (!stampAtLoad.readError.isEmpty())
        return notSavedLine(sourcePath,
                            QStringLiteral("it did not read cleanly (%1)").arg(stampAtLoad.readError));
    if (SourceStamp::of(sourcePath) != stampAtLoad)
        return notSavedLine(sourcePath, changedText());
    return QString();
}

CopyResult writeEditedCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                           const SourceStamp &stampAtLoad, const QList<AttributeEdit> &edits,
                           const OutputChoice &choice)
{
    PreparedCopy copy = prepareEditedCopy(fileFormat, sourcePath, stampAtLoad, edits, choice);
    commitCopies({&copy});
    return std::move(copy.result);
}
