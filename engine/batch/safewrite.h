#ifndef KESTRIN_SAFEWRITE_H
#define KESTRIN_SAFEWRITE_H

// Qt
#include <QHash>
#include <QSet>
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/ofstd/ofcond.h"

#include <functional>

class DcmFileFormat;

// Writes fileFormat as a new file at path, as a DICOM file with meta information in xfer with sequences and
// items of undefined length, group lengths recalculated and padding unchanged. The bytes go to a temporary
// file in the same folder first (its name within 255 bytes for any name of the copy), are flushed to disk,
// and the file takes the name path only when it was written completely and only while no file of that name
// exists; an existing file is never replaced. The folder is flushed after the rename. The copy has the mode a
// new file gets (0666 less the umask). Returns EC_Normal when path holds the new file; otherwise the
// library's condition, or the file system's reason in its own words ("No space left on device"), and no file
// is left behind. Values that were not read into memory are copied from their file as they are written:
// as they are when the copy keeps the source's transfer syntax (inside the kernel, copy_file_range, where
// they keep their place within a page, else through the output buffer in writes of up to a megabyte), else in
// pieces through the library; a source that lost them since the read gives no copy. beforeNaming, when given,
// runs once the bytes are on disk and before the file takes its name: a bad condition from it discards the
// copy and is returned.
OFCondition writeFileAtomically(DcmFileFormat &fileFormat, const QString &path, E_TransferSyntax xfer,
                                const std::function<OFCondition()> &beforeNaming = {});

// A copy written completely under a temporary name in the folder it goes to, not yet under its own name.
// The steps of writeFileAtomically one by one, so that a batch can flush many copies and their folders at
// once: writeTemporaryCopy, flush, takeName, then syncFolder of its folder. Until it takes its name the
// temporary file is removed when the PendingCopy goes; it is named ".<name>.XXXXXX.part", so a crash leaves
// nothing but such files beside complete copies. The descriptor stays open until flush.
class PendingCopy
{
public:
    PendingCopy() = default;
    PendingCopy(PendingCopy &&other) noexcept;
    PendingCopy &operator=(PendingCopy &&other) noexcept;
    PendingCopy(const PendingCopy &) = delete;
    PendingCopy &operator=(const PendingCopy &) = delete;
    ~PendingCopy();

    bool isWritten() const { return !m_temporaryPath.isEmpty(); }
    qint64 size() const { return m_size; }
    // The folder of the copy, absolute, in the local encoding.
    const QByteArray &folder() const { return m_folder; }

    // Waits until the bytes are on disk and closes the file. Returns EC_Normal or the file system's reason;
    // some file systems report a failed write only here.
    OFCondition flush();
    // The other way to the same end, for many copies at once: waits until the writeback started by
    // writeTemporaryCopy has reached the disk and returns its error for this file; then syncFileSystem once
    // for all copies on the file system (its journal and the disk's cache), then close.
    OFCondition awaitWriteback();
    OFCondition close();
    // The file system the copy is on.
    quint64 device() const { return m_device; }
    // The file system of the copy, flushed whole: the journal that holds the copies' sizes and blocks, and
    // the disk's cache. Returns EC_Normal or the file system's reason, which may concern any of its files.
    OFCondition syncFileSystem();
    // Gives the flushed copy the name wanted, or when that is taken (by a file, a folder or a link, even one
    // that leads nowhere) the next free name of the output rule: wanted + ".new", ".new2", ... Another
    // process may take a name at the same moment; the rename never replaces anything, so the copy then takes
    // the next name. named is set to the name taken. Returns EC_Normal, or why the copy has no name (and the
    // temporary file is gone).
    OFCondition takeFreeName(const QString &wanted, QString &named);
    // Gives the flushed copy the name path, only while no file of that name exists.
    OFCondition takeName(const QString &path);
    // Removes the copy, under its name when it took one.
    void discard();

private:
    friend OFCondition writeTemporaryCopy(DcmFileFormat &, const QString &, const QString &, E_TransferSyntax,
                                          PendingCopy &);

    int m_fd = -1;
    qint64 m_size = 0;
    quint64 m_device = 0;
    QByteArray m_folder;
    QByteArray m_temporaryPath; // empty once named or removed
    QByteArray m_finalPath;     // set once named
};

// Writes fileFormat (as writeFileAtomically does) to a new temporary file in folder for the copy that will
// be named fileName, and starts its writeback to disk without waiting for it. Returns EC_Normal and the
// pending copy, or the condition of the failure with nothing left behind.
OFCondition writeTemporaryCopy(DcmFileFormat &fileFormat, const QString &folder, const QString &fileName,
                               E_TransferSyntax xfer, PendingCopy &copy);

// Lets the cache of the copy at path go, once it is on disk: no one reads a batch's copies back, and a batch
// of any size then holds the memory of a few groups rather than of every copy (and evicts nothing of the
// user's).
void releaseCachedCopy(const QString &path);

// Makes the entries of folder (absolute, in the local encoding) durable: the names the copies in it took.
// Returns EC_Normal or the file system's reason.
OFCondition syncFolder(const QByteArray &folder);

// Makes folders durable, each once: the names taken in each, and the folders made in each. Past a few folders
// of one file system, one flush of that file system (syncfs) stands for theirs: it writes every folder's
// entries there, and its failure falls on each of them. Returns each folder's outcome.
QHash<QByteArray, OFCondition> syncFolders(const QSet<QByteArray> &folders);

#endif // KESTRIN_SAFEWRITE_H
