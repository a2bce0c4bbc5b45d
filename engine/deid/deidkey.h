#ifndef KESTRIN_DEIDKEY_H
#define KESTRIN_DEIDKEY_H

// Qt
#include <QByteArray>
#include <QString>

// The secret key of a de-identification: it makes each replaced UID and each patient's date shift the same
// in every file, run and shard that uses it, and impossible to trace back without it. It is never written
// into a copy, a report or the log.

// The size of a key in bytes.
const int deidKeySize = 32;

// A fresh key from the system's secure random source.
QByteArray freshDeidKey();

// The key held in path, or a fresh one written there (mode 0600) when no file of that name exists. A key
// file created by another process at the same moment is read instead: the file takes its name only once
// it holds the whole key, and never replaces one. Returns an empty key and sets error when the file cannot
// be read or created, or does not hold exactly deidKeySize bytes. created tells whether it was made now.
QByteArray readOrCreateDeidKey(const QString &path, bool *created, QString *error);

// The UID that replaces uid under key: "2.25." and the decimal of the first 128 bits of the HMAC-SHA256 of
// uid (its padding removed).
QString replacementUid(const QByteArray &key, const QByteArray &uid);

// The number of days (365 to 3650) by which the dates of the patient with patientId move back under key.
int dateShiftDays(const QByteArray &key, const QByteArray &patientId);

#endif // KESTRIN_DEIDKEY_H
