#ifndef KESTRIN_VOIWINDOW_H
#define KESTRIN_VOIWINDOW_H

// Qt
#include <QString>

class DcmItem;
class DicomImage;

// A VOI window: centre and width in the image's values, decimals kept (a PET or parametric map may span a
// few units only).
struct VoiWindow
{
    double center = 0.0;
    double width = 0.0;
};

// The smallest width the library's linear window takes: it refuses any width below 1.
constexpr double SmallestWindowWidth = 1.0;

// The first window a file asks for: the first values of Window Center and Window Width as numbers, looked
// up at the top level of the dataset only; 0 for an attribute that is missing, empty or not a number.
VoiWindow firstWindow(DcmItem &dataset);

// True when the file gives a window of its own: a width above 0.
bool isOwnWindow(const VoiWindow &window);

// Sets the window the image starts with, and returns it as set: the file's first window when it has one of
// its own (a width below SmallestWindowWidth widened to it, the centre kept); otherwise, for a monochrome
// image, the library's min-max window over the pixel values of the frame, so that a file without a window
// does not show flat. A colour image is left as it is and gets the file's window (windows do not apply to
// colour).
VoiWindow applyStartWindow(DicomImage &image, DcmItem &dataset);

// How far the window moves for one pixel of a drag over an image whose values run from lowest to highest:
// 8, unless the range is too small for that (a drag of 16 pixels would cross it); then the range in 16 steps.
double windowDragStep(double lowest, double highest);

// windowDragStep over the values of the image's frame (after the modality transform); 8 where the image
// gives none.
double windowDragStep(DicomImage &image);

// The overlay's text: "WW: " and the width, "WC: " and the centre, with their decimals, and for a file of
// several frames "Frame 1 of N" (the pane shows the first frame), on lines of their own.
QString windowOverlayText(double width, double center, unsigned long frames);

// The overlay's text for a colour image, which has no window: "Frame 1 of N" for a file of several frames,
// otherwise empty.
QString frameCountText(unsigned long frames);

#endif // KESTRIN_VOIWINDOW_H
