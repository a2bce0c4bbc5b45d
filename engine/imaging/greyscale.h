#ifndef KESTRIN_GREYSCALE_H
#define KESTRIN_GREYSCALE_H

// Qt
#include <QImage>

// Smooth scaling of an 8-bit grey picture to width x height, giving the very pixels that Qt's smooth scaling
// (QImage::scaled or QPixmap::scaled with Qt::SmoothTransformation) gives for the same picture in RGB32: the
// same area averaging downwards and the same bilinear weights upwards, in the same fixed-point arithmetic,
// but on one byte a pixel instead of four and without converting the picture first.
//
// grey is Format_Indexed8 or Format_Grayscale8 whose pixel values are the grey levels themselves (for an
// indexed picture: colour i is qRgb(i, i, i)). The result is Format_RGB32; null for an empty size.
QImage smoothScaledGrey(const QImage &grey, int width, int height);

#endif // KESTRIN_GREYSCALE_H
