#ifndef KESTRIN_JPEG2000FRAME_H
#define KESTRIN_JPEG2000FRAME_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"

#include <memory>

// The first frame of a dataset whose pixel data holds JPEG 2000 codestreams, decoded with OpenJPEG: a
// dataset of its own with the image attributes and that frame uncompressed (8 or 16 bits allocated as in
// the file, colour interleaved; a colour transform of the codestream undone, so YBR_ICT and YBR_RCT become
// RGB). Where a side is longer than maxSide, or the samples more than half of maxSide * maxSide, the frame
// is decoded at the largest of its lower resolutions (halving both sides each level) that comes within
// them, so that no more than those pixels are ever held. Null, with the reason, where a fragment claims more than the file holds (sourceSize), where the
// codestream's own size or components differ from Rows, Columns and Samples per Pixel, where it has too few
// resolutions to come within maxSide, or where OpenJPEG cannot decode it.
std::unique_ptr<DcmDataset> decodedJpeg2000Frame(DcmDataset &dataset, qint64 sourceSize, int maxSide,
                                                 QString *reason);

#endif // KESTRIN_JPEG2000FRAME_H
