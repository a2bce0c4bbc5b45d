#include "engine/attributes/valueparts.h"

// Qt
#include <QByteArray>

// DCMTK
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcxfer.h"

// Kestrin
#include "engine/attributes/attributetexts.h"
#include "engine/attributes/vrclasses.h"

namespace {

// True when the unknown value has no zero byte before its last byte, so that its text (the bytes up to the
// first zero byte) holds all of it. Values longer than the tree's longest text are cut anyway.
bool unknownValueIsText(DcmElement *element, Uint32 length)
{
    if (length > Uint32(MaxValueTextLength))
        return false;
    QByteArray bytes(int(length), '\0');
    if (length > 0 && element->getPartialValue(bytes.data(), 0, length).bad())
        return false;
    const int zero = bytes.indexOf('\0');
    return zero < 0 || zero == bytes.size() - 1;
}

// True for pixel data held as compressed fragments, whose text is never its value.
bool isEncapsulated(DcmElement *element)
{
    auto *pixelData = dynamic_cast<DcmPixelData *>(element);
    if (!pixelData)
        return false;
    E_TransferSyntax xfer = EXS_Unknown;
    const DcmRepresentationParameter *parameter = nullptr;
    pixelData->getCurrentRepresentationKey(xfer, parameter);
    return DcmXfer(xfer).isEncapsulated();
}

} // namespace

bool textIsWholeValue(DcmElement *element)
{
    const DcmEVR vr = element->getTag().getEVR();
    Uint32 width = 0;
    if (isBytesOrWords(vr))
        width = vr == EVR_OW || vr == EVR_lt ? 2 : 1;
    else if (showsFirstNumberOnly(vr))
        width = Uint32(DcmVR(vr).getValueWidth());
    else if (vr != EVR_UN)
        return true;
    const Uint32 length = element->getLengthField();
    if (length == DCM_UndefinedLength || isEncapsulated(element))
        return false;
    return vr == EVR_UN ? unknownValueIsText(element, length) : length <= width;
}

QString partShownToolTip()
{
    return QStringLiteral("Only the start of this value is shown; it cannot be edited here.");
}
