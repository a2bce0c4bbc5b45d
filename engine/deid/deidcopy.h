#ifndef KESTRIN_DEIDCOPY_H
#define KESTRIN_DEIDCOPY_H

// Qt
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

// Kestrin
#include "engine/batch/copytransform.h"
#include "engine/deid/deidprofile.h"

// The new identity of one patient of a study of many.
struct Pseudonym
{
    QString patientId;
    QString patientName;
};

// The patients of a --patients file by original Patient ID (its bytes as UTF-8).
using PatientMap = QHash<QByteArray, Pseudonym>;

// Reads a patients file: lines "original Patient ID<TAB>new Patient ID<TAB>new Patient's Name" in UTF-8;
// empty lines and lines starting with "#" are skipped. Sets error, naming the line, and returns nothing
// when a line lacks a field, an original ID comes twice, or the file cannot be read.
PatientMap readPatientMap(const QString &path, QString *error);

// What a de-identification is asked to do.
struct DeidSettings
{
    QVector<DeidOption> options; // implemented ones only
    QByteArray key;
    bool mapsPatients = false;   // only the patients of patients are copied
    PatientMap patients;
    bool allowBurnedIn = false;
    QString outputDirectory;     // must exist
};

// The de-identified copy, as the edited-copy transaction makes it: a file marked as having burned-in
// annotation is refused; the profile is applied (deid/deidentify.h); the patient's pseudonym set; then the
// user's edits; then the identity check (deid/identitycheck.h) refuses a copy in which the source's
// patient can still be found. The copy goes to <out>/<Study Instance UID>/<Series Instance UID>/<SOP
// Instance UID>.dcm, with the copy's UIDs, and never replaces a file: an existing one is refused as
// "exists". Each refusal names its reason.
class DeidCopy : public CopyTransform
{
public:
    explicit DeidCopy(DeidSettings settings);

    OutputTarget prepareCopy(DcmFileFormat &fileFormat, const QString &sourcePath,
                             const std::function<bool()> &setEdits) const override;

private:
    DeidSettings m_settings;
    DeidProfile m_profile;
};

#endif // KESTRIN_DEIDCOPY_H
