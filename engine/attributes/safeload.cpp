#include "engine/attributes/safeload.h"

// DCMTK
#include "dcmtk/dcmdata/dcistrmf.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcstack.h"
#include "dcmtk/dcmdata/dcvr.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/ofstd/ofstd.h"

#include <cerrno>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>

namespace {

// The reader's stack. Only the part that a read reaches is ever touched. The library's reader takes about
// 1.5 KB of it per level (several times that under AddressSanitizer), so a file at MaxNestingDepth is read
// whole, and a deeper one is stopped some 40,000 levels down in a release build.
const size_t ReaderStackBytes = size_t(64) << 20;
// Left free below the point where the read is stopped, for the frames of the stream's own reading (the
// inflating of a compressed one among them) and of the unwinding after it.
const size_t ReaderStackReserve = size_t(4) << 20;
// Above the reader's stack on a thread that reads for itself, for the frames between the thread's start and
// the point it declared itself a reader.
const size_t ReaderThreadMargin = size_t(1) << 20;

// Where the stack of the calling thread starts when it reads for itself (readOnThisThread), else null.
thread_local const char *t_readerStackTop = nullptr;

// Makes streams that read one value of a deflated file where it was left: the file from where its deflated
// part starts, inflated up to the value.
class InflatingStreamFactory : public DcmInputStreamFactory
{
public:
    InflatingStreamFactory(const OFFilename &path, offile_off_t deflatedStart, offile_off_t inflatedOffset)
        : m_path(path), m_deflatedStart(deflatedStart), m_inflatedOffset(inflatedOffset)
    {
    }

    DcmInputStream *create() const override
    {
        auto *stream = new DcmInputFileStream(m_path, m_deflatedStart);
        if (stream->installCompressionFilter(ESC_zlib).good())
            stream->skip(m_inflatedOffset);
        return stream;
    }
    DcmInputStreamFactory *clone() const override { return new InflatingStreamFactory(*this); }
    DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

private:
    OFFilename m_path;
    offile_off_t m_deflatedStart;
    offile_off_t m_inflatedOffset;
};

// The stream the reader reads a file through.
//
// It runs dry when the stack of the thread reading from it runs low: the library's reader descends one
// level of its own stack per level of nesting, and leaves a sequence it cannot finish with an error instead.
//
// And it leaves the long values of a deflated file in the file, as the library does for any other file: the
// library reads a value it cannot come back to at once, into room for all that the value claims, however
// little of it the file holds.
class GuardedFileStream : public DcmInputFileStream
{
public:
    GuardedFileStream(const OFFilename &path, const char *stackFloor)
        : DcmInputFileStream(path), m_path(path), m_stackFloor(stackFloor)
    {
    }

    bool stoppedTooDeep() const { return m_tooDeep; }
    bool inflating() const { return m_inflating; }

    OFBool good() const override { return !m_tooDeep && DcmInputFileStream::good(); }
    OFCondition status() const override
    {
        return m_tooDeep ? EC_StreamNotifyClient : DcmInputFileStream::status();
    }
    OFBool eos() override { return tooDeep() || DcmInputFileStream::eos(); }
    offile_off_t avail() override { return tooDeep() ? 0 : DcmInputFileStream::avail(); }
    offile_off_t read(void *buffer, offile_off_t length) override
    {
        return tooDeep() ? 0 : DcmInputFileStream::read(buffer, length);
    }
    offile_off_t skip(offile_off_t length) override
    {
        return tooDeep() ? 0 : DcmInputFileStream::skip(length);
    }

    OFCondition installCompressionFilter(E_StreamCompression filterType) override
    {
        const offile_off_t start = tell();
        const OFCondition status = DcmInputFileStream::installCompressionFilter(filterType);
        if (status.good() && filterType == ESC_zlib) {
            m_inflating = true;
            m_deflatedStart = start;
        }
        return status;
    }
    // Asked for at the start of a value that is left in the file.
    DcmInputStreamFactory *newFactory() const override
    {
        if (!m_inflating)
            return DcmInputFileStream::newFactory();
        return new InflatingStreamFactory(m_path, m_deflatedStart, tell() - m_deflatedStart);
    }

private:
    // The stack grows down; a frame address is on the real stack even where a sanitizer moves locals.
    bool tooDeep()
    {
        if (static_cast<const char *>(__builtin_frame_address(0)) < m_stackFloor)
            m_tooDeep = true;
        return m_tooDeep;
    }

    OFFilename m_path;
    const char *m_stackFloor;
    bool m_tooDeep = false;
    bool m_inflating = false;
    offile_off_t m_deflatedStart = 0;
};

QString tooDeepText()
{
    return QStringLiteral("its sequences are nested deeper than %1 levels").arg(MaxNestingDepth);
}

// Why a file that was read is not opened; empty when it is opened.
QString refusalAfterRead(DcmFileFormat &fileFormat, const GuardedFileStream &stream,
                         const OFCondition &status)
{
    if (stream.stoppedTooDeep() ||
        (fileFormat.getDataset() && nestingDepth(*fileFormat.getDataset()) > MaxNestingDepth))
        return tooDeepText();
    // A file that ends early may leave the library holding room for all that its last value claims, the
    // bytes the file could not fill included; and a deflated value left in the file may be longer than the
    // file, yet not longer than all the stream inflated to. A value that claims more than the stream held is
    // not in the file: touching it would cost all it claims.
    if (status.bad())
        if (const DcmElement *element = firstValueLongerThan(
                fileFormat, qint64(stream.tell()), stream.inflating() ? ValueState::Any : ValueState::Loaded))
            return valueBeyondFileText(*element);
    return QString();
}

// Runs work on a new thread with a stack of stackBytes and waits for it. Returns 0, or the system's error
// number when no such thread can start (too many threads, no room for the stack), and work did not run.
int runWithStack(size_t stackBytes, const std::function<void()> &work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (error == 0)
        error = pthread_create(
            &thread, &attributes,
            [](void *function) -> void * {
                (*static_cast<const std::function<void()> *>(function))();
                return nullptr;
            },
            const_cast<std::function<void()> *>(&work));
    pthread_attr_destroy(&attributes);
    if (error == 0)
        pthread_join(thread, nullptr);
    return error;
}

// Why path is not read at all: it names a FIFO (whose opening would wait for a writer), a socket or a
// device, or a symbolic link that leads nowhere or into a loop. Empty when it names a regular file, a folder
// or nothing at all (the library's read then says why it fails).
QString notAFileText(const OFFilename &path)
{
    struct stat status;
    if (::stat(path.getCharPointer(), &status) == 0)
        return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ? QString()
                                                                  : QStringLiteral("not a regular file");
    const int error = errno;
    if (::lstat(path.getCharPointer(), &status) == 0 && S_ISLNK(status.st_mode))
        return QStringLiteral("a symbolic link that cannot be followed: %1").arg(qt_error_string(error));
    return QString();
}

} // namespace

int nestingDepth(DcmItem &item)
{
    // nextObject keeps the path to the current object on the stack, item first: a sequence at depth d has
    // 2 d objects there.
    int depth = 0;
    DcmStack stack;
    while (item.nextObject(stack, OFTrue).good())
        if (stack.top()->ident() == EVR_SQ)
            depth = qMax(depth, int(stack.card() / 2));
    return depth;
}

DcmElement *firstValueLongerThan(DcmObject &root, qint64 bytes, ValueState state)
{
    DcmStack stack;
    while (root.nextObject(stack, OFTrue).good()) {
        auto *element = dynamic_cast<DcmElement *>(stack.top());
        if (!element || !element->isLeaf() || element->getLengthField() == DCM_UndefinedLength ||
            qint64(element->getLengthField()) <= bytes)
            continue;
        if (state == ValueState::Any || (state == ValueState::Loaded) == bool(element->valueLoaded()))
            return element;
    }
    return nullptr;
}

// The length of all that was read below root, encoded again with explicit lengths in the given syntax,
// counted from the attributes' headers alone: a value the library left in the file counts by its stored
// length and is never loaded. The library's own count loads every such value to measure it, and a damaged
// file may claim gigabytes for one.
quint64 explicitLengthAsRead(DcmItem &root, E_TransferSyntax syntax)
{
    const bool implicitVr = DcmXfer(syntax).isImplicitVR();
    quint64 length = 0;
    DcmStack stack;
    while (root.nextObject(stack, OFTrue).good()) {
        DcmObject *object = stack.top();
        const DcmEVR vr = object->ident();
        if (vr == EVR_item || vr == EVR_dirRecord || vr == EVR_pixelItem)
            length += 8;
        else
            length += (!implicitVr && DcmVR(vr).usesExtendedLengthEncoding()) ? 12 : 8;
        if (object->isLeaf() && object->getLengthField() != DCM_UndefinedLength)
            length += object->getLengthField();
    }
    return length;
}

QString readProblemText(DcmFileFormat &fileFormat, const OFCondition &status, qint64 fileSize)
{
    if (status.good())
        return QString();
    DcmMetaInfo *meta = fileFormat.getMetaInfo();
    DcmDataset *dataset = fileFormat.getDataset();
    const unsigned long count = dataset ? dataset->card() : 0;
    // Without "DICM" the library reads any bytes as attributes: a text file gives one of a tag no dictionary
    // knows, claiming a length of its letters.
    if ((!meta || meta->card() == 0) &&
        (count == 0 || DcmTag(dataset->getElement(0)->getTag()).getTagName() ==
                           OFString(DcmTag_ERROR_TagName)))
        return QStringLiteral("not a DICOM file");
    // The reader stops with one of these where the bytes run out.
    if ((status != EC_StreamNotifyClient && status != EC_InvalidStream) || count == 0)
        return QString::fromUtf8(status.text());
    // The library keeps an attribute once its header is read, even where its value runs past the end. All that
    // was read, encoded again with explicit lengths, is then longer than the file; a sequence of undefined
    // length that was read last was not closed.
    DcmElement *last = dataset->getElement(count - 1);
    const E_TransferSyntax syntax = dataset->getOriginalXfer();
    const bool hasMeta = meta && meta->card() > 0;
    const quint64 preambleAndMeta =
        hasMeta ? DCM_PreambleLen + DCM_MagicLen + explicitLengthAsRead(*meta, EXS_LittleEndianExplicit) : 0;
    const quint64 asRead = preambleAndMeta + explicitLengthAsRead(*dataset, syntax);
    const bool inside = asRead > quint64(fileSize) ||
                        (!last->isLeaf() && last->getLengthField() == DCM_UndefinedLength);
    return QStringLiteral("the file ends %1 %2")
        .arg(inside ? QStringLiteral("inside") : QStringLiteral("after"),
             QString::fromLatin1(last->getTag().toString().c_str()));
}

QString valueBeyondFileText(const DcmElement &element)
{
    return QStringLiteral("the value of %1 claims %2 bytes, more than the file holds")
        .arg(QString::fromLatin1(element.getTag().toString().c_str()))
        .arg(element.getLengthField());
}

unsigned readerThreadStackBytes()
{
    return unsigned(ReaderStackBytes + ReaderThreadMargin);
}

void readOnThisThread()
{
    if (!t_readerStackTop)
        t_readerStackTop = static_cast<const char *>(__builtin_frame_address(0));
}

LoadedFile loadFileSafely(const OFFilename &path)
{
    LoadedFile loaded;
    loaded.refusal = notAFileText(path);
    if (loaded.refused())
        return loaded;
    const auto read = [&loaded, &path](const char *stackTop) {
        auto fileFormat = std::make_unique<DcmFileFormat>();
        GuardedFileStream stream(path, stackTop - (ReaderStackBytes - ReaderStackReserve));
        loaded.status = stream.status();
        const bool opened = loaded.status.good();
        if (opened) {
            fileFormat->transferInit();
            loaded.status = fileFormat->read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
            fileFormat->transferEnd();
        }
        loaded.refusal = refusalAfterRead(*fileFormat, stream, loaded.status);
        if (!loaded.refused() && loaded.status.bad())
            loaded.readProblem =
                opened && !stream.inflating()
                    ? readProblemText(*fileFormat, loaded.status, qint64(OFStandard::getFileSize(path)))
                    : QString::fromUtf8(loaded.status.text());
        // Dropping a deep file walks its nesting as well, so that too happens here.
        if (!loaded.refused())
            loaded.fileFormat = std::move(fileFormat);
    };
    if (t_readerStackTop) {
        read(t_readerStackTop);
    } else if (const int error = runWithStack(ReaderStackBytes, [&read] {
                   read(static_cast<const char *>(__builtin_frame_address(0)));
               })) {
        loaded.refusal = QStringLiteral("cannot start a reader: %1").arg(qt_error_string(error));
    }
    return loaded;
}
