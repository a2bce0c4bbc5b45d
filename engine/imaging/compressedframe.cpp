#include "engine/imaging/compressedframe.h"

// DCMTK
#include "dcmtk/dcmdata/dccodec.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfcache.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcxfer.h"

// Kestrin
#include "engine/imaging/frameshape.h"

#include <algorithm>

namespace {

// How much of a frame's start the checks read: its headers, and the tables and application data that may
// come before the frame header of a JPEG codestream.
constexpr qint64 HeadBytes = 1 << 20;

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

unsigned bigEndian16(const std::vector<Uint8> &bytes, size_t at)
{
    return (unsigned(bytes[at]) << 8) | bytes[at + 1];
}

quint32 littleEndian32(const std::vector<Uint8> &bytes, size_t at)
{
    return quint32(bytes[at]) | (quint32(bytes[at + 1]) << 8) | (quint32(bytes[at + 2]) << 16) |
           (quint32(bytes[at + 3]) << 24);
}

qint64 ceilDiv(qint64 value, qint64 divisor)
{
    return (value + divisor - 1) / divisor;
}

bool isJpegSyntax(E_TransferSyntax xfer)
{
    return (xfer >= EXS_JPEGProcess1 && xfer <= EXS_JPEGProcess14SV1) || xfer == EXS_JPEGLSLossless ||
           xfer == EXS_JPEGLSLossy;
}

// The frame header of a JPEG or JPEG-LS codestream: its marker, size and components with their sampling.
struct JpegFrameHeader
{
    unsigned marker = 0;
    qint64 width = 0;
    qint64 height = 0;
    std::vector<std::pair<int, int>> sampling; // horizontal and vertical factor of each component
};

// The first frame header among the codestream's markers; false where there is none before the first scan or
// the end of head.
bool findFrameHeader(const std::vector<Uint8> &head, JpegFrameHeader &header)
{
    if (head.size() < 2 || head[0] != 0xff || head[1] != 0xd8)
        return false;
    size_t at = 2;
    while (at + 4 <= head.size()) {
        if (head[at] != 0xff)
            return false;
        const unsigned marker = head[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // markers without a segment
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) // end of image, or a scan before any frame header
            return false;
        const size_t length = bigEndian16(head, at + 2);
        const bool frame =
            (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) ||
            marker == 0xf7;
        if (frame) {
            if (length < 8 || at + 2 + length > head.size())
                return false;
            header.marker = marker;
            header.height = bigEndian16(head, at + 5);
            header.width = bigEndian16(head, at + 7);
            const size_t components = head[at + 9];
            if (length < 8 + 3 * components)
                return false;
            for (size_t c = 0; c < components; ++c) {
                const Uint8 factors = head[at + 10 + 3 * c + 1];
                header.sampling.emplace_back(qMax(1, factors >> 4), qMax(1, factors & 0x0f));
            }
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// The fewest bytes that a frame coded with Huffman tables takes: every code is at least one bit, a block of
// a sequential DCT frame has at least two of them (its DC difference and the end of its block), and a sample
// of a lossless frame one. Other coding processes (progressive, arithmetic, JPEG-LS runs) can take less
// and get 0.
qint64 leastHuffmanBytes(const JpegFrameHeader &header)
{
    const bool dct = header.marker == 0xc0 || header.marker == 0xc1;
    const bool lossless = header.marker == 0xc3;
    if (!dct && !lossless)
        return 0;
    int hmax = 1;
    int vmax = 1;
    for (const auto &factors : header.sampling) {
        hmax = qMax(hmax, factors.first);
        vmax = qMax(vmax, factors.second);
    }
    qint64 bits = 0;
    for (const auto &factors : header.sampling) {
        const qint64 width = ceilDiv(header.width * factors.first, hmax);
        const qint64 height = ceilDiv(header.height * factors.second, vmax);
        bits += dct ? 2 * ceilDiv(width, 8) * ceilDiv(height, 8) : width * height;
    }
    return ceilDiv(bits, 8);
}

QString jpegFault(const std::vector<Uint8> &head, qint64 frameLength, const FrameShape &shape)
{
    JpegFrameHeader header;
    if (!findFrameHeader(head, header))
        return QStringLiteral("its JPEG codestream has no frame header");
    if (header.width != shape.columns || header.height != shape.rows)
        return QStringLiteral("its JPEG codestream is %1 x %2 pixels, Columns and Rows say %3 x %4")
            .arg(header.width)
            .arg(header.height)
            .arg(shape.columns)
            .arg(shape.rows);
    if (header.sampling.size() != shape.samples)
        return QStringLiteral("its JPEG codestream has %1 components, Samples per Pixel says %2")
            .arg(header.sampling.size())
            .arg(shape.samples);
    const qint64 least = leastHuffmanBytes(header);
    if (frameLength < least)
        return QStringLiteral(
                   "its JPEG codestream of %1 x %2 pixels needs at least %3 bytes, the frame holds %4")
            .arg(header.width)
            .arg(header.height)
            .arg(least)
            .arg(frameLength);
    return QString();
}

// An RLE frame: a header of 16 numbers (the count of segments and where each starts), then one segment for
// each byte of each sample, each segment decoding to one byte a pixel. A run of up to 128 equal bytes takes
// two bytes, so a segment takes at least two bytes for every 128 pixels.
QString rleFault(const std::vector<Uint8> &head, qint64 frameLength, const FrameShape &shape)
{
    if (head.size() < 64)
        return QStringLiteral("its RLE frame of %1 bytes is shorter than its header").arg(frameLength);
    const quint32 count = littleEndian32(head, 0);
    const qint64 expected = qint64(qMax<Uint16>(shape.samples, 1)) * ceilDiv(shape.bits, 8);
    if (count != expected)
        return QStringLiteral(
                   "its RLE header has %1 segments, Samples per Pixel %2 and Bits Allocated %3 need %4")
            .arg(count)
            .arg(shape.samples)
            .arg(shape.bits)
            .arg(expected);
    const qint64 least = 2 * ceilDiv(shape.pixels(), 128);
    for (quint32 i = 0; i < count; ++i) {
        const qint64 start = littleEndian32(head, 4 + 4 * i);
        const qint64 end = i + 1 < count ? qint64(littleEndian32(head, 8 + 4 * i)) : frameLength;
        if (start < 64 || start > frameLength || end < start)
            return QStringLiteral(
                       "RLE segment %1 starts at byte %2, outside its place in the frame of %3 bytes")
                .arg(i + 1)
                .arg(start)
                .arg(frameLength);
        if (end - start < least)
            return QStringLiteral("RLE segment %1 holds %2 bytes, %3 x %4 pixels need at least %5")
                .arg(i + 1)
                .arg(end - start)
                .arg(shape.columns)
                .arg(shape.rows)
                .arg(least);
    }
    return QString();
}

} // namespace

bool isJpeg2000(E_TransferSyntax xfer)
{
    return xfer == EXS_JPEG2000LosslessOnly || xfer == EXS_JPEG2000 ||
           xfer == EXS_JPEG2000MulticomponentLosslessOnly || xfer == EXS_JPEG2000Multicomponent;
}

bool firstFrameBytes(DcmDataset &dataset, qint64 sourceSize, qint64 limit, std::vector<Uint8> &bytes,
                     QString *reason, qint64 *frameLength)
{
    bytes.clear();
    DcmElement *element = nullptr;
    auto *pixelData = dataset.findAndGetElement(DCM_PixelData, element, OFFalse).good()
                          ? dynamic_cast<DcmPixelData *>(element)
                          : nullptr;
    DcmPixelSequence *sequence = nullptr;
    const OFCondition status =
        pixelData ? pixelData->getEncapsulatedRepresentation(dataset.getOriginalXfer(), nullptr, sequence)
                  : EC_TagNotFound;
    if (status.bad() || !sequence)
        return fail(reason,
                    QStringLiteral("its compressed pixel data cannot be read: %1").arg(status.text()));
    const unsigned long count = sequence->card();
    for (unsigned long i = 0; i < count; ++i) {
        DcmPixelItem *item = nullptr;
        if (sequence->getItem(item, i).bad() || !item)
            return fail(reason, QStringLiteral("fragment %1 of its pixel data cannot be read").arg(i));
        if (qint64(item->getLengthField()) > sourceSize)
            return fail(reason, QStringLiteral("fragment %1 of its pixel data claims %2 bytes, more than the "
                                               "file holds")
                                    .arg(i)
                                    .arg(item->getLengthField()));
    }
    if (count < 2)
        return fail(reason, QStringLiteral("its compressed pixel data holds no frame"));

    // Fragment 0 is the offset table. With more than one frame, the first frame ends where the second starts.
    Uint32 first = 1;
    Uint32 end = Uint32(count);
    Sint32 frames = 1;
    dataset.findAndGetSint32(DCM_NumberOfFrames, frames);
    if (frames > 1) {
        Uint32 second = 0;
        if (DcmCodec::determineStartFragment(0, frames, sequence, first).bad() || first == 0 ||
            first >= count)
            return fail(reason, QStringLiteral("the fragments of its first frame cannot be found"));
        if (DcmCodec::determineStartFragment(1, frames, sequence, second).good() && second > first &&
            second <= end)
            end = second;
    }
    qint64 length = 0;
    DcmFileCache cache;
    for (Uint32 i = first; i < end; ++i) {
        DcmPixelItem *item = nullptr;
        sequence->getItem(item, i);
        const qint64 size = item->getLength();
        length += size;
        const qint64 take = qMin(size, limit - qint64(bytes.size()));
        if (take <= 0)
            continue;
        const size_t at = bytes.size();
        bytes.resize(at + size_t(take));
        const OFCondition read = item->getPartialValue(bytes.data() + at, 0, Uint32(take), &cache);
        if (read.bad())
            return fail(
                reason,
                QStringLiteral("fragment %1 of its pixel data cannot be read: %2").arg(i).arg(read.text()));
    }
    if (frameLength)
        *frameLength = length;
    return true;
}

QString compressedFrameFault(DcmDataset &dataset, qint64 sourceSize)
{
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    if (!isJpeg2000(xfer) && !DcmCodecList::canChangeCoding(xfer, EXS_LittleEndianExplicit))
        return QStringLiteral("its transfer syntax, %1, cannot be shown here")
            .arg(QString::fromLatin1(DcmXfer(xfer).getXferName()));
    std::vector<Uint8> head;
    QString reason;
    qint64 frameLength = 0;
    if (!firstFrameBytes(dataset, sourceSize, HeadBytes, head, &reason, &frameLength))
        return reason;
    const FrameShape shape = FrameShape::of(dataset);
    if (isJpegSyntax(xfer))
        return jpegFault(head, frameLength, shape);
    if (xfer == EXS_RLELossless)
        return rleFault(head, frameLength, shape);
    return QString();
}
