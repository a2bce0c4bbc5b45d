#ifndef KESTRIN_VOIWINDOW_H
#define KESTRIN_VOIWINDOW_H

// Qt
#include <QString>

// Kestrin
#include "engine/imaging/dicomrender.h"

class DcmItem;
class DicomImage;

// True when the file gives a window of its own that the library takes: a width of 1 or more.
bool isOwnWindow(const VoiWindow &window);

// Sets the window the image starts with, and returns it in whole numbers as the image pane takes it: the
// file's first window when it has one of its own; otherwise, for a monochrome image, the library's min-max
// window over the pixel values of the frame, so that a file without a window does not show flat. A colour
// image is left as it is and gets the file's window (windows do not apply to colour).
VoiWindow applyStartWindow(DicomImage &image, DcmItem &dataset);

// The overlay's text: "WW: " and the width, "WC: " and the centre, and for a file of several frames
// "Frame 1 of N" (the pane shows the first frame), on lines of their own.
QString windowOverlayText(double width, double center, unsigned long frames);

#endif // KESTRIN_VOIWINDOW_H
