#include "imaging/dicomrender.h"

// Qt
#include <QVector>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmimage/diregist.h" // colour images render wherever this conversion is linked in
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "imaging/greyscale.h"

#include <climits>
#include <cstdlib>
#include <cstring>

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

} // namespace

int leadingInteger(const char *text)
{
    if (!text)
        return 0;
    // strtol reads the same leading integer as atoi but, unlike atoi, reports a value out of range instead of
    // leaving it undefined.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

VoiWindow firstWindow(DcmItem &dataset)
{
    const char *center = nullptr;
    const char *width = nullptr;
    dataset.findAndGetString(DCM_WindowCenter, center, OFFalse);
    dataset.findAndGetString(DCM_WindowWidth, width, OFFalse);
    return {leadingInteger(center), leadingInteger(width)};
}

std::unique_ptr<DicomImage> createFirstFrameImage(DcmDataset &dataset)
{
    // Partial access decodes just the requested frame, straight from the file where the pixel data was left
    // on disk. Without it the library would load every frame and, for a compressed file, decompress the pixel
    // data in place, after which the dataset can no longer be written in its own transfer syntax.
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    auto image = std::make_unique<DicomImage>(
        &dataset, xfer, CIF_AcrNemaCompatibility | CIF_UsePartialAccessToPixelData, 0, 1);
    // Without pixel data there is nothing that a second way of reading could show.
    if (image->getStatus() == EIS_Normal || !dataset.tagExists(DCM_PixelData))
        return image;
    // Pixel data shorter than the image needs is refused frame by frame but shown (padded) when read as a
    // whole. That way of reading changes the dataset it reads, so it gets a copy of its own.
    return std::make_unique<DicomImage>(new DcmDataset(dataset), xfer,
                                        CIF_AcrNemaCompatibility | CIF_TakeOverExternalDataset, 0, 1);
}

QImage renderFirstFrame(DicomImage &image)
{
    if (image.getStatus() != EIS_Normal)
        return QImage();
    const int width = static_cast<int>(image.getWidth());
    const int height = static_cast<int>(image.getHeight());
    if (width <= 0 || height <= 0)
        return QImage();

    // The library's 24-bit output is blue, green, red per pixel, which is Qt's BGR888; 8-bit output is one
    // grey level per pixel. Either way its rows are packed while Qt's are aligned to four bytes, so the copy
    // goes row by row.
    const bool monochrome = image.isMonochrome();
    const int bits = monochrome ? 8 : 24;
    QImage frame(width, height, monochrome ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (frame.isNull())
        return QImage();
    if (monochrome)
        frame.setColorTable(greyColorTable());

    void *output = nullptr;
    const unsigned long outputSize = image.createWindowsDIB(output, 0, 0, bits, 0, 0);
    // The library allocates its output with new[].
    const std::unique_ptr<Uint8[]> buffer(static_cast<Uint8 *>(output));
    const size_t rowBytes = size_t(width) * (bits / 8);
    if (buffer && outputSize >= rowBytes * size_t(height)) {
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.scanLine(y), buffer.get() + rowBytes * size_t(y), rowBytes);
    } else {
        frame.fill(0);
    }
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
