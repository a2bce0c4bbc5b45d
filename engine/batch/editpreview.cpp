#include "engine/batch/editpreview.h"

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcpath.h"
#include "dcmtk/dcmdata/dcsequen.h"

// Kestrin
#include "engine/attributes/attributetexts.h"
#include "engine/attributes/tagpath.h"
#include "engine/batch/attributesetter.h"
#include "engine/batch/condition.h"

namespace {

// Copies into to what setting an attribute of tag key reads in from and below it: the text values, the
// sequences with every item (so that item numbers stay), and the elements of key whatever their VR. Other
// binary values, pixel data first, stay behind: the setter never reads them.
void copyWhatSettingReads(DcmItem &from, DcmItem &to, const DcmTagKey &key)
{
    for (DcmObject *object = from.nextInContainer(nullptr); object; object = from.nextInContainer(object)) {
        auto *element = static_cast<DcmElement *>(object);
        if (element->ident() == EVR_SQ) {
            auto *sequence = new DcmSequenceOfItems(element->getTag());
            auto *items = static_cast<DcmSequenceOfItems *>(element);
            for (DcmObject *item = items->nextInContainer(nullptr); item;
                 item = items->nextInContainer(item)) {
                auto *itemCopy = new DcmItem(item->getTag());
                copyWhatSettingReads(*static_cast<DcmItem *>(item), *itemCopy, key);
                sequence->append(itemCopy);
            }
            to.insert(sequence);
        } else if (element->getTag() == key || DcmVR(element->ident()).isaString()) {
            to.insert(static_cast<DcmElement *>(element->clone()));
        }
    }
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
    copyWhatSettingReads(*dataset, trial, steps.last().tag);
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
