// "Save All" and "Save" against the reference tools, every contender a whole process on the same files under
// the same conditions: before each run the previous outputs are removed and every dirty page is flushed
// (sync), so that no side writes back another's data inside its timing. Contenders: the window's "Save All"
// (a fresh process: the window, the first file open, the list and one table row, the click, the exit);
// kestrin-batch with as many workers as "Save All" (the click alone is compared with its whole process,
// whose start costs little beside the window's); dcmodify on a fresh copy of the same files (it edits in
// place); `cp -r` of the same files (reading and writing the bytes); and `cp -r` followed by a flush of every
// copy (sync of the copied files).
// Sets: 1,000 files of 512 x 512 x 16 bits (0.5 MB) and files of 10 to 40 such frames (5 to 21 MB). Then
// "Save" of one large multi-frame file against `cp`, with its peak memory against the file size.
//
// Usage: bench_saveall [small count] [large count] [rounds] [large file frames] (default 1000 120 3 2000).

// Qt
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

// Kestrin
#include "window/mainwindow.h"
#include "bench/benchresult.h"
#include "bench/childprocess.h"
#include "tests/dicomfixtures.h"

namespace {

const unsigned imageSize = 512;
const char *const newName = "Bench^Patient";
// As many workers as the window's Save All uses.
const int saveAllWorkers = 4;

// A 512 x 512 x 16-bit monochrome image of the given number of frames with the usual identifying attributes.
bool writeSource(const QString &path, unsigned frames)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, imageSize, imageSize, 16, frames);
    return fixtures::writeFile(path, *dataset) == "Normal";
}

QStandardItemModel *modelOf(MainWindow &window, const char *view)
{
    return qobject_cast<QStandardItemModel *>(window.findChild<QAbstractItemView *>(view)->model());
}

// The program's debug lines (two per attribute set) would only measure the terminal.
void dropDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

QStringList dicomFiles(const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({"*.dcm"}, QDir::Files, QDir::Name))
        paths << QDir(folder).filePath(name);
    return paths;
}

// Child: "Save All" of the first count files of folder in a fresh window; each copy goes to the "mod"
// folder beside its source. Prints the click's times, the peak memory of the click above the window before
// it, and the number of "Saved to" lines.
int saveAllInWindow(int argc, char *argv[], const QString &folder, int count)
{
    QApplication app(argc, argv);
    qInstallMessageHandler(dropDebugLines);
    const QStringList paths = dicomFiles(folder).mid(0, count);
    MainWindow window;
    window.show();
    window.parseFile(paths.first());
    window.findChild<QRadioButton *>("radioSaveToSameDir")->setChecked(true);
    for (const QString &path : paths)
        modelOf(window, "listAddedFiles")->appendRow(new QStandardItem(path));
    modelOf(window, "tableModifyTags")
        ->appendRow({new QStandardItem("(0010,0010)"), new QStandardItem(newName)});
    QCoreApplication::processEvents();

    const bool reset = resetPeakMemory();
    const long idleKb = statusKb("VmHWM");
    const double cpu = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    window.findChild<QPushButton *>("btnApplyAll")->click();
    std::printf("click_wall=%.6f click_cpu=%.6f idle_kb=%ld peak_kb=%ld reset=%d saved=%d\n",
                timer.nsecsElapsed() / 1e9, processCpuSeconds() - cpu, idleKb, statusKb("VmHWM"), int(reset),
                int(window.findChild<QTextEdit *>("textLog")->toPlainText().count("Saved to: ")));
    return 0;
}

// Child: "Save" of one file open in a fresh window; no edit is marked, and the copy is written all the same.
int saveInWindow(int argc, char *argv[], const QString &path)
{
    QApplication app(argc, argv);
    qInstallMessageHandler(dropDebugLines);
    MainWindow window;
    window.show();
    window.openFile(path);
    QCoreApplication::processEvents();
    const bool reset = resetPeakMemory();
    const long idleKb = statusKb("VmHWM");
    QElapsedTimer timer;
    timer.start();
    window.findChild<QPushButton *>("btnApply")->click();
    const QString log = window.findChild<QTextEdit *>("textLog")->toPlainText();
    std::printf("save_wall=%.6f idle_kb=%ld peak_kb=%ld reset=%d saved=%d\n", timer.nsecsElapsed() / 1e9,
                idleKb, statusKb("VmHWM"), int(reset), int(log.count("Saved to: ")));
    if (!log.contains("Saved to: "))
        std::fprintf(stderr, "Save failed: %s\n", qPrintable(log));
    return 0;
}

// Copies every file of folder into target, which is made afresh.
bool copyFolder(const QString &folder, const QString &target)
{
    QDir(target).removeRecursively();
    return runProcess({"cp", "-r", folder, target}).exitCode == 0;
}

// Removes outputs and flushes every dirty page, so that the next contender starts from the same state.
void settle(const QStringList &outputs)
{
    for (const QString &output : outputs)
        QDir(output).removeRecursively();
    sync();
}

struct SetRuns
{
    Runs ours;
    Runs batch; // kestrin-batch with as many workers as Save All
    Runs dcmodify;
    Runs copy;
    Runs copyAndSync;
    QVector<double> click;
    QVector<double> clickCpu;
    QVector<double> peakAboveIdleKb;
    int saved = 0;
};

// Runs every contender over the files of folder (named 0000.dcm and on), rounds times, in turns.
SetRuns runSet(const QString &folder, int count, int rounds, const QString &work)
{
    const QString theirs = work + "/theirs";
    const QString copied = work + "/copied";
    const QString ours = folder + "/mod";
    SetRuns runs;
    QStringList theirFiles;
    for (int i = 0; i < count; ++i)
        theirFiles << QString("%1/%2.dcm").arg(theirs).arg(i, 4, 10, QChar('0'));
    // The contenders take turns, each round starting with the next one: the one that runs after another's
    // deletions or writeback would otherwise always be the same.
    const std::vector<std::function<void()>> contenders{
        [&] {
            copyFolder(folder, theirs);
            settle({ours, copied});
            runs.dcmodify.add(runProcess(
                QStringList{"dcmodify", "-nb", "-m", QString("(0010,0010)=%1").arg(newName)} + theirFiles));
            settle({theirs});
        },
        [&] {
            settle({ours, theirs, copied});
            const ProcessRun saveAll =
                runProcess({selfPath(), "--saveall", folder, QString::number(count)}, true);
            runs.ours.add(saveAll);
            runs.click << reported(saveAll.output, "click_wall");
            runs.clickCpu << reported(saveAll.output, "click_cpu");
            runs.peakAboveIdleKb << reported(saveAll.output, "peak_kb") - reported(saveAll.output, "idle_kb");
            runs.saved = int(reported(saveAll.output, "saved"));
        },
        [&] {
            settle({ours, copied});
            runs.batch.add(runProcess({kestrinBatchProgram(), "--jobs", QString::number(saveAllWorkers),
                                       "--set", QString("(0010,0010)=%1").arg(newName), folder}));
        },
        [&] {
            // cp copies the folder without the "mod" folder of our copies, which settle removes.
            settle({ours, copied});
            runs.copy.add(runProcess({"cp", "-r", folder, copied}));
        },
        [&] {
            settle({ours, copied});
            runs.copyAndSync.add(
                runProcess({"sh", "-c", "cp -r \"$0\" \"$1\" && sync \"$1\"/* \"$1\"", folder, copied}));
        },
    };
    for (int round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < contenders.size(); ++turn)
            contenders[(size_t(round) + turn) % contenders.size()]();
        std::printf("round %d: Save All %.3f s (click %.3f s), kestrin-batch %.3f s, dcmodify %.3f s, cp -r "
                    "%.3f s, cp -r + sync %.3f s\n",
                    round + 1, runs.ours.wall.last(), runs.click.last(), runs.batch.wall.last(),
                    runs.dcmodify.wall.last(), runs.copy.wall.last(), runs.copyAndSync.wall.last());
        std::fflush(stdout);
    }
    settle({ours, theirs, copied});
    return runs;
}

void reportSet(const std::string &name, int count, const SetRuns &runs)
{
    const double ours = runs.ours.wallMedian();
    printResult("Save All " + name + ", whole process", wallAndCpu(ours, runs.ours.cpuMedian()),
                "dcmodify -nb -m: " + wallAndCpu(runs.dcmodify.wallMedian(), runs.dcmodify.cpuMedian()),
                ours / runs.dcmodify.wallMedian(), "wall at most 0.67x (1.5x the files/s)");
    printResult("Save All " + name + ", whole process", figureText(count / ours, 0, "files/s"),
                "cp -r: " + wallAndCpu(runs.copy.wallMedian(), runs.copy.cpuMedian()),
                ours / runs.copy.wallMedian(), "wall at most 3x");
    printResult("Save All " + name + ", whole process", figureText(runs.saved, 0, "copies saved"),
                "cp -r + sync: " + wallAndCpu(runs.copyAndSync.wallMedian(), runs.copyAndSync.cpuMedian()),
                ours / runs.copyAndSync.wallMedian(), "wall at most 2x when copies are flushed");
    printResult("Save All " + name + ", whole process", wallAndCpu(ours, runs.ours.cpuMedian()),
                "kestrin-batch --jobs " + std::to_string(saveAllWorkers) + ": " +
                    wallAndCpu(runs.batch.wallMedian(), runs.batch.cpuMedian()),
                ours / runs.batch.wallMedian(), "wall at most 1.1x");
    printResult("Save All " + name + ", the click alone",
                wallAndCpu(median(runs.click), median(runs.clickCpu)),
                "kestrin-batch --jobs " + std::to_string(saveAllWorkers) + ", whole process: " +
                    wallAndCpu(runs.batch.wallMedian(), runs.batch.cpuMedian()),
                median(runs.click) / runs.batch.wallMedian(), "wall at most 1.1x");
    printResult("Save All " + name + ", the click alone",
                wallAndCpu(median(runs.click), median(runs.clickCpu)),
                "dcmodify -nb -m: " + wallAndCpu(runs.dcmodify.wallMedian(), runs.dcmodify.cpuMedian()),
                median(runs.click) / runs.dcmodify.wallMedian(), "none (the window's part)");
    printResult("Save All " + name + ", peak memory of the click above the window before it",
                figureText(median(runs.peakAboveIdleKb) / 1024.0, 1, "MiB"),
                "dcmodify's whole process: " + figureText(runs.dcmodify.peakMiB(), 1, "MiB"),
                median(runs.peakAboveIdleKb) / 1024.0 / runs.dcmodify.peakMiB(),
                "flat in the number of files");
}

// Writes count files into folder, 0000.dcm and on; file i has frames(i) frames.
bool writeSet(const QString &folder, int count, const std::function<unsigned(int)> &frames)
{
    QDir().mkpath(folder);
    QMap<unsigned, QByteArray> made;
    for (int i = 0; i < count; ++i) {
        const unsigned n = frames(i);
        if (!made.contains(n)) {
            const QString source = folder + "/source.tmp";
            if (!writeSource(source, n))
                return false;
            made[n] = fixtures::readAll(source);
            QFile::remove(source);
        }
        QFile copy(QString("%1/%2.dcm").arg(folder).arg(i, 4, 10, QChar('0')));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(made[n]) != made[n].size())
            return false;
    }
    sync();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && qstrcmp(argv[1], "--saveall") == 0)
        return saveAllInWindow(argc, argv, QFile::decodeName(argv[2]), QString(argv[3]).toInt());
    if (argc >= 3 && qstrcmp(argv[1], "--save") == 0)
        return saveInWindow(argc, argv, QFile::decodeName(argv[2]));

    const int smallCount = argc > 1 ? QString(argv[1]).toInt() : 1000;
    const int largeCount = argc > 2 ? QString(argv[2]).toInt() : 120;
    const int rounds = argc > 3 ? QString(argv[3]).toInt() : 3;
    const int largeFrames = argc > 4 ? QString(argv[4]).toInt() : 2000;
    QTemporaryDir dir;
    const QString work = dir.path();

    const QString small = work + "/small";
    if (!writeSet(small, smallCount, [](int) { return 1u; })) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    std::printf("small set: %d files of %lld bytes; %d rounds, medians\n", smallCount,
                QFileInfo(small + "/0000.dcm").size(), rounds);
    const SetRuns smallRuns = runSet(small, smallCount, rounds, work);
    // Memory flat in the number of files: the same batch over a tenth of the files.
    const ProcessRun tenth =
        runProcess({selfPath(), "--saveall", small, QString::number(smallCount / 10)}, true);
    settle({small + "/mod"});
    reportSet(QString("%1 files of 0.5 MB").arg(smallCount).toStdString(), smallCount, smallRuns);
    const double tenthKb = reported(tenth.output, "peak_kb") - reported(tenth.output, "idle_kb");
    printResult("Save All peak memory above the window, " + std::to_string(smallCount) + " files",
                figureText(median(smallRuns.peakAboveIdleKb) / 1024.0, 1, "MiB"),
                std::to_string(smallCount / 10) + " files: " + figureText(tenthKb / 1024.0, 1, "MiB"),
                median(smallRuns.peakAboveIdleKb) / qMax(1.0, tenthKb), "close to 1x");
    QDir(small).removeRecursively();

    const QString large = work + "/large";
    if (!writeSet(large, largeCount, [](int i) { return 10u + unsigned(i % 31); })) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    qint64 largeBytes = 0;
    for (const QString &path : dicomFiles(large))
        largeBytes += QFileInfo(path).size();
    std::printf("large set: %d files of 5 to 21 MB, %.0f MB in all; %d rounds, medians\n", largeCount,
                largeBytes / 1e6, rounds);
    const SetRuns largeRuns = runSet(large, largeCount, rounds, work);
    reportSet(QString("%1 files of 5-21 MB").arg(largeCount).toStdString(), largeCount, largeRuns);
    QDir(large).removeRecursively();

    // "Save" of one large file: the copy goes to the "mod" folder beside it.
    const QString single = work + "/single";
    QDir().mkpath(single);
    const QString big = single + "/big.dcm";
    if (!writeSource(big, unsigned(largeFrames))) {
        std::fprintf(stderr, "cannot write the large file\n");
        return 1;
    }
    const double bigMiB = QFileInfo(big).size() / 1048576.0;
    sync();
    Runs save;
    Runs copy;
    QVector<double> savePeakKb;
    for (int round = 0; round < rounds; ++round) {
        settle({single + "/mod", work + "/bigcopy"});
        const ProcessRun run = runProcess({selfPath(), "--save", big}, true);
        save.add(run);
        savePeakKb << reported(run.output, "peak_kb") - reported(run.output, "idle_kb");
        std::printf("Save of %.0f MiB: %s", bigMiB, run.output.constData());
        settle({single + "/mod", work + "/bigcopy"});
        QDir().mkpath(work + "/bigcopy");
        copy.add(runProcess({"cp", big, work + "/bigcopy/"}));
    }
    settle({single + "/mod", work + "/bigcopy"});
    printResult("Save of a " + figureText(bigMiB, 0, "MiB") + " multi-frame file, whole process",
                wallAndCpu(save.wallMedian(), save.cpuMedian()),
                "cp: " + wallAndCpu(copy.wallMedian(), copy.cpuMedian()),
                save.wallMedian() / copy.wallMedian(), "none (comparison)");
    printResult("Save of a " + figureText(bigMiB, 0, "MiB") + " file, peak memory above the open window",
                figureText(median(savePeakKb) / 1024.0, 1, "MiB"),
                "file size: " + figureText(bigMiB, 0, "MiB"), median(savePeakKb) / 1024.0 / bigMiB,
                "near the largest edited value, not the file size");
    return 0;
}
