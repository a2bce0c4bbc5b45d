#ifndef KESTRIN_COMPRESSEDFRAME_H
#define KESTRIN_COMPRESSEDFRAME_H

// Qt
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"

#include <vector>

// The checks a compressed first frame passes before any decoder sees it. A decoder allocates the frame that
// Rows and Columns announce and trusts the offsets in the codestream, so a file of a few kilobytes can
// claim gigabytes or send the decoder outside its fragment: what the frame claims is measured against what
// the file and the codestream hold.

// The first frame's bytes, its fragments joined (at most limit of them, from its start), and where given
// the frame's whole length. False, with the reason, where the pixel data is not encapsulated, has no
// fragment for the frame, or any fragment claims more than the file holds (sourceSize) or cannot be read.
bool firstFrameBytes(DcmDataset &dataset, qint64 sourceSize, qint64 limit, std::vector<Uint8> &bytes,
                     QString *reason, qint64 *frameLength = nullptr);

// Why the first frame of a dataset with encapsulated pixel data cannot be shown, or an empty text: its
// transfer syntax has no decoder here; a fragment claims more than the file holds; the codestream's own
// size (the frame header of JPEG and JPEG-LS, the image header of JPEG 2000) or its samples differ from
// Rows, Columns and Samples per Pixel; a JPEG frame coded with Huffman tables, or an RLE segment, holds
// fewer bytes than the pixels it claims need at the least; the RLE header's segment count differs from the
// samples' bytes, or a segment starts outside the frame or before the one before it.
QString compressedFrameFault(DcmDataset &dataset, qint64 sourceSize);

// Whether the transfer syntax holds JPEG 2000 codestreams, which the editor decodes itself.
bool isJpeg2000(E_TransferSyntax xfer);

#endif // KESTRIN_COMPRESSEDFRAME_H
