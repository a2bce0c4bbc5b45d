// Qt
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

// DCMTK
#include "dcmtk/oflog/oflog.h"

// Kestrin
#include "engine/workspace/about.h"
#include "engine/workspace/launchplan.h"
#include "window/mainwindow.h"

namespace {

// Prints the text --help or --version asks for and exits, without a window: a terminal without a display
// gets it too. --version names the Qt and DCMTK versions in use, as the "About" box does.
void printTextOnly(int &argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    QCoreApplication::setApplicationVersion(versionWithLibraries());
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (asksOnlyForText(arguments))
        printTextOnly(argc, argv);

    QApplication app(argc, argv);
    setApplicationIdentity();
    // The library's warnings (a value of odd length, a length past the file's end, ...) reach no one in a
    // window, and a small crafted file can give hundreds of thousands of them; what decides whether a file
    // opens or saves is in the status log. Errors still go to standard error.
    OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);
    int result = 0;
    {
        MainWindow window;
        window.followLaunchPlan(planLaunch(parser.positionalArguments(), QDir::currentPath()));
        window.show();
        result = app.exec();
    }
    return result;
}
