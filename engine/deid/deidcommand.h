#ifndef KESTRIN_DEIDCOMMAND_H
#define KESTRIN_DEIDCOMMAND_H

// Qt
#include <QString>
#include <QStringList>
#include <QVector>

// Kestrin
#include "engine/batch/edittypes.h"
#include "engine/deid/deidcopy.h"
#include "engine/deid/deidprofile.h"

class QCommandLineParser;

// The de-identification options of kestrin-batch.
struct DeidRequest
{
    bool enabled = false; // --deidentify
    QVector<DeidOption> options;
    QString keyPath;
    bool mapsPatients = false;
    PatientMap patients;
    bool allowBurnedIn = false;
};

// Adds --deidentify, --retain, --clean, --uid-key, --patients and --allow-burned-in to parser.
void addDeidOptions(QCommandLineParser &parser);

// Reads the options into request (the patients file too). Returns an empty text, or the usage error: an
// unknown or unimplemented option, Full Dates with Modified Dates, a patients file that cannot be read, a
// de-identification option without --deidentify, or --deidentify without the output folder.
QString readDeidOptions(const QCommandLineParser &parser, bool hasOutputFolder, DeidRequest &request);

// Gets the key (read, created, or fresh for this run) and puts the de-identified copy's transform into
// choice, whose output directory is the folder the copies go below (a choice of the sources' own folders is
// refused). notes gets the lines to tell the user (a key made for this run only, a key file created).
// Returns an empty text or why the run cannot start.
QString startDeid(const DeidRequest &request, OutputChoice &choice, QStringList *notes);

#endif // KESTRIN_DEIDCOMMAND_H
