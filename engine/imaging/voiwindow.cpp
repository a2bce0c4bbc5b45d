/*
 * Reads the first VOI window a dataset names, sets it or the library's min-max window on a
 * monochrome DicomImage, and derives the drag step and the overlay text shown with it.
 * applyStartWindow relies on firstWindow and isOwnWindow, the image form of windowDragStep reduces
 * to the range form over the frame's lowest and highest values, and windowOverlayText reuses
 * frameCountText for its last line.
 */
#include "engine/imaging/voiwindow.h"

// Qt
#include <QtGlobal>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmimgle/dcmimage.h"

namespace {

// Today's drag: eight window units a pixel; a range crossed in fewer pixels than this gets finer steps.
const double DragStep = 8.0;
// A range of 64 gives 64 / 16 = 4 a pixel; any range of 128 or more keeps 8.
const double StepsAcrossSmallRange = 16.0;

// The first value of a decimal string attribute as a number; 0 when it is missing, empty or no number.
double firstNumber(DcmItem &dataset, const DcmTagKey &tag)
{
    OFString text;
    // OFFalse keeps the search at the top level, so a window inside a sequence item is never
    // taken; index 0 is the first of several values.
    if (dataset.findAndGetOFString(tag, text, 0, OFFalse).bad())
        return 0.0;
    bool ok = false;
    const double value = QString::fromLatin1(text.c_str()).trimmed().toDouble(&ok);
    // A value that parses but is not finite also gives 0.
    return ok && qIsFinite(value) ? value : 0.0;
}

} // namespace

VoiWindow firstWindow(DcmItem &dataset)
{
    return {firstNumber(dataset, DCM_WindowCenter), firstNumber(dataset, DCM_WindowWidth)};
}

bool isOwnWindow(const VoiWindow &window)
{
    return window.width > 0.0;
}

VoiWindow applyStartWindow(DicomImage &image, DcmItem &dataset)
{
    VoiWindow own = firstWindow(dataset);
    if (!image.isMonochrome())
        return own;
    if (isOwnWindow(own)) {
        // The widened window is what is returned, so a file width of 0.5 is set and reported as 1.
        own.width = qMax(own.width, SmallestWindowWidth);
        image.setWindow(own.center, own.width);
        return own;
    }
    VoiWindow minMax;
    // If the min-max window cannot be set or read back, the file's window, width 0 or below, is
    // returned.
    if (!image.setMinMaxWindow() || !image.getWindow(minMax.center, minMax.width))
        return own;
    return minMax;
}

double windowDragStep(double lowest, double highest)
{
    const double range = highest - lowest;
    // The negated test also catches NaN, since every comparison with NaN is false; an empty or
    // reversed range gets the plain step.
    if (!(range > 0.0) || !qIsFinite(range))
        return DragStep;
    return qMin(DragStep, range / StepsAcrossSmallRange);
}

double windowDragStep(DicomImage &image)
{
    double lowest = 0.0;
    double highest = 0.0;
    if (!image.isMonochrome() || !image.getMinMaxValues(lowest, highest))
        return DragStep;
    return windowDragStep(lowest, highest);
}

QString frameCountText(unsigned long frames)
{
    return frames > 1 ? QStringLiteral("Frame 1 of %1").arg(frames) : QString();
}

QString windowOverlayText(double width, double center, unsigned long frames)
{
    // Lines are separated by "\r\n".
    QString text = QStringLiteral("WW: ") + QString::number(width, 'g', 6) + QStringLiteral("\r\nWC: ") +
                   QString::number(center, 'g', 6);
    if (frames > 1)
        text += QStringLiteral("\r\n") + frameCountText(frames);
    return text;
}
