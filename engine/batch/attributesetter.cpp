#include "engine/batch/attributesetter.h"

// Qt
#include <QDebug>
#include <QLoggingCategory>
#include <QStringList>
#include <QVector>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcpath.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmdata/dcvr.h"

// Kestrin
#include "engine/attributes/attributetexts.h"
#include "engine/attributes/dicomcharset.h"
#include "engine/attributes/valueparts.h"
#include "engine/attributes/tagpath.h"
#include "engine/attributes/valuecheck.h"
#include "engine/attributes/vrclasses.h"
#include "engine/batch/charsetchange.h"
#include "engine/batch/condition.h"

#include <cmath>

namespace {

using PathStep = TagPathStep;

OFCondition checkSteps(const QVector<PathStep> &steps)
{
    const QString refusal = pathRefusal(steps);
    return refusal.isEmpty() ? EC_Normal : kestrinError(refusal);
}

// The items that hold the last step's attribute: the dataset, or the existing items the path reaches ("[*]"
// reaches every item of its sequence). Paths are not created: an item the dataset lacks gives
// absentItemCondition, and nothing is set into a made-up item; an element on the way that is no sequence is
// refused.
OFCondition findItemsBelow(DcmItem *item, const QVector<PathStep> &steps, int step, QVector<DcmItem *> &items)
{
    if (step + 1 == steps.size()) {
        items << item;
        return EC_Normal;
    }
    const QString itemPath = tagPathText(steps.mid(0, step + 1));
    DcmElement *element = nullptr;
    if (item->findAndGetElement(steps[step].tag, element, OFFalse).bad() || !element)
        return absentItemCondition(QStringLiteral("%1 is not in the dataset").arg(itemPath));
    if (element->ident() != EVR_SQ)
        return kestrinError(QStringLiteral("%1 is not an item (no sequence)").arg(itemPath));
    auto *sequence = static_cast<DcmSequenceOfItems *>(element);
    const bool every = steps[step].item == TagPathStep::everyItem;
    const unsigned long first = every ? 0 : unsigned(steps[step].item);
    const unsigned long end = every ? sequence->card() : first + 1;
    if (!every && first >= sequence->card())
        return absentItemCondition(QStringLiteral("%1 is not in the dataset").arg(itemPath));
    for (unsigned long i = first; i < end; ++i) {
        const OFCondition status = findItemsBelow(sequence->getItem(i), steps, step + 1, items);
        if (status.bad() && !isAbsentItem(status))
            return status;
    }
    if (items.isEmpty())
        return absentItemCondition(QStringLiteral("%1 is not in the dataset").arg(itemPath));
    return EC_Normal;
}

OFCondition findTargetItems(DcmDataset *dataset, const QVector<PathStep> &steps, QVector<DcmItem *> &items)
{
    items.clear();
    return findItemsBelow(dataset, steps, 0, items);
}

// Parses tagOrPath and finds the items its attribute is in; steps gets the parsed path.
OFCondition resolvePath(DcmDataset *dataset, const QString &tagOrPath, QVector<PathStep> &steps,
                        QVector<DcmItem *> &items)
{
    QString error;
    OFCondition status = parseTagPath(tagOrPath, steps, &error) ? checkSteps(steps) : kestrinError(error);
    if (status.good())
        status = findTargetItems(dataset, steps, items);
    return status;
}

// Off unless asked for (QT_LOGGING_RULES="kestrin.edits.debug=true"): a user's terminal gets no line per
// attribute.
Q_LOGGING_CATEGORY(editLog, "kestrin.edits", QtInfoMsg)

void debugOutcome(const QVector<PathStep> &steps, const QString &tagOrPath, const OFCondition &status)
{
    qCDebug(editLog).noquote() << (steps.isEmpty() ? tagOrPath : tagPathText(steps));
    qCDebug(editLog).noquote() << conditionText(status);
}

// Empty when text is a number the binary VR holds; otherwise the reason. The library would store "70000"
// in US as 4464 and "1x" as 1, so its own parsing cannot be the check.
QString binaryValueProblem(DcmEVR vr, const QString &text)
{
    struct IntegerRange
    {
        DcmEVR vr;
        qint64 lowest;
        qint64 highest;
    };
    static const IntegerRange integerRanges[] = {{EVR_US, 0, 65535},
                                                 {EVR_SS, -32768, 32767},
                                                 {EVR_UL, 0, 4294967295LL},
                                                 {EVR_SL, -2147483648LL, 2147483647LL}};
    const QString vrName = QString::fromLatin1(DcmVR(vr).getVRName());
    bool ok = false;
    for (const IntegerRange &range : integerRanges) {
        if (range.vr != vr)
            continue;
        const qint64 number = text.toLongLong(&ok);
        if (ok && number >= range.lowest && number <= range.highest)
            return QString();
        return QStringLiteral("\"%1\" is no %2 value (an integer from %3 to %4)")
            .arg(text, vrName)
            .arg(range.lowest)
            .arg(range.highest);
    }
    if (vr != EVR_FL && vr != EVR_FD)
        return QString();
    const double number = vr == EVR_FL ? double(text.toFloat(&ok)) : text.toDouble(&ok);
    if (ok && std::isfinite(number))
        return QString();
    return QStringLiteral("\"%1\" is no %2 value (a finite number)").arg(text, vrName);
}

// The value text as the library takes it for an element of VR vr: "/" turned into "\" where it separates
// values, binary values checked.
OFCondition libraryValueText(DcmEVR vr, const QString &value, QString &text)
{
    text = value;
    if (!slashSeparatesValues(vr) || value.isEmpty())
        return EC_Normal;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString &one : text.split(QLatin1Char('\\'))) {
        const QString problem = binaryValueProblem(vr, one);
        if (!problem.isEmpty())
            return kestrinError(problem);
    }
    return EC_Normal;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// The item whose Specific Character Set applies inside item: the nearest one outwards that declares one.
DcmItem *declaringItem(DcmItem *item)
{
    for (; item; item = item->getParentItem())
        if (item->tagExists(DCM_SpecificCharacterSet))
            return item;
    return nullptr;
}

// The bytes to store for text in an element of VR vr inside item, in the character set that applies
// there. Text beyond ASCII where no character set (or ISO_IR 6) is declared is stored as UTF-8, and
// declareUtf8In is then the item that has to declare "ISO_IR 192" once the value is set; that is refused
// while a value the declaration governs (other than existing, which the text replaces) holds bytes beyond
// ASCII, which would then read differently.
OFCondition encodedValue(DcmDataset *dataset, DcmItem *item, DcmEVR vr, const QString &text,
                         const DcmElement *existing, QByteArray &bytes, DcmItem *&declareUtf8In)
{
    declareUtf8In = nullptr;
    bytes = text.toUtf8();
    if (isAscii(text) || !carriesSpecificCharacterSet(DcmVR(vr)))
        return EC_Normal;
    const DicomCharset charset = DicomCharset::applyingTo(item);
    QString reason;
    if (!encodeText(text, charset, &bytes, &reason))
        return kestrinError(reason);
    if (charset.isUtf8() && charset.definedTerms() != QStringList{QStringLiteral("ISO_IR 192")}) {
        declareUtf8In = declaringItem(item);
        if (!declareUtf8In)
            declareUtf8In = dataset;
        const QString other = firstTextBeyondAscii(declareUtf8In, existing);
        if (!other.isEmpty())
            return kestrinError(
                QStringLiteral("the text needs ISO_IR 192 declared, which would change how %1 "
                               "reads: it holds bytes beyond ASCII in %2")
                    .arg(other, charset.definedTerms().isEmpty() ? QStringLiteral("no declared character set")
                                                                 : charset.name()));
    }
    return EC_Normal;
}

OFCondition setInItem(DcmDataset *dataset, DcmItem *item, const DcmTagKey &key, const QString &value)
{
    DcmElement *existing = nullptr;
    const bool exists = item->findAndGetElement(key, existing, OFFalse).good() && existing;

    DcmTag tag(key);
    OFString privateCreator;
    if (exists)
        tag = existing->getTag(); // its VR too, also where the dictionary knows none
    else if (key.isPrivate() && DcmPathProcessor::getPrivateCreator(item, key, privateCreator).good())
        tag = DcmTag(key, privateCreator.c_str()); // the VR from the private dictionary, if it knows one

    const DcmEVR vr = DcmVR(tag.getEVR()).getValidEVR();
    if (vr == EVR_SQ)
        return kestrinError(QStringLiteral("a sequence has no value to set"));
    // The tree shows such a value only by its start, and a text typed for it is no more than that: storing
    // it would cut the value down. An empty text clears the value, which is whole in its way.
    if (exists && !value.isEmpty() && !textIsWholeValue(existing)) {
        const Uint32 length = existing->getLengthField();
        const QString size = length == DCM_UndefinedLength ? QStringLiteral("encapsulated")
                                                           : QStringLiteral("%1 bytes").arg(length);
        return kestrinError(
            QStringLiteral("the value (%1) is shown only by its start; a typed text does not replace it")
                .arg(size));
    }

    // These VRs are in the default repertoire whatever the file declares: other text reads differently in
    // every reader. (The library's checks below refuse it too, but say less about why.)
    if (DcmVR(vr).isaString() && !carriesSpecificCharacterSet(DcmVR(vr)) && !isAscii(value))
        return kestrinError(
            QStringLiteral("%1 values take only ASCII characters").arg(DcmVR(vr).getVRName()));

    // The library's own checks of the VR and the value multiplicity, as the tree shows them on the cell.
    const ValueCheck check =
        checkValueText(tagText(key), QString::fromLatin1(DcmVR(vr).getVRName()), value, ValueOrigin::Typed);
    if (!check.passed())
        return kestrinError(check.problem);

    QString text;
    OFCondition status = libraryValueText(vr, value, text);
    if (status.bad())
        return status;
    QByteArray bytes;
    DcmItem *declareUtf8In = nullptr;
    status = encodedValue(dataset, item, vr, text, exists ? existing : nullptr, bytes, declareUtf8In);
    if (status.bad())
        return status;
    // A new set is declared for the values that the item's set governs: they are converted into it, so that
    // each reads as before, or the set is not set.
    if (key == DCM_SpecificCharacterSet) {
        status = convertGovernedText(item, text);
        if (status.bad())
            return status;
    }

    if (!exists)
        status = item->putAndInsertString(tag, bytes.constData(), OFTrue);
    else if (vr == EVR_UN)
        // The tree shows an unknown value as its bytes, so the edited text goes back as bytes.
        status = existing->putUint8Array(reinterpret_cast<const Uint8 *>(bytes.constData()),
                                         static_cast<unsigned long>(bytes.size()));
    else
        status = existing->putString(bytes.constData());
    if (status.good() && declareUtf8In)
        status = declareUtf8In->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    return status;
}

} // namespace

OFCondition setAttributeFromText(DcmDataset *dataset, const QString &tagOrPath, const QString &value)
{
    QVector<PathStep> steps;
    QVector<DcmItem *> items;
    OFCondition status = resolvePath(dataset, tagOrPath, steps, items);
    for (DcmItem *item : qAsConst(items)) {
        if (status.good())
            status = setInItem(dataset, item, steps.last().tag, value);
    }
    debugOutcome(steps, tagOrPath, status);
    return status;
}

OFCondition deleteAttribute(DcmDataset *dataset, const QString &tagOrPath)
{
    QVector<PathStep> steps;
    QVector<DcmItem *> items;
    OFCondition status = resolvePath(dataset, tagOrPath, steps, items);
    for (DcmItem *item : qAsConst(items)) {
        const OFCondition deleted = item->findAndDeleteElement(steps.last().tag, OFFalse, OFFalse);
        if (status.good() && deleted.bad() && deleted != EC_TagNotFound)
            status = deleted;
    }
    debugOutcome(steps, tagOrPath, status);
    return status;
}
