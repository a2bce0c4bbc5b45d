#ifndef KESTRIN_LAUNCHPLAN_H
#define KESTRIN_LAUNCHPLAN_H

// Qt
#include <QString>
#include <QStringList>

class QCommandLineParser;

// What the window does with the paths given on the command line.
struct LaunchPlan
{
    QString folder;         // shown in the folder tree and the file list; empty: the usual start folder
    QString file;           // opened into the attribute tree; empty: none
    QStringList batchFiles; // put on the batch list of "Save All"
    QStringList missing;    // arguments that name nothing on disk, as given
};

// The options and arguments of the command line: --help, --version and the paths.
void describeCommandLine(QCommandLineParser &parser);

// True when arguments (the program's name left out) ask for --help or --version, which print and exit
// without a window, so without a display.
bool asksOnlyForText(const QStringList &arguments);

// The plan for the given path arguments, relative ones taken from workingDir. One file is opened and its
// folder shown; a folder is shown (the last one when several are given); two files or more go to the batch
// list, with the first one's folder shown unless a folder is given.
LaunchPlan planLaunch(const QStringList &arguments, const QString &workingDir);

#endif // KESTRIN_LAUNCHPLAN_H
