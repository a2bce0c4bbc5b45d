/*
 * Describes the command line for QCommandLineParser and turns its positional paths into a
 * LaunchPlan. asksOnlyForText looks at the raw arguments, so the caller can decide before any
 * window exists; planLaunch sorts each path by what it is on disk and then chooses between one
 * opened file and a batch list.
 */
#include "engine/workspace/launchplan.h"

// Qt
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Kestrin DICOM batch editor: views and edits the attributes of DICOM files."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("paths"),
                                 QStringLiteral("A DICOM file to open, a folder to show, or several files "
                                                "for the batch list of \"Save All\"."),
                                 QStringLiteral("[FILE... | FOLDER]"));
}

bool asksOnlyForText(const QStringList &arguments)
{
    // Each argument is compared whole, so "--version" counts but "--versions" does not.
    static const QStringList textOptions{QStringLiteral("-h"), QStringLiteral("-?"), QStringLiteral("--help"),
                                         QStringLiteral("--help-all"), QStringLiteral("-v"),
                                         QStringLiteral("--version")};
    for (const QString &argument : arguments)
        if (textOptions.contains(argument))
            return true;
    return false;
}

LaunchPlan planLaunch(const QStringList &arguments, const QString &workingDir)
{
    LaunchPlan plan;
    QStringList files;
    for (const QString &argument : arguments) {
        // An absolute argument stays as it is and a relative one is resolved against workingDir;
        // cleanPath then drops "." and ".." parts.
        const QFileInfo info(QDir(workingDir).absoluteFilePath(argument));
        // Each later folder replaces the earlier one, so the last given wins.
        if (info.isDir())
            plan.folder = QDir::cleanPath(info.absoluteFilePath());
        else if (info.isFile())
            files << QDir::cleanPath(info.absoluteFilePath());
        else
            plan.missing << argument;
    }
    // No file leaves both file and batchFiles empty; two or more fill batchFiles only, with file
    // left empty.
    if (files.size() == 1)
        plan.file = files.first();
    else
        plan.batchFiles = files;
    // For the files "a/b/c.dcm" and "d/e.dcm" with no folder given, "a/b" is shown.
    if (plan.folder.isEmpty() && !files.isEmpty())
        plan.folder = QFileInfo(files.first()).absolutePath();
    return plan;
}
