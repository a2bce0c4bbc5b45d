/*
 * Checks and converts the text values that a DICOM item's Specific Character Set governs.
 * forEachGovernedText walks an item's elements depth-first, descending into sequence items without
 * a Specific Character Set of their own, and hands each text element to a callback that may stop
 * the walk. firstTextBeyondAscii uses the walk to find the first value that is not plain ASCII.
 * convertGovernedText walks twice: first it converts clones of every value, then, only if all of
 * them converted, it writes the converted strings back into the originals.
 */
#include "engine/batch/charsetchange.h"

// Qt
#include <QList>
#include <QStringList>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmdata/dcspchrs.h"

// Kestrin
#include "engine/attributes/attributetexts.h"
#include "engine/attributes/dicomcharset.h"
#include "engine/batch/condition.h"

#include <functional>
#include <memory>

namespace {

// Calls visit for every text value governed from item: its own and those of nested items without a
// Specific Character Set of their own. Stops when visit returns false; returns false then.
bool forEachGovernedText(DcmItem *item, const std::function<bool(DcmElement *)> &visit)
{
    for (DcmObject *object = item->nextInContainer(nullptr); object; object = item->nextInContainer(object)) {
        auto *element = static_cast<DcmElement *>(object);
        if (element->ident() == EVR_SQ) {
            auto *sequence = static_cast<DcmSequenceOfItems *>(element);
            for (DcmObject *nested = sequence->nextInContainer(nullptr); nested;
                 nested = sequence->nextInContainer(nested)) {
                auto *nestedItem = static_cast<DcmItem *>(nested);
                // A nested item with its own Specific Character Set is governed by that set, so
                // its values are skipped.
                if (!nestedItem->tagExists(DCM_SpecificCharacterSet) &&
                    !forEachGovernedText(nestedItem, visit))
                    return false;
            }
        } else if (carriesSpecificCharacterSet(DcmVR(element->getTag().getEVR())) && !visit(element)) {
            return false;
        }
    }
    return true;
}

bool isPlainAscii(DcmElement *element)
{
    char *value = nullptr;
    Uint32 size = 0;
    // An element whose string cannot be read, or that has none, counts as ASCII and never stops
    // the change.
    if (element->getString(value, size).bad() || !value)
        return true;
    for (Uint32 i = 0; i < size; ++i)
        if (uchar(value[i]) > 0x7f || value[i] == '\x1b')
            return false;
    return true;
}

QString termsText(const QStringList &terms)
{
    return terms.isEmpty() ? QStringLiteral("the default repertoire") : terms.join(QLatin1Char('\\'));
}

} // namespace

QString firstTextBeyondAscii(DcmItem *scope, const DcmElement *except)
{
    QString found;
    forEachGovernedText(scope, [&found, except](DcmElement *element) {
        if (element == except || isPlainAscii(element))
            return true;
        found = tagText(element->getTag());
        return false;
    });
    return found;
}

OFCondition convertGovernedText(DcmItem *item, const QString &newTerms)
{
    const QStringList from = DicomCharset::applyingTo(item).definedTerms();
    const QStringList to = DicomCharset::fromAttributeValue(newTerms).definedTerms();
    // No conversion is needed when the terms match, or when no governed value holds a byte above
    // 0x7f or an ESC.
    if (from == to || firstTextBeyondAscii(item).isEmpty())
        return EC_Normal;
    // The library converts into one set only, without code extensions.
    if (to.size() > 1)
        return kestrinError(
            QStringLiteral("the text values in %1 cannot be converted into %2, a set with code "
                           "extensions")
                .arg(termsText(from), termsText(to)));
    DcmSpecificCharacterSet converter;
    // The source terms are joined with backslashes as in the attribute value. The target is the
    // single new term, or an empty string when the new value defines none.
    OFCondition status = converter.selectCharacterSet(from.join(QLatin1Char('\\')).toLatin1().constData(),
                                                      to.value(0).toLatin1().constData());
    if (status.bad())
        return kestrinError(QStringLiteral("the text values cannot be converted from %1 into %2: %3")
                                .arg(termsText(from), termsText(to), conditionText(status)));

    // Every value is converted on a copy first: a value that does not convert leaves them all as they are.
    QList<DcmElement *> elements;
    QList<std::shared_ptr<DcmElement>> converted;
    forEachGovernedText(item, [&](DcmElement *element) {
        std::shared_ptr<DcmElement> copy(static_cast<DcmElement *>(element->clone()));
        // status is shared with the enclosing scope. A failed conversion sets it and returns
        // false, which ends the walk, and the check after the walk returns it before any original
        // is changed.
        status = copy->convertCharacterSet(converter);
        if (status.bad()) {
            status = kestrinError(
                QStringLiteral("%1 cannot be converted from %2 into %3: %4")
                    .arg(tagText(element->getTag()), termsText(from), termsText(to), conditionText(status)));
            return false;
        }
        elements << element;
        converted << copy;
        return true;
    });
    if (status.bad())
        return status;
    for (int i = 0; i < elements.size(); ++i) {
        char *value = nullptr;
        Uint32 size = 0;
        converted[i]->getString(value, size);
        // Only the converted strings are copied into the originals. The clones are freed by their
        // shared pointers when converted goes out of scope.
        elements[i]->putString(value, size);
    }
    return EC_Normal;
}
