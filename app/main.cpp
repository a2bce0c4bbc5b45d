// Qt
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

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
