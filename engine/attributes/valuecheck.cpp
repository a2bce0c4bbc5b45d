/*
 * Checks a value text, as the attribute tree shows it, before it is stored. characterProblem scans
 * the characters against what the VR's class takes; checkValueText runs it for string VRs and
 * then, for a tag the dictionary knows, builds a temporary element inside a UTF-8 item and lets
 * the library's checkValue judge it with the dictionary's VM, strictly first and then leniently
 * for values read from a file. dictionaryVm reads the dictionary under its read lock and writes
 * the entry's bounds in the notation checkValue takes.
 */
#include "engine/attributes/valuecheck.h"

// Qt
#include <QRegularExpression>

// DCMTK
#include "dcmtk/dcmdata/dcbytstr.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcdict.h"
#include "dcmtk/dcmdata/dcdicent.h"
#include "dcmtk/dcmdata/dcitem.h"

// Kestrin
#include "engine/attributes/dicomcharset.h"
#include "engine/attributes/vrclasses.h"
#include "engine/batch/filenames.h"

namespace {

bool parseTagText(const QString &text, DcmTagKey &key)
{
    // Only the "(gggg,eeee)" form gives a key; any other text leaves the VM empty, so the value
    // gets the character check alone.
    static const QRegularExpression pattern(QStringLiteral("^\\(([0-9A-Fa-f]{4}),([0-9A-Fa-f]{4})\\)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    key = DcmTagKey(match.captured(1).toUShort(nullptr, 16), match.captured(2).toUShort(nullptr, 16));
    return true;
}

// The value multiplicity the dictionary gives key in the library's notation ("1", "1-3", "2-n"); empty
// when the dictionary does not know the tag.
OFString dictionaryVm(const DcmTagKey &key)
{
    // The read lock must be released on every path, so there is no early return before rdunlock.
    const DcmDataDictionary &dictionary = dcmDataDict.rdlock();
    const DcmDictEntry *entry = dictionary.findEntry(key, nullptr);
    OFString vm;
    if (entry) {
        const int lowest = entry->getVMMin();
        const int highest = entry->getVMMax();
        vm = OFString(QByteArray::number(lowest).constData());
        // Example: bounds 1 and DcmVariableVM give "1-n", 1 and 3 give "1-3", 1 and 1 give "1".
        if (highest == DcmVariableVM)
            vm += "-n";
        else if (highest != lowest)
            vm += OFString("-") + QByteArray::number(highest).constData();
    }
    dcmDataDict.rdunlock();
    return vm;
}

QString reasonText(const QString &value, const QString &vrName, const OFString &vm, const OFCondition &status)
{
    return QStringLiteral("\"%1\" is refused for %2 (VM %3): %4")
        .arg(value, vrName, QString::fromLatin1(vm.c_str()), QString::fromUtf8(status.text()));
}

QString characterName(QChar character)
{
    switch (character.unicode()) {
    case 0:
        return QStringLiteral("NUL");
    case '\t':
        return QStringLiteral("a tab");
    case '\n':
        return QStringLiteral("a line feed");
    case '\r':
        return QStringLiteral("a carriage return");
    case 0x1b:
        return QStringLiteral("ESC");
    }
    // Example: 0x07 is named "the control character U+0007".
    return QStringLiteral("the control character U+%1").arg(character.unicode(), 4, 16, QLatin1Char('0'));
}

} // namespace

QString characterProblem(const QString &value, const QString &vrName)
{
    const DcmVR vr(vrName.toLatin1().constData());
    // An empty or non-string vrName counts as unknown, which makes text and escapes true: tab,
    // line feed, form feed, carriage return and ESC pass, and only NUL and the other controls are
    // refused.
    const bool known = !vrName.isEmpty() && vr.isaString();
    const bool text = !known || vr.getEVR() == EVR_ST || vr.getEVR() == EVR_LT || vr.getEVR() == EVR_UT;
    const bool escapes = !known || carriesSpecificCharacterSet(vr);
    for (const QChar character : value) {
        const ushort code = character.unicode();
        // A byte kept from a non-UTF-8 name is reported before any control test looks at the
        // character.
        if (escapedByte(character) >= 0)
            return QStringLiteral("the value holds a byte that is not UTF-8");
        const bool control = code < 0x20 || code == 0x7f;
        if (!control || (escapes && code == 0x1b) ||
            (text && (code == '\t' || code == '\n' || code == '\f' || code == '\r')))
            continue;
        // NUL's message names no VR, as it is also the message for an unknown VR.
        return known && code != 0 ? QStringLiteral("the value holds %1, which %2 values do not take")
                                        .arg(characterName(character), vrName)
                                  : QStringLiteral("the value holds %1").arg(characterName(character));
    }
    return QString();
}

ValueCheck checkValueText(const QString &tagText, const QString &vrName, const QString &value,
                          ValueOrigin origin)
{
    ValueCheck check;
    DcmTagKey key;
    const DcmVR vr(vrName.toLatin1().constData());
    // An empty VM, from unparsed tag text or a tag the dictionary lacks, skips the library's check
    // below.
    const OFString vm = parseTagText(tagText, key) ? dictionaryVm(key) : OFString();
    if (vr.isaString())
        check.problem = characterProblem(value, vrName);
    if (!check.passed() || value.isEmpty() || vm.empty() || isNumberArray(vr.getEVR()) ||
        vr.getEVR() == EVR_SQ)
        return check;

    // The element is checked inside an item that declares UTF-8, the form in which the text arrives; the
    // setter converts it to the file's character set, which it refuses where the set cannot hold it.
    DcmItem item;
    item.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    DcmTag tag(key);
    tag.setVR(vr);
    DcmElement *element = nullptr;
    if (DcmItem::newDicomElementWithVR(element, tag).bad() || !element)
        return check;
    if (!dynamic_cast<DcmByteString *>(element)) {
        delete element; // a VR without a text form to check
        return check;
    }
    QString text = value;
    // Example: PN "Doe/Jane" becomes "Doe\Jane", two values, which the VM then judges.
    if (slashSeparatesValues(vr.getEVR()))
        text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    element->putString(text.toUtf8().constData());
    // The item takes the element over; a (0008,0005) being checked takes the place of the declaration.
    if (item.insert(element, OFTrue).bad()) {
        delete element;
        return check;
    }

    // The strict check refuses retired formats; a value that passes it needs no note.
    const OFCondition strict = element->checkValue(vm, OFFalse);
    if (strict.good())
        return check;
    const OFCondition lenient = element->checkValue(vm, OFTrue);
    // Only a value read from a file that passes the lenient check gets the note and still passes;
    // a typed value keeps the strict check's reason.
    if (origin == ValueOrigin::Read && lenient.good())
        check.note =
            QStringLiteral("\"%1\" has a retired %2 format, kept as the standard allows in older files")
                .arg(value, vrName);
    else
        check.problem = reasonText(value, vrName, vm, strict);
    return check;
}
