// Qt
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

// Kestrin
#include "engine/workspace/about.h"
#include "engine/workspace/launchplan.h"
#include "window/mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app); // --help and --version print and exit here
    int result = 0;
    {
        MainWindow window;
        window.followLaunchPlan(planLaunch(parser.positionalArguments(), QDir::currentPath()));
        window.show();
        result = app.exec();
    }
    return result;
}
