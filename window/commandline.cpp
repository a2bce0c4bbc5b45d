// MainWindow operations: the paths given on the command line.
#include "window/mainwindow.h"

// Kestrin
#include "engine/workspace/launchplan.h"

void MainWindow::followLaunchPlan(const LaunchPlan &plan)
{
    if (!plan.folder.isEmpty())
        showFolder(plan.folder);
    for (const QString &missing : plan.missing)
        logLine(QStringLiteral("<b>Not found: </b>%1").arg(missing.toHtmlEscaped()));
    addToBatchList(plan.batchFiles);
    if (!plan.file.isEmpty())
        openFile(plan.file);
}
