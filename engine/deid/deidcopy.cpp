/*
 * Reads a patients file into the map of pseudonyms, and prepares each de-identified copy for the
 * edited-copy transaction. prepareCopy changes the loaded file in place. First it refuses a file
 * with burned-in annotation or an unlisted Patient ID, and records the identity texts before the
 * profile runs. It then applies the profile and the pseudonym, calls setEdits, and checks that
 * none of the recorded identity is left. Only after that does it build the output path from the
 * copy's UIDs, creating the study and series folders and listing the folders to flush. Each
 * refusal is an OutputTarget with an empty path and a reason.
 */
#include "engine/deid/deidcopy.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "engine/batch/attributesetter.h"
#include "engine/batch/condition.h"
#include "engine/batch/tablelines.h"
#include "engine/deid/deidentify.h"
#include "engine/deid/identitycheck.h"

namespace {

// A refusal is a target with no path, the reason, and no folders to flush.
OutputTarget refused(const QString &reason)
{
    return OutputTarget{QString(), reason, {}};
}

QByteArray valueOf(DcmItem &item, const DcmTagKey &tag)
{
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    // A missing attribute leaves value empty, and the result of the lookup is not checked.
    // Trimming makes a value padded with a trailing space compare, and name files, as its bare
    // text.
    return QByteArray(value.c_str(), int(value.size())).trimmed();
}

// The UID as a folder or file name: digits and dots only, so that no value can lead out of the output
// folder.
bool isPlainUid(const QByteArray &uid)
{
    // 64 is the longest UID DICOM allows. For example, "1.2.840" passes, while "1..2", ".1", "1."
    // and "../x" fail, so no part of the path can be empty or a parent reference.
    if (uid.isEmpty() || uid.size() > 64 || uid.startsWith('.') || uid.endsWith('.') || uid.contains(".."))
        return false;
    return std::all_of(uid.begin(), uid.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

} // namespace

PatientMap readPatientMap(const QString &path, QString *error)
{
    QString readError;
    const QVector<TableLine> lines = readTableLines(path, &readError);
    if (!readError.isEmpty()) {
        *error = QStringLiteral("--patients \"%1\": %2").arg(path, readError);
        return {};
    }
    PatientMap patients;
    for (const TableLine &line : lines) {
        if (!line.problem.isEmpty()) {
            *error = QStringLiteral("--patients \"%1\", line %2: %3").arg(path).arg(line.number).arg(line.problem);
            return {};
        }
        const QStringList fields = line.text.split(QLatin1Char('\t'));
        // The original ID is trimmed and kept as UTF-8. prepareCopy looks it up with the trimmed
        // bytes of the dataset's Patient ID, so the match is byte for byte.
        const QByteArray original = fields.value(0).trimmed().toUtf8();
        // "A\tB\t" is accepted with an empty new name, but an empty new ID, or two or four fields,
        // is refused.
        if (fields.size() != 3 || original.isEmpty() || fields.at(1).trimmed().isEmpty()) {
            *error = QStringLiteral("--patients \"%1\", line %2: expected PATIENT_ID<TAB>NEW_ID<TAB>NEW_NAME")
                         .arg(path)
                         .arg(line.number);
            return {};
        }
        // The whole file is rejected at the second line of an ID, and the first line is not kept
        // either.
        if (patients.contains(original)) {
            *error = QStringLiteral("--patients \"%1\", line %2: the patient is listed twice")
                         .arg(path)
                         .arg(line.number);
            return {};
        }
        patients.insert(original, Pseudonym{fields.at(1).trimmed(), fields.at(2).trimmed()});
    }
    return patients;
}

// m_profile is built from m_settings.options after the move. This works because m_settings is
// declared before m_profile, and members are initialised in declaration order.
DeidCopy::DeidCopy(DeidSettings settings) : m_settings(std::move(settings)), m_profile(m_settings.options)
{
}

OutputTarget DeidCopy::prepareCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                                   const std::function<bool()> &setEdits) const
{
    Q_UNUSED(sourcePath)
    DcmDataset &dataset = *fileFormat.getDataset();
    // The value is compared after trimming and upper-casing, so "yes " counts as YES.
    if (!m_settings.allowBurnedIn && valueOf(dataset, DCM_BurnedInAnnotation).toUpper() == "YES")
        return refused(QStringLiteral("pixel data may show identity (Burned In Annotation is YES)"));

    const QByteArray patientId = valueOf(dataset, DCM_PatientID);
    // The lookup happens before the profile runs, because the walk may replace or remove the
    // Patient ID.
    const auto pseudonym = m_settings.patients.constFind(patientId);
    if (m_settings.mapsPatients && pseudonym == m_settings.patients.constEnd())
        return refused(QStringLiteral("its Patient ID is not in the patients file"));

    // The identity texts are taken before deidentifyFile changes the dataset, so that identityLeft
    // can search the finished copy for the source's values.
    const QVector<IdentityText> identity = identityTexts(dataset, m_profile);
    const QString failed = deidentifyFile(fileFormat, m_profile, m_settings.key);
    if (!failed.isEmpty())
        return refused(failed);
    // The pseudonym is set after the profile, which would otherwise remove or blank it. It is set
    // before the user's edits, so those edits can still change it.
    if (m_settings.mapsPatients) {
        for (const auto &value : {qMakePair(QStringLiteral("(0010,0020)"), pseudonym->patientId),
                                  qMakePair(QStringLiteral("(0010,0010)"), pseudonym->patientName)}) {
            const OFCondition status = setAttributeFromText(&dataset, value.first, value.second);
            if (status.bad())
                return refused(QStringLiteral("the patients file's value for %1 cannot be set: %2")
                                   .arg(value.first, conditionText(status)));
        }
    }
    // A failed edit refuses the copy with an empty reason.
    if (!setEdits())
        return refused(QString());
    // The identity check runs after the edits, so an edit that writes the patient's identity back
    // is caught too.
    const QString left = identityLeft(fileFormat, identity);
    if (!left.isEmpty())
        return refused(left);

    // These UIDs are read after the profile, so the path uses the copy's UIDs as the profile left
    // them.
    const QByteArray study = valueOf(dataset, DCM_StudyInstanceUID);
    const QByteArray series = valueOf(dataset, DCM_SeriesInstanceUID);
    const QByteArray instance = valueOf(dataset, DCM_SOPInstanceUID);
    for (const auto &uid : {qMakePair(QStringLiteral("Study Instance UID"), study),
                            qMakePair(QStringLiteral("Series Instance UID"), series),
                            qMakePair(QStringLiteral("SOP Instance UID"), instance)}) {
        if (!isPlainUid(uid.second))
            return refused(QStringLiteral("the copy cannot be named: its %1 is missing or no UID").arg(uid.first));
    }
    // The study's and the series' folders, each flushed in the folder that holds it: another worker may have
    // made either a moment ago, and its copy may come later.
    OutputTarget target;
    QString folder = QDir(m_settings.outputDirectory).absolutePath();
    // When the output folder itself is made here, its parent is flushed too, so that the new
    // folder's entry lasts.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return refused(QStringLiteral("the folder %1 cannot be created").arg(folder));
        target.foldersToFlush << QFileInfo(folder).absolutePath();
    }
    // For out/1.2/1.2.3/1.2.3.4.dcm, foldersToFlush gets out and then out/1.2, each holding the
    // folder just made below it.
    for (const QByteArray &level : {study, series}) {
        target.foldersToFlush << folder;
        folder += QLatin1Char('/') + QString::fromLatin1(level);
        // The single mkdir, with mode 0777 reduced by the umask, treats EEXIST as success when the
        // name is a directory. This way a folder that another worker made at the same moment is
        // used rather than refused.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST || !QFileInfo(folder).isDir())
                return refused(
                    QStringLiteral("the folder %1 cannot be created: %2").arg(folder, qt_error_string(error)));
        }
    }
    target.path = folder + QLatin1Char('/') + QString::fromLatin1(instance) + QStringLiteral(".dcm");
    struct stat existing = {};
    // lstat does not follow links, so a link at the name counts as existing and is never written
    // through.
    if (::lstat(QFile::encodeName(target.path).constData(), &existing) == 0) // a dangling link too
        return refused(QStringLiteral("%1 exists").arg(target.path));
    return target;
}
