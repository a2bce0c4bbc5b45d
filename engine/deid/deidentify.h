#ifndef KESTRIN_DEIDENTIFY_H
#define KESTRIN_DEIDENTIFY_H

// Qt
#include <QByteArray>
#include <QString>

// DCMTK
#include "dcmtk/dcmdata/dcvr.h"

// Kestrin
#include "engine/deid/deidprofile.h"

class DcmFileFormat;

// Applies profile to the file meta information and the dataset of fileFormat, in every sequence item (the
// meta information also loses the source's AE titles and private information), and
// marks the dataset as de-identified: Patient Identity Removed (0012,0062) YES, De-identification Method
// (0012,0063) and its Code Sequence (0012,0064) with the profile's code and one per option, Longitudinal
// Temporal Information Modified (0028,0303) MODIFIED, UNMODIFIED or REMOVED. UIDs are replaced under key;
// under Modified Dates every date and date-time that stays moves back by the days of the patient's shift
// (from key and the Patient ID the dataset had). Returns an empty text, or why the file cannot be
// de-identified (a date that cannot be moved); the dataset is then half done and must not be written.
QString deidentifyFile(DcmFileFormat &fileFormat, const DeidProfile &profile, const QByteArray &key);

// The dummy value of a D action for an attribute of vr, as text the library's putString takes; it passes
// the library's checks of that VR (a UI gets its replacement UID instead).
QString dummyValue(DcmEVR vr);

// value of a DA or DT attribute moved back by days: each date of several values and of a DA range, at the
// precision it has (a DT keeps its time and offset). An empty value stays empty. False in ok, and value
// unchanged, when a non-empty part is no date.
QString shiftedDates(const QString &value, DcmEVR vr, int days, bool *ok);

#endif // KESTRIN_DEIDENTIFY_H
