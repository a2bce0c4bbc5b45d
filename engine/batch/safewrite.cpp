#include "engine/batch/safewrite.h"

// Qt
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcistrmf.h"
#include "dcmtk/dcmdata/dcostrma.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcvrobow.h"
#include "dcmtk/dcmdata/dcwcache.h"

// Kestrin
#include "engine/batch/condition.h"
#include "engine/batch/outputpath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The system's reason for errno, in its own words ("No space left on device").
QString systemReason(int error)
{
    return qt_error_string(error);
}

// Takes the library's output into a file descriptor and keeps the system's reason for the first failed
// write. The library's own file stream writes its last buffered bytes when it closes the file and ignores
// a failure there, which a full disk turns into a short file reported as written.
class DescriptorConsumer : public DcmConsumer
{
public:
    explicit DescriptorConsumer(int fd) : m_fd(fd) { m_buffer.reserve(bufferSize); }

    OFBool good() const override { return m_error == 0; }
    OFCondition status() const override { return good() ? EC_Normal : kestrinError(systemReason(m_error)); }
    OFBool isFlushed() const override { return m_buffer.isEmpty(); }
    offile_off_t avail() const override { return good() ? OFnumeric_limits<offile_off_t>::max() : 0; }
    int error() const { return m_error; }
    int descriptor() const { return m_fd; }

    offile_off_t write(const void *buf, offile_off_t buflen) override
    {
        if (!good())
            return 0;
        const char *bytes = static_cast<const char *>(buf);
        if (m_buffer.size() + buflen <= bufferSize) {
            m_buffer.append(bytes, int(buflen));
            return buflen;
        }
        flush();
        writeOut(bytes, buflen); // a large value goes out directly, not through the buffer
        return good() ? buflen : 0;
    }

    void flush() override
    {
        writeOut(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
    }

    // Where the next byte given goes in the file.
    off_t position() const { return ::lseek(m_fd, 0, SEEK_CUR) + m_buffer.size(); }

    // Appends length bytes from offset of the open file source behind the bytes given so far, through the
    // buffer: the bytes before a value and the value go to the file together, in writes of up to copyBytes.
    // Returns an empty text or the reason.
    QString appendFromFile(int source, off_t offset, offile_off_t length)
    {
        if (m_buffer.capacity() < copyBytes)
            m_buffer.reserve(copyBytes);
        while (good() && length > 0) {
            if (m_buffer.size() >= copyBytes)
                flush();
            const int held = m_buffer.size();
            const int piece = int(qMin<offile_off_t>(length, copyBytes - held));
            m_buffer.resize(held + piece);
            const ssize_t got = ::pread(source, m_buffer.data() + held, size_t(piece), offset);
            m_buffer.resize(held + int(qMax<ssize_t>(got, 0)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return systemReason(errno);
            if (got == 0)
                return QStringLiteral("the source file is shorter than when it was read");
            offset += got;
            length -= got;
        }
        return good() ? QString() : systemReason(m_error);
    }

private:
    static const int bufferSize = 256 * 1024;
    // The most bytes a copied value adds to the buffer before it goes to the file: large writes give the copy
    // large pieces of the kernel's cache, which go to the disk in few pieces.
    static const int copyBytes = 1024 * 1024;

    void writeOut(const char *bytes, offile_off_t length)
    {
        while (good() && length > 0) {
            const ssize_t written = ::write(m_fd, bytes, size_t(length));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                m_error = errno;
                return;
            }
            bytes += written;
            length -= written;
        }
    }

    int m_fd = -1;
    int m_error = 0;
    QByteArray m_buffer;
};

class DescriptorStream : public DcmOutputStream
{
public:
    // The base keeps the consumer's address only; it is not used before the consumer exists.
    explicit DescriptorStream(int fd) : DcmOutputStream(&m_consumer), m_consumer(fd) {}
    ~DescriptorStream() override { finish(); }
    const DescriptorConsumer &consumer() const { return m_consumer; }
    DescriptorConsumer &consumer() { return m_consumer; }

    // Writes out what the compression filter and the consumer still hold: a finished deflate filter does
    // not pass its flush on.
    void finish()
    {
        flush();
        m_consumer.flush();
    }

private:
    DescriptorConsumer m_consumer;
};

// The longest file name the file systems in use accept, in bytes.
const int nameMax = NAME_MAX;

// fileName in the local encoding, cut to at most maxBytes bytes without splitting a character.
QByteArray encodedPrefix(const QString &fileName, int maxBytes)
{
    QByteArray name = QFile::encodeName(fileName);
    if (name.size() <= maxBytes)
        return name;
    int end = maxBytes;
    while (end > 0 && (uchar(name.at(end)) & 0xc0) == 0x80) // a continuation byte of UTF-8
        --end;
    return name.left(end);
}

// A new, empty temporary file in folder for the copy named fileName, created with the mode a new file
// gets (0666 less the umask): the copy keeps it. Its name is "." + fileName + ".kestrin-" + six random
// characters + ".part" (isUnfinishedCopyName knows it), with fileName cut so that the whole name stays within
// nameMax bytes: any name the file system takes for the copy has a temporary name. Returns the open
// descriptor, or -1 with errno set.
int createTemporary(const QByteArray &folder, const QString &fileName, QByteArray &temporaryPath)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray suffix = ".kestrin-XXXXXX.part";
    const QByteArray prefix = '.' + encodedPrefix(fileName, nameMax - 1 - suffix.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random(6, 'X');
        for (char &c : random)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        temporaryPath = folder + '/' + prefix + ".kestrin-" + random + ".part";
        const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Renames from to to unless to exists; never replaces a file. Returns 0 or -1 with errno set.
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the exclusive rename: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

// Whether the bytes at offset of a source can go to position of a copy inside the kernel without cost to the
// disk. The kernel copies page by page into the copy's cache; where the two offsets differ within a page, it
// fills that cache with single pages, and a write to disk of such a file takes as many pieces as it has
// pages: the disk's queue then holds a few files at a time instead of dozens.
bool copiesWellInKernel(offile_off_t offset, off_t position)
{
    static const long pageSize = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    return position >= 0 && offset % pageSize == position % pageSize;
}

// Copies length bytes from offset of the file at sourcePath into the copy that stream writes, behind the
// bytes given so far: inside the kernel where the two file systems allow it and the value keeps its place
// within a page, else through the stream's buffer together with the bytes before it. Returns an empty text or
// the reason.
QString copyFromSource(const QByteArray &sourcePath, offile_off_t offset, offile_off_t length,
                       DescriptorStream &stream)
{
    const int source = ::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return systemReason(errno);
    DescriptorConsumer &consumer = stream.consumer();
    QString problem;
    loff_t from = offset;
    if (copiesWellInKernel(offset, consumer.position())) {
        consumer.flush(); // the bytes before the value, in the file before it
        if (!consumer.good())
            problem = systemReason(consumer.error());
        while (problem.isEmpty() && length > 0) {
            const ssize_t copied =
                ::copy_file_range(source, &from, consumer.descriptor(), nullptr, size_t(length), 0);
            // Another file system, or one that cannot: the rest through the buffer.
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                break;
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0)
                problem = systemReason(errno);
            else if (copied == 0)
                problem = QStringLiteral("the source file is shorter than when it was read");
            else
                length -= copied;
        }
    }
    if (problem.isEmpty() && length > 0)
        problem = consumer.appendFromFile(source, from, length);
    ::close(source);
    return problem;
}

// Where the library left element's value: in a plain file (not a deflated one), from which it writes the
// bytes as read; null when the value is in memory, in a deflated file, or one the library pads as it writes
// it (an odd length, which only a damaged file has).
const DcmInputFileStreamFactory *valueSourceOf(const DcmElement &element)
{
    if (element.valueLoaded() || element.getLengthField() == DCM_UndefinedLength ||
        element.getLengthField() % 2 != 0)
        return nullptr;
    return dynamic_cast<const DcmInputFileStreamFactory *>(element.getInputStream());
}

// A value that the read left in its source file, standing in for its element (Element: a binary element, or
// a fragment of compressed Pixel Data) while a copy is written: the library writes the header, and the value
// goes from the source to the copy as it is (see copyFromSource), never held whole in memory. The bytes are
// the library's own: only a value written in the byte order and encoding it was read in is taken this way.
template <class Element> class ValueFromSource : public Element
{
public:
    ValueFromSource(const Element &original, const DcmInputFileStreamFactory &source,
                    DescriptorStream &stream)
        : Element(original.getTag(), original.getLengthField()),
          m_sourcePath(source.getFilename().getCharPointer()), m_offset(source.getOffset()), m_stream(stream)
    {
    }

    OFCondition write(DcmOutputStream &outStream, const E_TransferSyntax oxfer, const E_EncodingType,
                      DcmWriteCache *) override
    {
        Uint32 headerBytes = 0;
        OFCondition status = this->writeTagAndLength(outStream, oxfer, headerBytes);
        if (status.bad())
            return status;
        // Only a copy in the source's own syntax, never a deflated one, takes values from the source: the
        // stream writes straight into its consumer, which holds the bytes before the value.
        const QString problem = copyFromSource(m_sourcePath, m_offset, this->getLengthField(), m_stream);
        if (!problem.isEmpty())
            return kestrinError(problem);
        this->setTransferState(ERW_ready);
        return EC_Normal;
    }

private:
    QByteArray m_sourcePath;
    offile_off_t m_offset;
    DescriptorStream &m_stream;
};

bool isBinary(DcmEVR vr)
{
    return vr == EVR_OB || vr == EVR_OW || vr == EVR_OF || vr == EVR_OD || vr == EVR_OL || vr == EVR_OV ||
           vr == EVR_UN;
}

// For the time of one write, puts a ValueFromSource in the place of every binary value of the dataset's top
// level and every fragment of its compressed Pixel Data that the read left in its file, when the copy is
// written in the source's transfer syntax (so the bytes are the same), and puts the originals back
// afterwards.
class ValuesFromSource
{
public:
    ValuesFromSource(DcmDataset &dataset, E_TransferSyntax xfer, DescriptorStream &stream)
    {
        if (xfer != dataset.getOriginalXfer() || xfer == EXS_DeflatedLittleEndianExplicit)
            return;
        std::vector<DcmElement *> originals;
        DcmPixelData *pixelData = nullptr;
        // Step by step from the element before: the list holds its place, so the walk is linear.
        for (DcmObject *object = dataset.nextInContainer(nullptr); object;
             object = dataset.nextInContainer(object)) {
            auto *element = dynamic_cast<DcmElement *>(object);
            if (element && isBinary(element->getVR()) && valueSourceOf(*element))
                originals.push_back(element);
            if (object->getTag() == DCM_PixelData)
                pixelData = dynamic_cast<DcmPixelData *>(object);
        }
        for (DcmElement *original : originals) {
            DcmElement *standIn = new ValueFromSource<DcmOtherByteOtherWord>(
                *static_cast<DcmOtherByteOtherWord *>(original), *valueSourceOf(*original), stream);
            dataset.remove(original);
            dataset.insert(standIn);
            m_putBack.push_back([&dataset, original, standIn] {
                delete dataset.remove(standIn);
                dataset.insert(original);
            });
        }
        if (pixelData)
            standInForFragments(*pixelData, stream);
    }

    ~ValuesFromSource()
    {
        for (auto putBack = m_putBack.rbegin(); putBack != m_putBack.rend(); ++putBack)
            (*putBack)();
    }

    ValuesFromSource(const ValuesFromSource &) = delete;
    ValuesFromSource &operator=(const ValuesFromSource &) = delete;

private:
    void standInForFragments(DcmPixelData &pixelData, DescriptorStream &stream)
    {
        E_TransferSyntax representation = EXS_Unknown;
        const DcmRepresentationParameter *parameter = nullptr;
        pixelData.getCurrentRepresentationKey(representation, parameter);
        DcmPixelSequence *fragments = nullptr;
        if (!DcmXfer(representation).isEncapsulated() ||
            pixelData.getEncapsulatedRepresentation(representation, parameter, fragments).bad() || !fragments)
            return;
        for (unsigned long index = 0; index < fragments->card(); ++index) {
            DcmPixelItem *original = nullptr;
            if (fragments->getItem(original, index).bad() || !valueSourceOf(*original))
                continue;
            DcmPixelItem *standIn =
                new ValueFromSource<DcmPixelItem>(*original, *valueSourceOf(*original), stream);
            fragments->remove(original);
            fragments->insert(standIn, index);
            m_putBack.push_back([fragments, original, standIn, index] {
                fragments->remove(standIn);
                delete standIn;
                fragments->insert(original, index);
            });
        }
    }

    std::vector<std::function<void()>> m_putBack;
};

// Writes fileFormat into fd as the library's saveFile does into a file of its own.
OFCondition writeInto(int fd, DcmFileFormat &fileFormat, E_TransferSyntax xfer)
{
    DcmWriteCache cache;
    DescriptorStream stream(fd);
    const ValuesFromSource fromSource(*fileFormat.getDataset(), xfer, stream);
    fileFormat.transferInit();
    OFCondition status = fileFormat.write(stream, xfer, EET_UndefinedLength, &cache, EGL_recalcGL,
                                          EPD_noChange, 0, 0, 0, EWM_fileformat);
    fileFormat.transferEnd();
    stream.finish();
    // The file system's reason first: the library turns a failed write into "I/O suspension or premature end
    // of stream".
    if (stream.consumer().error() != 0)
        return kestrinError(systemReason(stream.consumer().error()));
    if (status.good() && !stream.isFlushed())
        return kestrinError(QStringLiteral("not every byte was written"));
    return status;
}

} // namespace

PendingCopy::PendingCopy(PendingCopy &&other) noexcept
{
    *this = std::move(other);
}

PendingCopy &PendingCopy::operator=(PendingCopy &&other) noexcept
{
    if (this != &other) {
        discard();
        std::swap(m_fd, other.m_fd);
        std::swap(m_size, other.m_size);
        std::swap(m_folder, other.m_folder);
        std::swap(m_temporaryPath, other.m_temporaryPath);
        std::swap(m_finalPath, other.m_finalPath);
    }
    return *this;
}

PendingCopy::~PendingCopy()
{
    // A copy that took its name is complete and stays.
    m_finalPath.clear();
    discard();
}

void PendingCopy::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporaryPath.isEmpty())
        ::unlink(m_temporaryPath.constData());
    if (!m_finalPath.isEmpty())
        ::unlink(m_finalPath.constData());
    m_temporaryPath.clear();
    m_finalPath.clear();
}

OFCondition PendingCopy::awaitWriteback()
{
    if (::sync_file_range(m_fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) ==
        0)
        return EC_Normal;
    const QString reason = systemReason(errno);
    discard();
    return kestrinError(reason);
}

OFCondition PendingCopy::syncFileSystem()
{
    if (::syncfs(m_fd) == 0)
        return EC_Normal;
    return kestrinError(systemReason(errno));
}

OFCondition PendingCopy::close()
{
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed == 0)
        return EC_Normal;
    const QString reason = systemReason(errno);
    discard();
    return kestrinError(reason);
}

OFCondition PendingCopy::flush()
{
    // On disk before it gets its name: after a crash the name holds the whole copy or does not exist. The
    // size of a new file is part of its data, so fdatasync suffices.
    if (::fdatasync(m_fd) == 0)
        return close();
    const QString reason = systemReason(errno);
    discard();
    return kestrinError(reason);
}

OFCondition PendingCopy::takeName(const QString &path)
{
    const QByteArray finalPath = QFile::encodeName(path);
    if (renameWithoutReplacing(m_temporaryPath, finalPath) != 0) {
        const QString reason = systemReason(errno);
        discard();
        return kestrinError(QStringLiteral("cannot name the written file %1: %2").arg(path, reason));
    }
    m_temporaryPath.clear();
    m_finalPath = finalPath;
    return EC_Normal;
}

OFCondition PendingCopy::takeFreeName(const QString &wanted, QString &named)
{
    for (int number = 0;; ++number) {
        named = freeNameCandidate(wanted, number);
        const QByteArray finalPath = QFile::encodeName(named);
        if (renameWithoutReplacing(m_temporaryPath, finalPath) == 0) {
            m_temporaryPath.clear();
            m_finalPath = finalPath;
            return EC_Normal;
        }
        if (errno != EEXIST) {
            const QString reason = systemReason(errno);
            discard();
            return kestrinError(QStringLiteral("cannot name the written file %1: %2").arg(named, reason));
        }
    }
}

OFCondition writeTemporaryCopy(DcmFileFormat &fileFormat, const QString &folder, const QString &fileName,
                               E_TransferSyntax xfer, PendingCopy &copy)
{
    copy.discard();
    copy.m_folder = QFile::encodeName(folder);
    copy.m_fd = createTemporary(copy.m_folder, fileName, copy.m_temporaryPath);
    if (copy.m_fd < 0) {
        copy.m_temporaryPath.clear();
        return kestrinError(
            QStringLiteral("cannot create a file in %1: %2").arg(folder, systemReason(errno)));
    }
    const OFCondition written = writeInto(copy.m_fd, fileFormat, xfer);
    if (written.bad()) {
        copy.discard();
        return written;
    }
    struct stat info = {};
    ::fstat(copy.m_fd, &info);
    copy.m_size = info.st_size;
    copy.m_device = info.st_dev;
    // The disk starts on the bytes now, while the next copies are made; flush then waits for less.
    ::sync_file_range(copy.m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return EC_Normal;
}

void releaseCachedCopy(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

OFCondition syncFolder(const QByteArray &folder)
{
    // A file system that cannot synchronise a folder says EINVAL; its entries are as durable as it makes
    // them.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL)) {
        ::close(fd);
        return EC_Normal;
    }
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    return kestrinError(QStringLiteral("the folder %1 cannot be written to disk: %2")
                            .arg(QFile::decodeName(folder), systemReason(error)));
}

QHash<QByteArray, OFCondition> syncFolders(const QSet<QByteArray> &folders)
{
    // A flush of a folder costs a commit of the file system's journal, as does a flush of the whole file
    // system once the copies' data is already on disk.
    const int MostFolderFlushes = 4;
    QHash<quint64, QList<QByteArray>> byFileSystem;
    QHash<QByteArray, OFCondition> outcomes;
    for (const QByteArray &folder : folders) {
        struct stat info = {};
        if (::stat(folder.constData(), &info) == 0)
            byFileSystem[quint64(info.st_dev)] << folder;
        else
            outcomes.insert(folder, syncFolder(folder)); // says why
    }
    for (const QList<QByteArray> &same : qAsConst(byFileSystem)) {
        if (same.size() <= MostFolderFlushes) {
            for (const QByteArray &folder : same)
                outcomes.insert(folder, syncFolder(folder));
            continue;
        }
        OFCondition synced = EC_Normal;
        const int fd = ::open(same.first().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0)
            synced = kestrinError(QStringLiteral("the folder %1 cannot be written to disk: %2")
                                      .arg(QFile::decodeName(same.first()), systemReason(errno)));
        if (fd >= 0)
            ::close(fd);
        for (const QByteArray &folder : same)
            outcomes.insert(folder, synced);
    }
    return outcomes;
}

OFCondition writeFileAtomically(DcmFileFormat &fileFormat, const QString &path, E_TransferSyntax xfer,
                                const std::function<OFCondition()> &beforeNaming)
{
    const QFileInfo target(path);
    // The temporary file lies beside the target, so the final step is a rename within one file system.
    PendingCopy copy;
    OFCondition status = writeTemporaryCopy(fileFormat, target.absolutePath(), target.fileName(), xfer, copy);
    if (status.good())
        status = copy.flush();
    if (status.good() && beforeNaming)
        status = beforeNaming();
    if (status.good())
        status = copy.takeName(target.absoluteFilePath());
    if (status.good())
        status = syncFolder(copy.folder());
    if (status.bad())
        copy.discard();
    return status;
}
