// Opening damaged files: every kept damaged input (tests/fuzz/regressions) and a few generated ones, each
// opened through MainWindow::parseFile in a child process of its own, with the read-error question answered
// "Yes". Figures: the wall time of the open and the peak resident size (VmHWM) above that of the idle window
// in the same run. Goal: every damaged file below 1 MB opens, or is refused, within 2 s and 300 MiB.

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextStream>

// Kestrin
#include "window/mainwindow.h"
#include "bench/benchresult.h"
#include "bench/childfigures.h"
#include "bench/windowchild.h"
#include "tests/dicomfixtures.h"

#include <algorithm>

namespace {

QTextStream out(stdout);

// A child that has not finished by then is stopped and its figures reported as over the limit.
const int childLimitMs = 120000;

// What the child reports of the open: the log's last line.
QString lastLogLine(MainWindow &window)
{
    return window.findChild<QTextEdit *>("textLog")->toPlainText().split('\n').last();
}

// Generated damaged files that are not kept in the repository: deep nesting, plain and deflated.
QStringList generatedFiles(const QTemporaryDir &dir)
{
    QStringList paths;
    const struct
    {
        const char *name;
        int levels;
        E_TransferSyntax xfer;
    } nested[] = {{"nested-200000-levels-deflated.dcm", 200000, EXS_DeflatedLittleEndianExplicit},
                  {"nested-200000-levels.dcm", 200000, EXS_LittleEndianImplicit}};
    for (const auto &file : nested) {
        const QString path = dir.filePath(file.name);
        if (fixtures::writeNestedFile(path, file.levels, file.xfer) == "Normal")
            paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    if (isWindowChild(argc, argv))
        return openInWindowAndReport(argc, argv, childPath(argc, argv), lastLogLine);

    QCoreApplication app(argc, argv);
    const QString kept = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KESTRIN_DAMAGED_DIR);
    QStringList paths;
    for (const QFileInfo &info : QDir(kept).entryInfoList({"*.dcm"}, QDir::Files, QDir::Name))
        paths << info.filePath();
    QTemporaryDir dir;
    paths << generatedFiles(dir);

    const ChildFigures idle = measureInChild({"--open"}, childLimitMs);
    out << "idle window: " << QString::number(idle.kilobytes / 1024.0, 'f', 1) << " MiB\n";
    qint64 slowestMs = 0;
    qint64 largestKilobytes = 0;
    QString slowest;
    QString largest;
    for (const QString &path : qAsConst(paths)) {
        const qint64 size = QFileInfo(path).size();
        const ChildFigures figures = measureInChild({"--open", path}, childLimitMs);
        const qint64 above = figures.kilobytes < 0 ? -1 : figures.kilobytes - idle.kilobytes;
        const QString name = QFileInfo(path).fileName();
        out << name << " (" << size << " bytes): " << figures.ms << " ms, "
            << (above < 0 ? QString("?") : QString::number(above / 1024.0, 'f', 1)) << " MiB above idle; "
            << figures.detail << "\n";
        out.flush();
        if (size >= 1024 * 1024)
            continue;
        if (figures.ms > slowestMs || figures.kilobytes < 0) {
            slowestMs = figures.kilobytes < 0 ? childLimitMs : figures.ms;
            slowest = name;
        }
        if (above > largestKilobytes) {
            largestKilobytes = above;
            largest = name;
        }
    }
    printResult("slowest open of a damaged file below 1 MB (" + slowest.toStdString() + ")",
                figureText(slowestMs / 1000.0, 2, "s"), "goal 2 s", slowestMs / 2000.0, "below 2 s");
    printResult("largest peak memory above the idle window, damaged file below 1 MB (" +
                    largest.toStdString() + ")",
                figureText(largestKilobytes / 1024.0, 1, "MiB"), "goal 300 MiB",
                largestKilobytes / 1024.0 / 300, "below 300 MiB");
    return 0;
}
