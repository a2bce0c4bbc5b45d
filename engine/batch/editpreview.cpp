#include "engine/batch/editpreview.h"

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcpath.h"
#include "dcmtk/dcmdata/dcsequen.h"

// Kestrin
#include "engine/attributes/attributetexts.h"
#include "engine/attributes/tagpath.h"
#include "engine/batch/attributesetter.h"
#include "engine/batch/condition.h"

#include <algorithm>

namespace {

// Copies into to what setting the attribute at steps reads in from, which stands at depth step of the path:
// the text values (character set declarations and private creators among them), the elements of the tag
// being set whatever their VR, and every item of the sequences that lead to it, so that item numbers stay.
// Only with whole, the items of every other sequence too: text beyond ASCII may need ISO_IR 192 declared,
// which is refused where a value below the declaration holds bytes beyond ASCII, and a new Specific
// Character Set converts every text it governs. Binary values, pixel data first, are never read.
void copyWhatSettingReads(DcmItem &from, DcmItem &to, const QVector<TagPathStep> &steps, int step, bool whole)
{
    for (DcmObject *object = from.nextInContainer(nullptr); object; object = from.nextInContainer(object)) {
        auto *element = static_cast<DcmElement *>(object);
        if (element->ident() != EVR_SQ) {
            if (element->getTag() == steps.last().tag || DcmVR(element->ident()).isaString())
                to.insert(static_cast<DcmElement *>(element->clone()));
            continue;
        }
        const bool onPath = step + 1 < steps.size() && element->getTag() == steps[step].tag;
        if (!whole && !onPath)
            continue;
        auto *sequence = new DcmSequenceOfItems(element->getTag());
        auto *items = static_cast<DcmSequenceOfItems *>(element);
        int number = 0;
        for (DcmObject *item = items->nextInContainer(nullptr); item;
             item = items->nextInContainer(item), ++number) {
            auto *itemCopy = new DcmItem(item->getTag());
            const int wanted = onPath ? steps[step].item : TagPathStep::everyItem;
            if (whole || wanted == TagPathStep::everyItem || wanted == number)
                copyWhatSettingReads(*static_cast<DcmItem *>(item), *itemCopy, steps, step + 1, whole);
            sequence->append(itemCopy);
        }
        to.insert(sequence);
    }
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

EditPreview previewEdit(DcmDataset *dataset, const QString &tagOrPath, const QString &value)
{
    EditPreview preview;
    QVector<TagPathStep> steps;
    QString error;
    if (!parseTagPath(tagOrPath, steps, &error)) {
        preview.status = kestrinError(error);
        return preview;
    }
    DcmDataset trial;
    copyWhatSettingReads(*dataset, trial, steps, 0,
                         !isAscii(value) || steps.last().tag == DcmTagKey(DCM_SpecificCharacterSet));
    preview.status = setAttributeFromText(&trial, tagOrPath, value);
    if (preview.status.good())
        preview.lengthText = lengthAt(&trial, tagOrPath);
    return preview;
}

QString lengthAt(DcmDataset *dataset, const QString &tagOrPath)
{
    QVector<TagPathStep> steps;
    if (!dataset || !parseTagPath(tagOrPath, steps))
        return QString();
    DcmPathProcessor paths;
    if (paths.findOrCreatePath(dataset, tagPathText(steps).toStdString().c_str(), OFFalse).bad())
        return QString();
    OFList<DcmPath *> found;
    if (paths.getResults(found) == 0)
        return QString();
    DcmObject *object = found.front()->back()->m_obj;
    return object ? lengthText(*object) : QString();
}
