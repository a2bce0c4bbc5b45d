#include "engine/imaging/voiwindow.h"

// Qt
#include <QtGlobal>

#include <climits>
#include <cmath>

// DCMTK
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmimgle/dcmimage.h"

namespace {

// The nearest whole number the pane can hold: a min-max window over 32-bit pixels reaches beyond int.
int wholeNumber(double value)
{
    return static_cast<int>(std::lround(qBound(double(-INT_MAX), value, double(INT_MAX))));
}

} // namespace

bool isOwnWindow(const VoiWindow &window)
{
    return window.width >= 1;
}

VoiWindow applyStartWindow(DicomImage &image, DcmItem &dataset)
{
    const VoiWindow own = firstWindow(dataset);
    if (!image.isMonochrome())
        return own;
    if (isOwnWindow(own)) {
        image.setWindow(own.center, own.width);
        return own;
    }
    double center = 0.0;
    double width = 0.0;
    if (!image.setMinMaxWindow() || !image.getWindow(center, width))
        return own;
    return {wholeNumber(center), qMax(1, wholeNumber(width))};
}

QString windowOverlayText(double width, double center, unsigned long frames)
{
    QString text = QStringLiteral("WW: ") + QString::number(width, 'g', 6) + QStringLiteral("\r\nWC: ") +
                   QString::number(center, 'g', 6);
    if (frames > 1)
        text += QStringLiteral("\r\nFrame 1 of %1").arg(frames);
    return text;
}
