#include "engine/deid/deidentify.h"

// Qt
#include <QDate>
#include <QStringList>
#include <QVector>

#include <vector>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmsr/codes/dcm.h"

// Kestrin
#include "engine/attributes/tagpath.h"
#include "engine/deid/deidkey.h"

namespace {

const char *const dummyText = "DEIDENTIFIED";

bool isSequence(const DcmElement &element)
{
    return element.ident() == EVR_SQ;
}

bool isDateVr(DcmEVR vr)
{
    return vr == EVR_DA || vr == EVR_DT;
}

// The date at the start of text (8 digits, or 4 or 6 in a date-time of lesser precision) moved back by
// days and cut to the same precision; text unchanged and false in ok when it does not start with one.
QString shiftedDate(const QString &text, bool dateTime, int days, bool *ok)
{
    int digits = 0;
    while (digits < text.size() && digits < 8 && text.at(digits).isDigit())
        ++digits;
    const bool whole = digits == 8 && (dateTime || text.size() == 8);
    const bool partial = dateTime && (digits == 4 || digits == 6) &&
                         (text.size() == digits || text.at(digits) == QLatin1Char('+') ||
                          text.at(digits) == QLatin1Char('-'));
    if (!whole && !partial) {
        *ok = false;
        return text;
    }
    // A date-time of lesser precision stands for its first day.
    // By numbers rather than QDate's format parser and printer, which the workers of a batch would share.
    const QString full = text.left(digits) + QStringLiteral("0101").right(8 - digits);
    const QDate date(full.left(4).toInt(), full.mid(4, 2).toInt(), full.mid(6, 2).toInt());
    const QDate moved = date.addDays(-days);
    if (!date.isValid() || moved.year() < 1) {
        *ok = false;
        return text;
    }
    const QString movedText = QString::asprintf("%04d%02d%02d", moved.year(), moved.month(), moved.day());
    return movedText.left(digits) + text.mid(digits);
}

// The date's parts for the old form "yyyy.mm.dd" that files may still hold.
QString withoutOldSeparators(const QString &date)
{
    static const QString oldForm = QStringLiteral("dddd.dd.dd");
    if (date.size() != oldForm.size() || date.at(4) != QLatin1Char('.') || date.at(7) != QLatin1Char('.'))
        return date;
    return QString(date).remove(QLatin1Char('.'));
}

// Walks a dataset or item and applies the profile to each attribute, depth first.
class ProfileWalk
{
public:
    ProfileWalk(const DeidProfile &profile, const QByteArray &key, int shiftDays)
        : m_profile(profile), m_key(key), m_shiftDays(shiftDays)
    {
    }

    // Returns an empty text or the first reason the walk could not do its work.
    QString walk(DcmItem &item)
    {
        for (unsigned long index = 0; index < item.card() && m_error.isEmpty();) {
            DcmElement *element = item.getElement(index);
            m_path.append(TagPathStep{element->getTag(), TagPathStep::noItem});
            const bool kept = apply(*element);
            m_path.removeLast();
            if (kept)
                ++index;
            else
                delete item.remove(index);
        }
        return m_error;
    }

private:
    // Applies the rule of element; false when it is to be removed.
    bool apply(DcmElement &element)
    {
        const DeidRule *rule = m_profile.ruleFor(element.getTag());
        DeidAction action = rule ? rule->action : DeidAction::Keep;
        if (action == DeidAction::Clean)
            action = cleanable(element) ? DeidAction::Keep : rule->basic;

        switch (action) {
        case DeidAction::Remove:
            return false;
        case DeidAction::Empty:
            element.clear();
            return true;
        case DeidAction::Dummy:
        case DeidAction::NewUid:
            // A UID's dummy is its replacement, which keeps references intact; a sequence's items are
            // de-identified in turn.
            if (isSequence(element))
                walkItems(element);
            else if (element.ident() == EVR_UI)
                replaceUids(element);
            else
                element.putString(dummyValue(element.ident()).toLatin1().constData());
            return true;
        case DeidAction::Keep:
        case DeidAction::Clean:
            if (isSequence(element))
                walkItems(element);
            else if (m_shiftDays != 0 && isDateVr(element.ident()))
                shiftDates(element);
            return true;
        }
        return true;
    }

    // Dates and date-times are cleaned by the shift of Modified Dates; a time stays what it was, as the
    // shift is of whole days.
    bool cleanable(const DcmElement &element) const
    {
        return m_shiftDays != 0 && (isDateVr(element.ident()) || element.ident() == EVR_TM);
    }

    void walkItems(DcmElement &element)
    {
        auto &sequence = static_cast<DcmSequenceOfItems &>(element);
        for (unsigned long index = 0; index < sequence.card() && m_error.isEmpty(); ++index) {
            m_path.last().item = int(index);
            walk(*sequence.getItem(index));
        }
        m_path.last().item = TagPathStep::noItem;
    }

    void replaceUids(DcmElement &element)
    {
        QStringList uids;
        for (unsigned long index = 0; index < element.getVM(); ++index) {
            OFString uid;
            element.getOFString(uid, index);
            uids << replacementUid(m_key, QByteArray(uid.c_str(), int(uid.size())));
        }
        element.putOFStringArray(uids.join(QLatin1Char('\\')).toLatin1().constData());
    }

    void shiftDates(DcmElement &element)
    {
        OFString value;
        element.getOFStringArray(value);
        bool ok = true;
        const QString shifted = shiftedDates(QString::fromLatin1(value.c_str()), element.ident(), m_shiftDays, &ok);
        if (!ok) {
            m_error = QStringLiteral("the date in %1 cannot be moved: it is not a date").arg(tagPathText(m_path));
            return;
        }
        element.putOFStringArray(shifted.toLatin1().constData());
    }

    const DeidProfile &m_profile;
    const QByteArray &m_key;
    const int m_shiftDays;
    QVector<TagPathStep> m_path;
    QString m_error;
};

// The codes of the profile and its options, in the order of the table's columns.
std::vector<DSRBasicCodedEntry> methodCodes(const DeidProfile &profile)
{
    std::vector<DSRBasicCodedEntry> codes{CODE_DCM_BasicApplicationConfidentialityProfile};
    const struct
    {
        DeidOption option;
        DSRBasicCodedEntry code;
    } optionCodes[] = {
        {DeidOption::RetainUids, CODE_DCM_RetainUIDsOption},
        {DeidOption::RetainDeviceIdentity, CODE_DCM_RetainDeviceIdentityOption},
        {DeidOption::RetainInstitutionIdentity, CODE_DCM_RetainInstitutionIdentityOption},
        {DeidOption::RetainPatientCharacteristics, CODE_DCM_RetainPatientCharacteristicsOption},
        {DeidOption::RetainFullDates, CODE_DCM_RetainLongitudinalTemporalInformationFullDatesOption},
        {DeidOption::RetainModifiedDates, CODE_DCM_RetainLongitudinalTemporalInformationModifiedDatesOption},
    };
    for (const auto &entry : optionCodes) {
        if (profile.has(entry.option))
            codes.push_back(entry.code);
    }
    return codes;
}

void setMarks(DcmDataset &dataset, const DeidProfile &profile)
{
    const std::vector<DSRBasicCodedEntry> codes = methodCodes(profile);
    QStringList meanings;
    auto *sequence = new DcmSequenceOfItems(DCM_DeidentificationMethodCodeSequence);
    for (const DSRBasicCodedEntry &code : codes) {
        meanings << QString::fromLatin1(code.CodeMeaning.c_str());
        auto *item = new DcmItem;
        item->putAndInsertOFStringArray(DCM_CodeValue, code.CodeValue);
        item->putAndInsertOFStringArray(DCM_CodingSchemeDesignator, code.CodingSchemeDesignator);
        item->putAndInsertOFStringArray(DCM_CodeMeaning, code.CodeMeaning);
        sequence->insert(item);
    }
    dataset.putAndInsertString(DCM_PatientIdentityRemoved, "YES");
    dataset.putAndInsertOFStringArray(DCM_DeidentificationMethod,
                                      meanings.join(QLatin1Char('\\')).toLatin1().constData());
    dataset.insert(sequence, true);
    const char *temporal = profile.has(DeidOption::RetainModifiedDates) ? "MODIFIED"
                           : profile.has(DeidOption::RetainFullDates)   ? "UNMODIFIED"
                                                                        : "REMOVED";
    dataset.putAndInsertString(DCM_LongitudinalTemporalInformationModified, temporal);
}

} // namespace

QString dummyValue(DcmEVR vr)
{
    switch (vr) {
    case EVR_DA:
        return QStringLiteral("19000101");
    case EVR_DT:
        return QStringLiteral("19000101000000");
    case EVR_TM:
        return QStringLiteral("000000");
    case EVR_AS:
        return QStringLiteral("000D");
    case EVR_AE:
    case EVR_CS:
    case EVR_LO:
    case EVR_LT:
    case EVR_PN:
    case EVR_SH:
    case EVR_ST:
    case EVR_UC:
    case EVR_UR:
    case EVR_UT:
        return QLatin1String(dummyText);
    default:
        return QStringLiteral("0"); // numbers, and one zero of a binary value
    }
}

QString shiftedDates(const QString &value, DcmEVR vr, int days, bool *ok)
{
    *ok = true;
    QStringList values = value.split(QLatin1Char('\\'));
    for (QString &one : values) {
        // A DA may be a range "from-to" with either side empty; a DT's "-" starts its offset from UTC.
        QStringList parts = vr == EVR_DA ? one.split(QLatin1Char('-')) : QStringList{one};
        for (QString &part : parts) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty())
                part = shiftedDate(vr == EVR_DA ? withoutOldSeparators(trimmed) : trimmed, vr == EVR_DT, days, ok);
        }
        one = parts.join(QLatin1Char('-'));
    }
    return *ok ? values.join(QLatin1Char('\\')) : value;
}

QString deidentifyFile(DcmFileFormat &fileFormat, const DeidProfile &profile, const QByteArray &key)
{
    DcmDataset &dataset = *fileFormat.getDataset();
    int shiftDays = 0;
    if (profile.has(DeidOption::RetainModifiedDates)) {
        OFString patientId;
        dataset.findAndGetOFStringArray(DCM_PatientID, patientId);
        shiftDays = dateShiftDays(key, QByteArray(patientId.c_str(), int(patientId.size())));
    }
    ProfileWalk walk(profile, key, shiftDays);
    DcmMetaInfo *meta = fileFormat.getMetaInfo();
    if (meta) {
        // The copy is a new file: the AE titles of whoever sent or stored the source (station names, as
        // the table's AE titles are) and the private information of the source's writer are not its own.
        for (const DcmTagKey &tag : {DCM_SourceApplicationEntityTitle, DCM_SendingApplicationEntityTitle,
                                     DCM_ReceivingApplicationEntityTitle, DCM_PrivateInformationCreatorUID,
                                     DCM_PrivateInformation})
            meta->findAndDeleteElement(tag);
    }
    QString error = meta ? walk.walk(*meta) : QString();
    if (error.isEmpty())
        error = walk.walk(dataset);
    if (error.isEmpty())
        setMarks(dataset, profile);
    return error;
}
