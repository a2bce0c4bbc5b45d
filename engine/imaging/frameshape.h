#ifndef KESTRIN_FRAMESHAPE_H
#define KESTRIN_FRAMESHAPE_H

// Qt
#include <QtGlobal>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"

#include <memory>

// The shape of a dataset's frames as its image pixel attributes give it; 0 for an attribute that is missing
// (Samples per Pixel: 1).
struct FrameShape
{
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 samples = 1;
    Uint16 bits = 0; // Bits Allocated

    static FrameShape of(DcmItem &dataset);

    qint64 pixels() const { return qint64(rows) * columns; }
    // The bytes of one uncompressed frame: its bits rounded up to whole bytes, so that a 1-bit frame of 8
    // pixels is one byte.
    qint64 frameBytes() const { return (pixels() * qMax<Uint16>(samples, 1) * bits + 7) / 8; }
};

// A dataset of its own holding the attributes that the image of a frame reads besides its pixels (shape,
// photometric interpretation, pixel representation, rescale, windows, lookup tables, padding), copied from
// dataset; without Pixel Data and Number of Frames, for a single frame made by the caller.
std::unique_ptr<DcmDataset> imageAttributes(DcmItem &dataset);

#endif // KESTRIN_FRAMESHAPE_H
