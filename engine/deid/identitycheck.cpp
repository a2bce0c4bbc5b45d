/*
 * Collects identifying texts from a source dataset, then searches a de-identified copy for any of
 * them. identityTexts reads a fixed set of attributes, skips those a chosen option retains, and
 * splits names into components so each is sought on its own. identityLeft runs one IdentitySearch
 * over the file meta information and then the dataset, stopping at the first hit. Matching is by
 * lowercased substring, and the message names the tag path where the text was found.
 */
#include "engine/deid/identitycheck.h"

// Qt
#include <QList>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcsequen.h"

// Kestrin
#include "engine/attributes/tagpath.h"

namespace {

// Shorter texts would be found by chance in values of other meaning.
const int shortestIdentity = 4;

const DcmTagKey identifyingAttributes[] = {
    DCM_PatientName,
    DCM_PatientID,
    DcmTagKey(0x0010, 0x1000), // Other Patient IDs
    DCM_AccessionNumber,
    DCM_PatientBirthDate,
    DCM_InstitutionName,
    DCM_ReferringPhysicianName,
    DCM_ConsultingPhysicianName,
    DCM_PhysiciansOfRecord,
    DCM_PerformingPhysicianName,
    DCM_NameOfPhysiciansReadingStudy,
    DCM_RequestingPhysician,
};

// The parts of value worth looking for: its values, and for a name each of its components and groups.
QList<QByteArray> partsOf(const QByteArray &value, bool isName)
{
    // "ABCD^EFGH\IJKL" as a name gives ABCD, EFGH and IJKL. Groups split at = before components
    // split at ^, and short parts are dropped later.
    QList<QByteArray> parts;
    for (const QByteArray &one : value.split('\\')) {
        if (!isName) {
            parts << one.trimmed();
            continue;
        }
        for (const QByteArray &group : one.split('='))
            for (const QByteArray &component : group.split('^'))
                parts << component.trimmed();
    }
    return parts;
}

// Walks every text value of an item and its sequences, looking for the texts.
class IdentitySearch
{
public:
    explicit IdentitySearch(const QVector<IdentityText> &texts) : m_texts(texts)
    {
        // Texts are lowercased once here and each value in look, so the comparison ignores case.
        for (IdentityText &text : m_texts)
            text.text = text.text.toLower();
    }

    QString search(DcmItem &item)
    {
        // m_found ends both loops once set. The recursive calls share m_path, so each step is
        // removed after its element and the caller's path is restored.
        for (unsigned long index = 0; index < item.card() && m_found.isEmpty(); ++index) {
            DcmElement *element = item.getElement(index);
            m_path.append(TagPathStep{element->getTag(), TagPathStep::noItem});
            if (element->ident() == EVR_SQ) {
                auto *sequence = static_cast<DcmSequenceOfItems *>(element);
                for (unsigned long itemIndex = 0; itemIndex < sequence->card() && m_found.isEmpty(); ++itemIndex) {
                    // The item's index goes into the step so the message says which item held the
                    // text.
                    m_path.last().item = int(itemIndex);
                    search(*sequence->getItem(itemIndex));
                }
            } else if (element->isaString() && element->ident() != EVR_UI) {
                m_path.last().item = TagPathStep::noItem;
                look(*element);
            }
            m_path.removeLast();
        }
        return m_found;
    }

private:
    void look(DcmElement &element)
    {
        OFString value;
        // All values come joined by backslashes, so one contains test covers a multi-valued
        // attribute.
        if (element.getOFStringArray(value).bad() || value.empty())
            return;
        const QByteArray lower = QByteArray(value.c_str(), int(value.size())).toLower();
        for (const IdentityText &text : m_texts) {
            if (lower.contains(text.text)) {
                m_found = QStringLiteral("the copy still holds %1 in %2").arg(text.attribute, tagPathText(m_path));
                return;
            }
        }
    }

    QVector<IdentityText> m_texts;
    QVector<TagPathStep> m_path;
    QString m_found;
};

} // namespace

QVector<IdentityText> identityTexts(DcmDataset &source, const DeidProfile &profile)
{
    QVector<IdentityText> texts;
    for (const DcmTagKey &tag : identifyingAttributes) {
        const DeidRule *rule = profile.ruleFor(tag);
        OFString value;
        // An attribute the source lacks adds nothing. One with no table row is still taken, named
        // by the dictionary instead.
        if ((rule && rule->retained) || source.findAndGetOFStringArray(tag, value).bad())
            continue;
        const bool isName = DcmTag(tag).getEVR() == EVR_PN;
        for (const QByteArray &part : partsOf(QByteArray(value.c_str(), int(value.size())), isName)) {
            // A part shorter than four bytes, such as "AB", is dropped; an eight-digit birth date
            // stays.
            if (part.size() >= shortestIdentity)
                texts << IdentityText{rule ? rule->name : QString::fromLatin1(DcmTag(tag).getTagName()), part};
        }
    }
    return texts;
}

QString identityLeft(DcmFileFormat &copy, const QVector<IdentityText> &texts)
{
    if (texts.isEmpty())
        return QString();
    IdentitySearch search(texts);
    // The same search object runs twice: after the meta information, an empty m_found lets the
    // dataset pass run.
    QString found = copy.getMetaInfo() ? search.search(*copy.getMetaInfo()) : QString();
    return found.isEmpty() ? search.search(*copy.getDataset()) : found;
}
