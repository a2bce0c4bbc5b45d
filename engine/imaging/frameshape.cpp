/*
 * Gives the frame shape that a dataset's Rows, Columns, Samples per Pixel and Bits Allocated
 * describe, and copies into a new dataset the attributes that an image of a frame reads besides
 * its pixels. With these, a caller can build a single-frame dataset of its own and then add pixel
 * data to it.
 */
#include "engine/imaging/frameshape.h"

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"

namespace {

// What the image of a frame reads besides its pixels.
const DcmTagKey imageTags[] = {DCM_SamplesPerPixel,
                               DCM_PhotometricInterpretation,
                               DCM_PlanarConfiguration,
                               DCM_Rows,
                               DCM_Columns,
                               DCM_BitsAllocated,
                               DCM_BitsStored,
                               DCM_HighBit,
                               DCM_PixelRepresentation,
                               DCM_RescaleIntercept,
                               DCM_RescaleSlope,
                               DCM_RescaleType,
                               DCM_ModalityLUTSequence,
                               DCM_VOILUTSequence,
                               DCM_WindowCenter,
                               DCM_WindowWidth,
                               DCM_WindowCenterWidthExplanation,
                               DCM_VOILUTFunction,
                               DCM_PixelPaddingValue,
                               DCM_PixelPaddingRangeLimit,
                               DCM_PresentationLUTShape,
                               DCM_SmallestImagePixelValue,
                               DCM_LargestImagePixelValue,
                               DCM_RedPaletteColorLookupTableDescriptor,
                               DCM_GreenPaletteColorLookupTableDescriptor,
                               DCM_BluePaletteColorLookupTableDescriptor,
                               DCM_RedPaletteColorLookupTableData,
                               DCM_GreenPaletteColorLookupTableData,
                               DCM_BluePaletteColorLookupTableData};

} // namespace

FrameShape FrameShape::of(DcmItem &dataset)
{
    FrameShape shape;
    // The status of each lookup is ignored, so a missing or unreadable attribute does not stop the
    // others from being read.
    dataset.findAndGetUint16(DCM_Rows, shape.rows);
    dataset.findAndGetUint16(DCM_Columns, shape.columns);
    dataset.findAndGetUint16(DCM_SamplesPerPixel, shape.samples);
    dataset.findAndGetUint16(DCM_BitsAllocated, shape.bits);
    return shape;
}

std::unique_ptr<DcmDataset> imageAttributes(DcmItem &dataset)
{
    auto attributes = std::make_unique<DcmDataset>();
    // A tag absent from dataset is skipped; Pixel Data and Number of Frames are not in the list,
    // so the copy holds neither.
    for (const DcmTagKey &tag : imageTags) {
        DcmElement *element = nullptr;
        // Only the top level is searched (OFFalse); the element is cloned, so the source keeps its
        // own, and the new dataset owns the clone.
        if (dataset.findAndGetElement(tag, element, OFFalse).good())
            attributes->insert(static_cast<DcmElement *>(element->clone()), OFTrue);
    }
    return attributes;
}
