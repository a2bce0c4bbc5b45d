// kestrin-batch: the batch transaction of the editor for scripts and job runners, without a window.

// Qt
#include <QCoreApplication>
#include <QStringList>
#include <QLoggingCategory>
#include <QTextStream>

// DCMTK
#include "dcmtk/oflog/oflog.h"

#include <cstdio>
#include <unistd.h>

// Kestrin
#include "engine/batch/batchcommand.h"
#include "engine/batch/filenames.h"
#include "engine/batch/stopsignals.h"

int main(int argc, char *argv[])
{
    // Before the arguments are read: every name given or found is taken by its bytes.
    useByteExactFileNames();
    catchStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrin-batch"));
    // The library's warnings and the setter's debug lines would bury the one line per file; every reason
    // that decides a file's outcome is in its line.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // From the bytes themselves: Qt 6 reads the arguments as UTF-8 whatever the codec, and a value that is
    // not UTF-8 must reach the checks as it was given.
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << nameFromBytes(QByteArray(argv[index]));
    return batchMain(arguments, out, err, isatty(STDERR_FILENO));
}
