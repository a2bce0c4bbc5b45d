#include "engine/imaging/dicomrender.h"

// Qt
#include <QVector>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfcache.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/dcmimage/diregist.h" // colour images render wherever this conversion is linked in
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/imaging/compressedframe.h"
#include "engine/imaging/frameshape.h"
#include "engine/imaging/greyscale.h"
#include "engine/imaging/jpeg2000frame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

const QVector<QRgb> &greyColorTable()
{
    static const QVector<QRgb> table = [] {
        QVector<QRgb> colors(256);
        for (int i = 0; i < colors.size(); ++i)
            colors[i] = qRgb(i, i, i);
        return colors;
    }();
    return table;
}

// Why the first frame can neither be in the file uncompressed nor be padded from short pixel data: it claims
// more bytes than the whole file holds. Empty when it claims no more.
QString frameBeyondSource(DcmItem &dataset, qint64 sourceSize)
{
    const qint64 frameBytes = FrameShape::of(dataset).frameBytes();
    if (frameBytes <= sourceSize)
        return QString();
    return QStringLiteral("the image claims %1 bytes a frame, more than the file holds").arg(frameBytes);
}

// Every step-th row and column of the first frame of uncompressed pixel data, read from the file a row at a
// time (pixels of interleaved samples, of 8 or 16 bits each): a dataset of its own with the image
// attributes. Rows the pixel data does not reach are black. Null where the frame is not of that kind or the
// file cannot give its rows.
std::unique_ptr<DcmDataset> sampledFrame(DcmDataset &dataset, int step)
{
    const FrameShape shape = FrameShape::of(dataset);
    Uint16 planar = 0;
    dataset.findAndGetUint16(DCM_PlanarConfiguration, planar);
    DcmElement *pixelData = nullptr;
    if (step <= 0 || shape.rows == 0 || shape.columns == 0 || (shape.bits != 8 && shape.bits != 16) ||
        (shape.samples > 1 && planar != 0) || DcmXfer(dataset.getOriginalXfer()).isEncapsulated() ||
        dataset.findAndGetElement(DCM_PixelData, pixelData, OFFalse).bad())
        return nullptr;
    const size_t pixelBytes = size_t(qMax<Uint16>(shape.samples, 1)) * (shape.bits / 8);
    const size_t rowBytes = size_t(shape.columns) * pixelBytes;
    const unsigned long keptRows = (shape.rows + step - 1) / step;
    const unsigned long keptColumns = (shape.columns + step - 1) / step;
    const size_t available = pixelData->getLength();

    std::unique_ptr<DcmDataset> sampled = imageAttributes(dataset);
    sampled->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(keptRows));
    sampled->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(keptColumns));
    auto *pixels = new DcmPixelData(DCM_PixelData);
    sampled->insert(pixels, OFTrue);
    const Uint32 keptBytes = static_cast<Uint32>(keptRows * keptColumns * pixelBytes);
    Uint8 *kept = nullptr;
    if (shape.bits == 8) {
        pixels->createUint8Array(keptBytes, kept);
    } else {
        Uint16 *words = nullptr;
        pixels->createUint16Array(keptBytes / 2, words);
        kept = reinterpret_cast<Uint8 *>(words);
    }
    if (!kept)
        return nullptr;
    std::vector<Uint8> row(rowBytes);
    DcmFileCache cache;
    for (unsigned long y = 0; y < keptRows; ++y) {
        const size_t offset = y * step * rowBytes;
        if (offset >= available)
            break;
        // The last row the pixel data reaches may end within it; what it does not hold stays black.
        const size_t length = qMin(rowBytes, (available - offset) / pixelBytes * pixelBytes);
        std::fill(row.begin() + long(length), row.end(), Uint8(0));
        if (length > 0 &&
            pixelData->getPartialValue(row.data(), Uint32(offset), Uint32(length), &cache).bad())
            return nullptr;
        for (unsigned long x = 0; x < keptColumns; ++x, kept += pixelBytes)
            std::memcpy(kept, row.data() + x * step * pixelBytes, pixelBytes);
    }
    return sampled;
}

// The frame of a single-frame monochrome file held uncompressed in little-endian order, when a side of it is
// longer than maxSide: every k-th row and column of it (k the smallest step that brings both sides within
// maxSide). The library would hold the frame as read and again as converted while it makes the image; this
// keeps the pixels the pane can show. Null for any other frame.
std::unique_ptr<DcmDataset> thinnedFrame(DcmDataset &dataset, int maxSide)
{
    const FrameShape shape = FrameShape::of(dataset);
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (maxSide <= 0 || (shape.rows <= maxSide && shape.columns <= maxSide))
        return nullptr;
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    if (xfer != EXS_LittleEndianExplicit && xfer != EXS_LittleEndianImplicit)
        return nullptr;
    if (shape.samples != 1 || (photometric != "MONOCHROME1" && photometric != "MONOCHROME2"))
        return nullptr;
    Sint32 frames = 1;
    if (dataset.tagExists(DCM_NumberOfFrames) &&
        (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames != 1))
        return nullptr;
    DcmElement *pixelData = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, pixelData, OFFalse).bad() ||
        pixelData->getLength() < shape.frameBytes())
        return nullptr;
    return sampledFrame(dataset, (qMax(shape.rows, shape.columns) + maxSide - 1) / maxSide);
}

// Why the library gives no image of a frame.
QString undecodedText(const DicomImage &image)
{
    return QStringLiteral("its first frame cannot be decoded: %1")
        .arg(QString::fromLatin1(DicomImage::getString(image.getStatus())));
}

// The image of a dataset made here for the pane, which the image owns.
std::unique_ptr<DicomImage> ownImage(std::unique_ptr<DcmDataset> frame)
{
    return std::make_unique<DicomImage>(frame.release(), EXS_LittleEndianExplicit,
                                        CIF_AcrNemaCompatibility | CIF_TakeOverExternalDataset, 0, 1);
}

} // namespace

std::unique_ptr<DicomImage> createFirstFrameImage(DcmDataset &dataset, qint64 sourceSize,
                                                  QString *noImageReason, int maxSide)
{
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    const auto noImage = [&](const QString &reason, std::unique_ptr<DicomImage> image) {
        if (noImageReason)
            *noImageReason = reason;
        return image ? std::move(image)
                     : std::make_unique<DicomImage>(static_cast<DcmObject *>(nullptr), xfer);
    };
    if (!dataset.tagExists(DCM_PixelData))
        return noImage(QString(), nullptr);
    // The library allocates all that a value claims when it reads it, and the image reads many: a value
    // that claims more than the file holds cannot be in it, and an uncompressed frame larger than the file
    // cannot either. A deflated file inflates to more than its size; the reader has measured its values
    // against that. A compressed frame is measured against its codestream and its fragments.
    const bool deflated = xfer == EXS_DeflatedLittleEndianExplicit;
    const bool encapsulated = DcmXfer(xfer).isEncapsulated();
    const QString frameTooLarge = frameBeyondSource(dataset, sourceSize);
    if (!deflated && !encapsulated && !frameTooLarge.isEmpty())
        return noImage(frameTooLarge, nullptr);
    if (const DcmElement *element = deflated ? nullptr : firstValueLongerThan(dataset, sourceSize))
        return noImage(valueBeyondFileText(*element), nullptr);
    if (encapsulated) {
        const QString fault = compressedFrameFault(dataset, sourceSize);
        if (!fault.isEmpty())
            return noImage(fault, nullptr);
    }

    if (isJpeg2000(xfer)) {
        QString reason;
        std::unique_ptr<DcmDataset> frame = decodedJpeg2000Frame(dataset, sourceSize, maxSide, &reason);
        if (!frame)
            return noImage(reason, nullptr);
        auto image = ownImage(std::move(frame));
        const QString undecoded = image->getStatus() == EIS_Normal ? QString() : undecodedText(*image);
        return noImage(undecoded, std::move(image));
    }
    if (std::unique_ptr<DcmDataset> thinned = thinnedFrame(dataset, maxSide)) {
        auto image = ownImage(std::move(thinned));
        if (image->getStatus() == EIS_Normal)
            return image;
    }

    // Partial access decodes just the requested frame, straight from the file where the pixel data was left
    // on disk. Without it the library would load every frame and, for a compressed file, decompress the pixel
    // data in place, after which the dataset can no longer be written in its own transfer syntax.
    auto image = std::make_unique<DicomImage>(
        &dataset, xfer, CIF_AcrNemaCompatibility | CIF_UsePartialAccessToPixelData, 0, 1);
    if (image->getStatus() == EIS_Normal)
        return image;
    const QString undecoded = undecodedText(*image);
    if (encapsulated)
        return noImage(undecoded, std::move(image));
    // Pixel data shorter than the frame is refused by the library; the pane shows what there is of the
    // frame, the rest black, from a frame of its own, which may take no more than the file holds (a deflated
    // file's frame is measured here).
    if (!frameTooLarge.isEmpty())
        return noImage(frameTooLarge, std::move(image));
    if (std::unique_ptr<DcmDataset> padded = sampledFrame(dataset, 1))
        return ownImage(std::move(padded));
    return noImage(undecoded, std::move(image));
}

QString reducedImageText(const DicomImage &image, DcmItem &dataset)
{
    const FrameShape shape = FrameShape::of(dataset);
    if (image.getWidth() >= shape.columns && image.getHeight() >= shape.rows)
        return QString();
    return QStringLiteral("from %1 x %2 of its %3 x %4 pixels")
        .arg(image.getWidth())
        .arg(image.getHeight())
        .arg(shape.columns)
        .arg(shape.rows);
}

QImage renderFirstFrame(DicomImage &image)
{
    if (image.getStatus() != EIS_Normal)
        return QImage();
    const int width = static_cast<int>(image.getWidth());
    const int height = static_cast<int>(image.getHeight());
    if (width <= 0 || height <= 0)
        return QImage();

    // The library writes its output straight into the picture's pixels, so the frame is rendered once and
    // never copied: one grey level per pixel, or red, green and blue per pixel, rows packed. The picture's
    // rows are packed to match.
    const bool monochrome = image.isMonochrome();
    const int rowBytes = width * (monochrome ? 1 : 3);
    const size_t size = size_t(rowBytes) * size_t(height);
    auto *pixels = new (std::nothrow) uchar[size];
    if (!pixels)
        return QImage();
    QImage frame(
        pixels, width, height, rowBytes, monochrome ? QImage::Format_Indexed8 : QImage::Format_RGB888,
        [](void *data) { delete[] static_cast<uchar *>(data); }, pixels);
    if (monochrome)
        frame.setColorTable(greyColorTable());
    if (!image.getOutputData(pixels, size, 8, 0))
        frame.fill(0);
    // The library's output object refers to the picture's pixels; it goes before they can.
    image.deleteOutputData();
    return monochrome ? frame : frame.convertToFormat(QImage::Format_RGB32);
}

QPixmap scaledToPane(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty())
        return QPixmap();
    // The size QPixmap::scaled picks.
    const QSize target = image.size().scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (target == image.size())
        return QPixmap::fromImage(image);
    // A grey picture is scaled on its one byte a pixel, to the same pixels Qt gives after widening it to
    // RGB32: several times faster, which is what keeps a drag over a large image smooth.
    if (image.format() == QImage::Format_Indexed8 && image.colorTable() == greyColorTable())
        return QPixmap::fromImage(smoothScaledGrey(image, target.width(), target.height()));
    return QPixmap::fromImage(image).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
