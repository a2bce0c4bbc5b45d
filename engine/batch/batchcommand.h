#ifndef KESTRIN_BATCHCOMMAND_H
#define KESTRIN_BATCHCOMMAND_H

// Qt
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Kestrin
#include "engine/batch/edittypes.h"
#include "engine/deid/deidcommand.h"

// kestrin-batch: the "Save All" transaction for every file named on the command line or found in a named
// folder, without a window.

// The exit statuses of the command.
enum BatchExitStatus
{
    EveryFileWritten = 0, // every file was written with every edit (or there was no file)
    SomeFileNotWritten = 1,
    UsageError = 2
};

// What one run is asked to do.
struct BatchCommand
{
    QStringList inputs; // files and folders as given
    QList<AttributeEdit> edits;
    OutputChoice choice;
    int jobs = 1;
    QString reportPath;
    bool replaceReport = false; // --force-report: an existing file at reportPath may be replaced
    DeidRequest deid; // --deidentify and its options
};

// The command line read: the command, or the text to print instead of running (the help, or a usage error).
struct ParsedCommand
{
    BatchCommand command;
    QString usageError; // empty when the command line is valid
    QString helpText;   // set when the help was asked for
    bool versionAsked = false;
};

// Reads the arguments (the program's name first). The edits are the rows of --table in order, then each
// --set, then each --delete.
ParsedCommand parseBatchCommand(const QStringList &arguments);

// The rows of a tab-separated table of tag and value, one a line; empty lines and lines starting with "#"
// are skipped. A row whose value is "(delete attribute)", as a deletion row of the tag table reads, deletes
// the attribute. Sets error (naming the line) and returns nothing when the file cannot be read, or a line
// has no tab, holds NUL or a byte that is not UTF-8, or a value that characterProblem refuses for the VR
// the dictionary gives its tag (a tab, for one, in any but ST, LT and UT).
QList<AttributeEdit> readEditTable(const QString &path, QString *error);

// The files of a batch in order: each named file as it is, each named folder walked recursively with its
// entries in name order. Folders named "mod" (the copies of an earlier run) and symbolic links to folders
// are not walked into. Every other entry is listed, whatever its name's bytes or kind (a FIFO, a socket, a
// device, a link that leads nowhere or into a loop), to be accounted for in the batch.
QStringList batchFiles(const QStringList &inputs);

// Runs the command: one outcome line per file on out, in input order, whatever the number of workers,
// its fields escaped (escapedField); the summary (and a progress line when showProgress) on err; the report
// when asked for. Once a stop signal came (stopsignals.h), no further file is handed out and the rest are
// left undone. Returns the exit status, 128 + the signal's number after a stop.
int runBatchCommand(const BatchCommand &command, QTextStream &out, QTextStream &err, bool showProgress);

// Parses the arguments and runs the command, printing the help or a usage error where they apply.
int batchMain(const QStringList &arguments, QTextStream &out, QTextStream &err, bool showProgress);

#endif // KESTRIN_BATCHCOMMAND_H
