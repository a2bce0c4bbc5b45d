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
#include "engine/imaging/greyscale.h"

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

// The shape of a dataset's frames as its image pixel attributes give it; 0 for an attribute that is missing.
struct FrameShape
{
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 samples = 1;
    Uint16 bits = 0;

    static FrameShape of(DcmItem &dataset)
    {
        FrameShape shape;
        dataset.findAndGetUint16(DCM_Rows, shape.rows);
        dataset.findAndGetUint16(DCM_Columns, shape.columns);
        dataset.findAndGetUint16(DCM_SamplesPerPixel, shape.samples);
        dataset.findAndGetUint16(DCM_BitsAllocated, shape.bits);
        return shape;
    }
    qint64 frameBytes() const { return qint64(rows) * columns * qMax<Uint16>(samples, 1) * ((bits + 7) / 8); }
};

// Why the first frame can neither be in the file uncompressed nor be padded from short pixel data: it claims
// more bytes than the whole file holds. Empty when it claims no more.
QString frameBeyondSource(DcmItem &dataset, qint64 sourceSize)
{
    const qint64 frameBytes = FrameShape::of(dataset).frameBytes();
    if (frameBytes <= sourceSize)
        return QString();
    return QStringLiteral("the image claims %1 bytes a frame, more than the file holds").arg(frameBytes);
}

// What the image of a monochrome frame reads besides its pixels.
const DcmTagKey monochromeImageTags[] = {DCM_SamplesPerPixel,
                                         DCM_PhotometricInterpretation,
                                         DCM_Rows,
                                         DCM_Columns,
                                         DCM_BitsAllocated,
                                         DCM_BitsStored,
                                         DCM_HighBit,
                                         DCM_PixelRepresentation,
                                         DCM_RescaleIntercept,
                                         DCM_RescaleSlope,
                                         DCM_RescaleType,
                                         DCM_ModalityLUTSequence,
                                         DCM_VOILUTSequence,
                                         DCM_WindowCenter,
                                         DCM_WindowWidth,
                                         DCM_WindowCenterWidthExplanation,
                                         DCM_VOILUTFunction,
                                         DCM_PixelPaddingValue,
                                         DCM_PixelPaddingRangeLimit,
                                         DCM_PresentationLUTShape,
                                         DCM_SmallestImagePixelValue,
                                         DCM_LargestImagePixelValue};

// The frame of a single-frame monochrome file held uncompressed in little-endian order, when a side of it is
// longer than maxSide: a dataset of its own with every k-th row and column of it (k the smallest step that
// brings both sides within maxSide) and the attributes its image reads. The library would hold the frame as
// read and again as converted while it makes the image; this reads the file a row at a time and keeps the
// pixels the pane can show. Null for any other frame, and where the file cannot give the rows.
std::unique_ptr<DcmDataset> thinnedFrame(DcmDataset &dataset, int maxSide)
{
    const FrameShape shape = FrameShape::of(dataset);
    const Uint16 rows = shape.rows;
    const Uint16 columns = shape.columns;
    const Uint16 bits = shape.bits;
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (maxSide <= 0 || rows == 0 || columns == 0 || (rows <= maxSide && columns <= maxSide))
        return nullptr;
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    if (xfer != EXS_LittleEndianExplicit && xfer != EXS_LittleEndianImplicit)
        return nullptr;
    if (shape.samples != 1 || (bits != 8 && bits != 16) ||
        (photometric != "MONOCHROME1" && photometric != "MONOCHROME2"))
        return nullptr;
    Sint32 frames = 1;
    if (dataset.tagExists(DCM_NumberOfFrames) &&
        (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames != 1))
        return nullptr;
    DcmElement *pixelData = nullptr;
    const size_t pixelBytes = bits / 8;
    const size_t rowBytes = size_t(columns) * pixelBytes;
    if (dataset.findAndGetElement(DCM_PixelData, pixelData, OFFalse).bad() ||
        pixelData->getLength() < rowBytes * rows)
        return nullptr;

    const int step = (qMax(rows, columns) + maxSide - 1) / maxSide;
    const unsigned long keptRows = (rows + step - 1) / step;
    const unsigned long keptColumns = (columns + step - 1) / step;
    auto thinned = std::make_unique<DcmDataset>();
    for (const DcmTagKey &tag : monochromeImageTags) {
        DcmElement *element = nullptr;
        if (dataset.findAndGetElement(tag, element, OFFalse).good())
            thinned->insert(static_cast<DcmElement *>(element->clone()), OFTrue);
    }
    thinned->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(keptRows));
    thinned->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(keptColumns));
    auto *pixels = new DcmPixelData(DCM_PixelData);
    thinned->insert(pixels, OFTrue);
    Uint8 *kept = nullptr;
    if (bits == 8) {
        pixels->createUint8Array(static_cast<Uint32>(keptRows * keptColumns), kept);
    } else {
        Uint16 *words = nullptr;
        pixels->createUint16Array(static_cast<Uint32>(keptRows * keptColumns), words);
        kept = reinterpret_cast<Uint8 *>(words);
    }
    if (!kept)
        return nullptr;
    std::vector<Uint8> row(rowBytes);
    DcmFileCache cache;
    for (unsigned long y = 0; y < keptRows; ++y) {
        const Uint32 offset = static_cast<Uint32>(y * step * rowBytes);
        if (pixelData->getPartialValue(row.data(), offset, static_cast<Uint32>(rowBytes), &cache).bad())
            return nullptr;
        for (unsigned long x = 0; x < keptColumns; ++x, kept += pixelBytes)
            std::memcpy(kept, row.data() + x * step * pixelBytes, pixelBytes);
    }
    return thinned;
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
    // against that.
    const bool deflated = xfer == EXS_DeflatedLittleEndianExplicit;
    const QString frameTooLarge = deflated ? QString() : frameBeyondSource(dataset, sourceSize);
    if (!frameTooLarge.isEmpty() && !DcmXfer(xfer).isEncapsulated())
        return noImage(frameTooLarge, nullptr);
    if (const DcmElement *element = deflated ? nullptr : firstValueLongerThan(dataset, sourceSize))
        return noImage(valueBeyondFileText(*element), nullptr);

    if (std::unique_ptr<DcmDataset> thinned = thinnedFrame(dataset, maxSide)) {
        auto image =
            std::make_unique<DicomImage>(thinned.release(), EXS_LittleEndianExplicit,
                                         CIF_AcrNemaCompatibility | CIF_TakeOverExternalDataset, 0, 1);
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
    // Pixel data shorter than the image needs is refused frame by frame but shown (padded) when read as a
    // whole. That way of reading changes the dataset it reads, so it gets a copy of its own. The padded frame
    // may take no more than the file holds.
    if (!frameTooLarge.isEmpty())
        return noImage(frameTooLarge, std::move(image));
    return std::make_unique<DicomImage>(new DcmDataset(dataset), xfer,
                                        CIF_AcrNemaCompatibility | CIF_TakeOverExternalDataset, 0, 1);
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
