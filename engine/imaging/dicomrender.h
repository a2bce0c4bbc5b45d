#ifndef KESTRIN_DICOMRENDER_H
#define KESTRIN_DICOMRENDER_H

// Qt
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

class DcmDataset;
class DcmItem;
class DicomImage;

// The image of the dataset's first frame. Only that frame is decoded, the other frames are never read, and
// the dataset keeps its pixel data in the representation it was read in, so a compressed file can still be
// written in its own transfer syntax afterwards; no pixel data is ever copied from it. The image refers to
// the dataset, which must outlive it. Check getStatus() before use: a dataset without a usable image gives
// an image in an error state, and noImageReason, where given, says why (empty for a dataset without Pixel
// Data). sourceSize is the size of the file read: where a value or an uncompressed frame claims more than
// that (a deflated file aside), the library is never asked for the image. A compressed frame is shown only
// when it holds what it claims (see compressedFrameFault); JPEG 2000 frames are decoded here, with
// OpenJPEG, and the image owns a dataset of its own with the decoded frame. Pixel data shorter than its
// frame is shown from a frame of its own, the missing rows black.
//
// A frame larger than any screen (a side over maxSide pixels) of a single-frame monochrome file stored
// uncompressed in little-endian order is shown from every k-th row and column, read from the file a row at a
// time, so that no more than the shown pixels are held: the pane cannot show more, and the image's window
// applies to the same pixel values. A JPEG 2000 frame is decoded at a lower resolution instead. The image
// then owns a dataset of its own.
constexpr int MaxShownSide = 8192;
std::unique_ptr<DicomImage> createFirstFrameImage(DcmDataset &dataset, qint64 sourceSize,
                                                  QString *noImageReason = nullptr,
                                                  int maxSide = MaxShownSide);

// What a log line says of an image shown from fewer pixels than its frame has ("from 4100 x 1 of its 8200 x 2
// pixels"); empty for an image shown whole.
QString reducedImageText(const DicomImage &image, DcmItem &dataset);

// The first frame with the image's current window: monochrome images as 8-bit grey (Format_Indexed8 with a
// grey colour table), others as Format_RGB32. A null image when there is nothing to render (the image is in
// an error state, or it has no rows or columns). Where the library gives no output the image is black.
QImage renderFirstFrame(DicomImage &image);

// The picture as it enters the scene: QPixmap::fromImage(image).scaled(size, Qt::KeepAspectRatio,
// Qt::SmoothTransformation), pixel for pixel, but much faster for a grey picture from renderFirstFrame.
QPixmap scaledToPane(const QImage &image, const QSize &size);

#endif // KESTRIN_DICOMRENDER_H
