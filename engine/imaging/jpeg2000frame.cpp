#include "engine/imaging/jpeg2000frame.h"

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcpixel.h"

// OpenJPEG
#include <openjpeg.h>

// Kestrin
#include "engine/imaging/compressedframe.h"
#include "engine/imaging/frameshape.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

// OpenJPEG reads the codestream from memory through these.
struct MemoryStream
{
    const Uint8 *data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

OPJ_SIZE_T readBytes(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *stream = static_cast<MemoryStream *>(user);
    if (stream->position >= stream->size)
        return OPJ_SIZE_T(-1);
    const size_t n = qMin(size_t(count), stream->size - stream->position);
    std::memcpy(buffer, stream->data + stream->position, n);
    stream->position += n;
    return n;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void *user)
{
    auto *stream = static_cast<MemoryStream *>(user);
    const OPJ_OFF_T room = OPJ_OFF_T(stream->size - stream->position);
    const OPJ_OFF_T n = qBound(-OPJ_OFF_T(stream->position), count, room);
    stream->position = size_t(OPJ_OFF_T(stream->position) + n);
    return n;
}

OPJ_BOOL seekBytes(OPJ_OFF_T to, void *user)
{
    auto *stream = static_cast<MemoryStream *>(user);
    if (to < 0 || OPJ_UINT64(to) > stream->size)
        return OPJ_FALSE;
    stream->position = size_t(to);
    return OPJ_TRUE;
}

// The codec, its stream and the image, released together; the last error OpenJPEG reported.
struct Decoder
{
    MemoryStream memory;
    opj_codec_t *codec = nullptr;
    opj_stream_t *stream = nullptr;
    opj_image_t *image = nullptr;
    QString lastError;

    explicit Decoder(const std::vector<Uint8> &bytes)
    {
        memory.data = bytes.data();
        memory.size = bytes.size();
        // A JP2 file starts with its signature box; a bare codestream with its SOC and SIZ markers.
        const bool jp2 = bytes.size() >= 12 && bytes[4] == 'j' && bytes[5] == 'P';
        codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        opj_set_error_handler(
            codec,
            [](const char *message, void *user) {
                static_cast<Decoder *>(user)->lastError = QString::fromLatin1(message).trimmed();
            },
            this);
        opj_set_warning_handler(
            codec, [](const char *, void *) {}, nullptr);
        opj_set_info_handler(
            codec, [](const char *, void *) {}, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_setup_decoder(codec, &parameters);
        stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        opj_stream_set_user_data(stream, &memory, nullptr);
        opj_stream_set_user_data_length(stream, memory.size);
        opj_stream_set_read_function(stream, readBytes);
        opj_stream_set_skip_function(stream, skipBytes);
        opj_stream_set_seek_function(stream, seekBytes);
    }
    ~Decoder()
    {
        if (image)
            opj_image_destroy(image);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    QString error(const QString &what) const
    {
        return lastError.isEmpty() ? what : what + QStringLiteral(": ") + lastError;
    }
};

std::unique_ptr<DcmDataset> none(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return nullptr;
}

// OpenJPEG sets up every code-block of a tile at its full resolution before it decodes any of it, whatever
// the resolution asked for: some hundred bytes and some microseconds each. A tile of more code-blocks than
// this is not decoded: 2^17 is a tile of 23170 x 23170 pixels in blocks of 64 x 64, about 50 MiB.
constexpr qint64 MaxCodeBlocksPerTile = qint64(1) << 17;

// The code-blocks of a tile of the codestream at its full resolution, by its default coding style.
qint64 codeBlocksPerTile(opj_codec_t *codec, qint64 width, qint64 height)
{
    opj_codestream_info_v2_t *info = opj_get_cstr_info(codec);
    if (!info)
        return 0;
    const qint64 tileWidth = qMin<qint64>(info->tdx, width);
    const qint64 tileHeight = qMin<qint64>(info->tdy, height);
    qint64 blocks = 0;
    for (OPJ_UINT32 c = 0; info->m_default_tile_info.tccp_info && c < info->nbcomps; ++c) {
        const opj_tccp_info_t &coding = info->m_default_tile_info.tccp_info[c];
        const qint64 blockWidth = qint64(1) << qMin<OPJ_UINT32>(coding.cblkw, 15);
        const qint64 blockHeight = qint64(1) << qMin<OPJ_UINT32>(coding.cblkh, 15);
        blocks += (tileWidth + blockWidth - 1) / blockWidth * ((tileHeight + blockHeight - 1) / blockHeight);
    }
    opj_destroy_cstr_info(&info);
    return blocks;
}

// The smallest number of halvings of width and height that brings both within maxSide and the samples
// within maxSide * maxSide / 2. OpenJPEG holds every sample in 32 bits while it decodes, so a frame of
// maxSide a side would take twice the memory of the same frame uncompressed before the library makes its
// own copies; the samples' limit keeps a JPEG 2000 frame within about what an uncompressed one takes.
OPJ_UINT32 reductionFor(qint64 width, qint64 height, qint64 samples, int maxSide)
{
    const auto halved = [](qint64 side, OPJ_UINT32 times) {
        return (side + (qint64(1) << times) - 1) >> times;
    };
    const qint64 maxSamples = qint64(maxSide) * maxSide / 2;
    OPJ_UINT32 reduce = 0;
    while (maxSide > 0 && reduce < 32 &&
           (halved(width, reduce) > maxSide || halved(height, reduce) > maxSide ||
            halved(width, reduce) * halved(height, reduce) * samples > maxSamples))
        ++reduce;
    return reduce;
}

// The decoded components, interleaved, as the pixel data of frame; one sample of the image's bits each
// (two's complement where signed). Each component's decoded data is released once copied.
template <typename Sample> void interleave(opj_image_t &image, Sample *out)
{
    const size_t pixels = size_t(image.comps[0].w) * image.comps[0].h;
    const OPJ_UINT32 samples = image.numcomps;
    for (OPJ_UINT32 c = 0; c < samples; ++c) {
        OPJ_INT32 *data = image.comps[c].data;
        for (size_t i = 0; i < pixels; ++i)
            out[i * samples + c] = static_cast<Sample>(data[i]);
        opj_image_data_free(data);
        image.comps[c].data = nullptr;
    }
}

} // namespace

std::unique_ptr<DcmDataset> decodedJpeg2000Frame(DcmDataset &dataset, qint64 sourceSize, int maxSide,
                                                 QString *reason)
{
    std::vector<Uint8> bytes;
    if (!firstFrameBytes(dataset, sourceSize, std::numeric_limits<qint64>::max(), bytes, reason))
        return nullptr;
    const FrameShape shape = FrameShape::of(dataset);
    if (shape.bits != 8 && shape.bits != 16)
        return none(
            reason,
            QStringLiteral("its JPEG 2000 frame of %1 bits allocated cannot be shown here").arg(shape.bits));

    Decoder decoder(bytes);
    if (!opj_read_header(decoder.stream, decoder.codec, &decoder.image) || !decoder.image)
        return none(reason, decoder.error(QStringLiteral("its JPEG 2000 codestream cannot be read")));
    const opj_image_t &header = *decoder.image;
    const qint64 width = qint64(header.x1) - header.x0;
    const qint64 height = qint64(header.y1) - header.y0;
    if (width != shape.columns || height != shape.rows)
        return none(reason, QStringLiteral("its JPEG 2000 codestream is %1 x %2 pixels, Columns and Rows say "
                                           "%3 x %4")
                                .arg(width)
                                .arg(height)
                                .arg(shape.columns)
                                .arg(shape.rows));
    if (header.numcomps != shape.samples)
        return none(reason,
                    QStringLiteral("its JPEG 2000 codestream has %1 components, Samples per Pixel says %2")
                        .arg(header.numcomps)
                        .arg(shape.samples));
    for (OPJ_UINT32 c = 0; c < header.numcomps; ++c) {
        if (header.comps[c].dx != 1 || header.comps[c].dy != 1 || header.comps[c].prec > shape.bits)
            return none(reason,
                        QStringLiteral("component %1 of its JPEG 2000 codestream is subsampled or has "
                                       "more bits than Bits Allocated")
                            .arg(c + 1));
    }
    const qint64 blocks = codeBlocksPerTile(decoder.codec, width, height);
    if (blocks > MaxCodeBlocksPerTile)
        return none(reason,
                    QStringLiteral("its JPEG 2000 frame of %1 x %2 pixels has %3 code-blocks a tile, more "
                                   "than the %4 that can be shown")
                        .arg(width)
                        .arg(height)
                        .arg(blocks)
                        .arg(MaxCodeBlocksPerTile));
    const OPJ_UINT32 reduce = reductionFor(width, height, header.numcomps, maxSide);
    if (reduce > 0 && !opj_set_decoded_resolution_factor(decoder.codec, reduce))
        return none(reason,
                    QStringLiteral("its JPEG 2000 frame of %1 x %2 pixels has fewer than the %3 lower "
                                   "resolutions it needs to be shown")
                        .arg(width)
                        .arg(height)
                        .arg(reduce));
    if (!opj_decode(decoder.codec, decoder.stream, decoder.image) ||
        !opj_end_decompress(decoder.codec, decoder.stream))
        return none(reason, decoder.error(QStringLiteral("its JPEG 2000 codestream cannot be decoded")));

    opj_image_t &image = *decoder.image;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        if (!image.comps[c].data || image.comps[c].w != image.comps[0].w ||
            image.comps[c].h != image.comps[0].h)
            return none(reason,
                        QStringLiteral("its JPEG 2000 codestream decodes to components of unequal sizes"));
    }
    std::unique_ptr<DcmDataset> frame = imageAttributes(dataset);
    frame->putAndInsertUint16(DCM_Rows, Uint16(image.comps[0].h));
    frame->putAndInsertUint16(DCM_Columns, Uint16(image.comps[0].w));
    if (image.numcomps > 1) {
        frame->putAndInsertUint16(DCM_PlanarConfiguration, 0);
        OFString photometric;
        frame->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        if (photometric == "YBR_ICT" || photometric == "YBR_RCT")
            frame->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
    }
    auto *pixels = new DcmPixelData(DCM_PixelData);
    frame->insert(pixels, OFTrue);
    const Uint32 count = Uint32(size_t(image.comps[0].w) * image.comps[0].h * image.numcomps);
    if (shape.bits == 8) {
        Uint8 *out = nullptr;
        if (pixels->createUint8Array(count, out).bad() || !out)
            return none(reason, QStringLiteral("its decoded JPEG 2000 frame does not fit in memory"));
        interleave(image, out);
    } else {
        Uint16 *out = nullptr;
        if (pixels->createUint16Array(count, out).bad() || !out)
            return none(reason, QStringLiteral("its decoded JPEG 2000 frame does not fit in memory"));
        interleave(image, out);
    }
    return frame;
}
