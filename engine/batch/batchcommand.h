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
    DeidRequest deid; // --deidentify and its options
};

// The command line read: the command, or the text to print instead of running (the help, or a usage error).
struct ParsedCommand
{
    BatchCommand command;
    QString usageError; // empty when the command line is valid
    QString helpText;   // set when the help was asked for
};

// Reads the arguments (the program's name first). The edits are the rows of --table in order, then each
// --set, then each --delete.
ParsedCommand parseBatchCommand(const QStringList &arguments);

// The rows of a tab-separated table of tag and value, one a line; empty lines and lines starting with "#"
// are skipped. A row whose value is "(delete attribute)", as a deletion row of the tag table reads, deletes
// the attribute. Sets error (naming the line) and returns nothing when a line has no tab or the file cannot
// be read.
QList<AttributeEdit> readEditTable(const QString &path, QString *error);

// The files of a batch in order: each named file as it is, each named folder walked recursively with its
// entries in name order. Folders named "mod" (the copies of an earlier run) and symbolic links to folders
// are not walked into.
QStringList batchFiles(const QStringList &inputs);

// Runs the command: one outcome line per file on out, in input order, whatever the number of workers;
// the summary (and a progress line when showProgress) on err; the report when asked for. Returns the
// exit status.
int runBatchCommand(const BatchCommand &command, QTextStream &out, QTextStream &err, bool showProgress);

// Parses the arguments and runs the command, printing the help or a usage error where they apply.
int batchMain(const QStringList &arguments, QTextStream &out, QTextStream &err, bool showProgress);

#endif // KESTRIN_BATCHCOMMAND_H
