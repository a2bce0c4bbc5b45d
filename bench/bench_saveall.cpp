// Times "Save All" over a thousand 512 x 512 x 16-bit images with one table row (Patient's Name) against
// DCMTK's own modifier, dcmodify, on a fresh copy of the same files, and measures the window's peak memory
// during the batch against the idle window.
//
// Usage: bench_saveall [file count] [rounds] (default 1000 files, 5 rounds of each, medians printed). Runs
// offscreen unless QT_QPA_PLATFORM says otherwise.

// Qt
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVector>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

// Kestrin
#include "bench/benchresult.h"
#include "app/mainwindow.h"
#include "tests/dicomfixtures.h"

namespace {

const unsigned imageSize = 512;
const char *const newName = "Bench^Patient";

// One 512 x 512 x 16-bit monochrome image with the usual identifying attributes.
bool writeSource(const QString &path)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, imageSize, imageSize, 16);
    return fixtures::writeFile(path, *dataset) == "Normal";
}

// count copies of source in folder, named 0000.dcm and on.
QStringList copies(const QString &source, const QString &folder, int count)
{
    QDir().mkpath(folder);
    const QByteArray bytes = fixtures::readAll(source);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(folder).filePath(QString("%1.dcm").arg(i, 4, 10, QChar('0')));
        QFile copy(paths.last());
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            return QStringList();
    }
    return paths;
}

// A field of /proc/self/status in kB, such as VmHWM (peak resident set) or VmRSS.
long statusKb(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Lets the peak resident set start again from the current one.
bool resetPeakMemory()
{
    QFile clearRefs("/proc/self/clear_refs");
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

QStandardItemModel *modelOf(MainWindow &window, const char *view)
{
    return qobject_cast<QStandardItemModel *>(window.findChild<QAbstractItemView *>(view)->model());
}

// The program's debug lines (two per attribute set) would only measure the terminal; they are counted.
int debugLines = 0;
void countDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg) {
        ++debugLines;
        return;
    }
    fprintf(stderr, "%s\n", qPrintable(message));
}

// User and system CPU seconds of this process or of its waited-for children.
double cpuSeconds(int who)
{
    struct rusage usage = {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Runs
{
    QVector<double> wall;
    QVector<double> cpu;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 1000;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 5;
    if (count <= 0 || rounds <= 0) {
        fprintf(stderr, "usage: bench_saveall [file count] [rounds]\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString source = dir.filePath("source.dcm");
    if (!dir.isValid() || !writeSource(source)) {
        fprintf(stderr, "cannot write the source file\n");
        return 1;
    }
    const qint64 fileSize = QFileInfo(source).size();
    const QStringList ours = copies(source, dir.filePath("ours"), count);
    if (ours.size() != count) {
        fprintf(stderr, "cannot copy the source file\n");
        return 1;
    }
    printf("files: %d of %ux%u x 16 bits, %lld bytes each; %d rounds, medians\n", count, imageSize, imageSize,
           fileSize, rounds);

    // The window as a user has it before "Save All": the first file open (the table is filled from it), the
    // list filled, one table row; each copy goes to the "mod" folder beside its source.
    qInstallMessageHandler(countDebugLines);
    MainWindow window;
    window.show();
    window.parseFile(ours.first());
    window.findChild<QRadioButton *>("radioSaveToSameDir")->setChecked(true);
    for (const QString &path : ours)
        modelOf(window, "listAddedFiles")->appendRow(new QStandardItem(path));
    modelOf(window, "tableModifyTags")
        ->appendRow({new QStandardItem("(0010,0010)"), new QStandardItem(newName)});
    QCoreApplication::processEvents();
    auto *textLog = window.findChild<QTextEdit *>("textLog");

    // The two alternate, so both see the same load of the machine; dirty pages are flushed before each.
    Runs saveAll;
    Runs dcmodify;
    long idleKb = 0;
    long peakKb = 0;
    bool peakReset = false;
    int saved = 0;
    int copiesOnDisk = 0;
    const QStringList dcmodifyArguments{"-nb", "-m", QString("(0010,0010)=%1").arg(newName)};
    for (int round = 0; round < rounds; ++round) {
        QDir(dir.filePath("ours/mod")).removeRecursively();
        textLog->clear();
        QCoreApplication::processEvents();
        sync();
        if (round == 0) {
            peakReset = resetPeakMemory();
            idleKb = statusKb("VmHWM");
        }
        double cpu = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        window.findChild<QPushButton *>("btnApplyAll")->click();
        saveAll.wall << timer.nsecsElapsed() / 1e9;
        saveAll.cpu << cpuSeconds(RUSAGE_SELF) - cpu;
        if (round == 0) {
            peakKb = statusKb("VmHWM");
            saved = textLog->toPlainText().count("Saved to: ");
            copiesOnDisk = QDir(dir.filePath("ours/mod")).entryList(QDir::Files).size();
        }

        // dcmodify on a fresh copy of the same files, in place, without backups.
        QDir(dir.filePath("theirs")).removeRecursively();
        const QStringList theirs = copies(source, dir.filePath("theirs"), count);
        sync();
        QProcess process;
        cpu = cpuSeconds(RUSAGE_CHILDREN);
        timer.restart();
        process.start("dcmodify", dcmodifyArguments + theirs);
        const bool finished = process.waitForFinished(-1);
        dcmodify.wall << timer.nsecsElapsed() / 1e9;
        dcmodify.cpu << cpuSeconds(RUSAGE_CHILDREN) - cpu;
        if (theirs.size() != count || !finished || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            fprintf(stderr, "dcmodify failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
    }

    const double oursRate = count / median(saveAll.wall);
    const double theirRate = count / median(dcmodify.wall);
    printf(
        "Save All: %.2f s, %.1f files/s, %.2f s CPU (first round: %d \"Saved to\" lines, %d copies, %d debug "
        "lines)\n",
        median(saveAll.wall), oursRate, median(saveAll.cpu), saved, copiesOnDisk, debugLines / rounds);
    printf("dcmodify: %.2f s, %.1f files/s, %.2f s CPU\n", median(dcmodify.wall), theirRate,
           median(dcmodify.cpu));
    printf(
        "ratio (Save All files/s over dcmodify files/s): %.2f (goal: at least 1); CPU time ratio (dcmodify "
        "over Save All): %.2f\n",
        oursRate / theirRate, median(dcmodify.cpu) / median(saveAll.cpu));
    printf(
        "peak memory of the first Save All: idle window %.1f MiB%s, during Save All %.1f MiB, +%.2f MiB; one "
        "file is %.2f MiB (goal: at most one file above idle)\n",
        idleKb / 1024.0, peakReset ? "" : " (peak could not be reset)", peakKb / 1024.0,
        (peakKb - idleKb) / 1024.0, fileSize / 1048576.0);
    printResult("Save All, 1,000 files of 512 x 512 x 16 bits", figureText(oursRate, 0, "files/s"),
                "dcmodify -nb -m: " + figureText(theirRate, 0, "files/s"), theirRate / oursRate,
                "time ratio at most 1x");
    printResult("Save All peak memory above the idle window",
                figureText((peakKb - idleKb) / 1024.0, 2, "MiB"),
                "one file: " + figureText(fileSize / 1048576.0, 2, "MiB"),
                (peakKb - idleKb) / (fileSize / 1024.0), "at most 1x");
    struct rusage children = {};
    getrusage(RUSAGE_CHILDREN, &children);
    printf("dcmodify peak memory: %.1f MiB\n", children.ru_maxrss / 1024.0);
    return saved == count && copiesOnDisk == count ? 0 : 1;
}
