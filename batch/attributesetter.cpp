#include "batch/attributesetter.h"

// Qt
#include <QDebug>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcpath.h"
#include "dcmtk/dcmdata/dcvr.h"

// Kestrin
#include "attributes/attributetexts.h"
#include "attributes/dicomcharset.h"
#include "attributes/valueparts.h"
#include "attributes/vrclasses.h"
#include "batch/condition.h"

#include <cmath>

namespace {

// One step of a path: an attribute, and for every step but the last the item within it.
struct PathStep
{
    DcmTagKey tag;
    int item = -1;
};

// "(gggg,eeee)" optionally followed by "[n]"; steps are joined by ".".
bool parsePath(const QString &text, QVector<PathStep> &steps)
{
    static const QRegularExpression stepPattern(
        QStringLiteral("^\\(([0-9A-Fa-f]{4}),([0-9A-Fa-f]{4})\\)(?:\\[(\\d{1,9})\\])?$"));
    steps.clear();
    for (const QString &part : text.trimmed().split(QLatin1Char('.'))) {
        const QRegularExpressionMatch match = stepPattern.match(part);
        if (!match.hasMatch())
            return false;
        PathStep step;
        step.tag =
            DcmTagKey(match.captured(1).toUShort(nullptr, 16), match.captured(2).toUShort(nullptr, 16));
        if (match.capturedLength(3) > 0)
            step.item = match.captured(3).toInt();
        steps.append(step);
    }
    for (int i = 0; i + 1 < steps.size(); ++i)
        if (steps[i].item < 0)
            return false;
    return true;
}

QString pathText(const QVector<PathStep> &steps)
{
    QStringList parts;
    for (const PathStep &step : steps)
        parts << tagText(step.tag) + (step.item >= 0 ? QStringLiteral("[%1]").arg(step.item) : QString());
    return parts.join(QLatin1Char('.'));
}

OFCondition checkSteps(const QVector<PathStep> &steps)
{
    for (const PathStep &step : steps) {
        if (step.tag.getGroup() == 0x0002)
            return kestrinError(
                QStringLiteral("file meta information (group 0002) is not set in the dataset"));
        if (step.tag.getGroup() == 0x0000)
            return kestrinError(QStringLiteral("command elements (group 0000) are not set in the dataset"));
        if (step.tag.getGroup() == 0xfffe)
            return kestrinError(QStringLiteral("an item or delimitation tag has no value to set"));
    }
    if (steps.last().item >= 0)
        return kestrinError(QStringLiteral("an item has no value to set"));
    return EC_Normal;
}

// The item that holds the last step's attribute: the dataset, or an existing item reached by the path.
// Paths are not created: an item the dataset lacks gives absentItemCondition, and nothing is set into a
// made-up item; an element on the way that is no sequence is refused.
OFCondition findTargetItem(DcmDataset *dataset, const QVector<PathStep> &steps, DcmItem *&item)
{
    item = dataset;
    for (int i = 0; i + 1 < steps.size(); ++i) {
        DcmItem *next = nullptr;
        const OFCondition status = item->findAndGetSequenceItem(steps[i].tag, next, steps[i].item);
        const QString itemPath = pathText(steps.mid(0, i + 1));
        if (status == EC_TagNotFound || status == EC_IllegalParameter)
            return absentItemCondition(QStringLiteral("%1 is not in the dataset").arg(itemPath));
        if (status.bad() || !next)
            return kestrinError(
                QStringLiteral("%1 is not an item (%2)").arg(itemPath, conditionText(status)));
        item = next;
    }
    return EC_Normal;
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
// declareUtf8In is then the item that has to declare "ISO_IR 192" once the value is set.
OFCondition encodedValue(DcmDataset *dataset, DcmItem *item, DcmEVR vr, const QString &text,
                         QByteArray &bytes, DcmItem *&declareUtf8In)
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

    QString text;
    OFCondition status = libraryValueText(vr, value, text);
    if (status.bad())
        return status;
    QByteArray bytes;
    DcmItem *declareUtf8In = nullptr;
    status = encodedValue(dataset, item, vr, text, bytes, declareUtf8In);
    if (status.bad())
        return status;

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
    const bool parsed = parsePath(tagOrPath, steps);
    OFCondition status =
        parsed ? checkSteps(steps)
               : kestrinError(QStringLiteral("\"%1\" is not a tag of the form (gggg,eeee)").arg(tagOrPath));
    DcmItem *item = nullptr;
    if (status.good())
        status = findTargetItem(dataset, steps, item);
    if (status.good())
        status = setInItem(dataset, item, steps.last().tag, value);

    qDebug().noquote() << (parsed ? pathText(steps) : tagOrPath);
    qDebug().noquote() << conditionText(status);
    return status;
}
