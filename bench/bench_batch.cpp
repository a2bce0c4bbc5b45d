// Times kestrin-batch as a whole process against DCMTK's dcmodify -nb (on fresh copies of the same files)
// and against cp -r of the folder, on many small files and on fewer large ones: files per second of each,
// the ratio over dcmodify (goal: at least 2x with two workers) and the time over cp -r (goal: at most 2x).
//
// Usage: bench_batch [small count] [large count] [rounds] (default 1000 small files of 512 x 512 x 16 bits,
// 50 large files of 2048 x 2048 x 16 bits, 3 rounds of each, medians printed). The large set is smaller than
// 200 files to keep the run short on a shared machine. kestrin-batch is looked for beside this program's
// folder (the build's root) or on the PATH.

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVector>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

// Kestrin
#include "bench/benchresult.h"
#include "tests/dicomfixtures.h"

namespace {

const char *const nameEdit = "(0010,0010)=Bench^Patient";

struct FileSet
{
    const char *label;
    int count;
    unsigned imageSize;
};

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// count copies of one monochrome image of imageSize x imageSize x 16 bits in folder.
QStringList writeFiles(const QString &folder, int count, unsigned imageSize)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, imageSize, imageSize, 16);
    const QString first = QDir(folder).filePath("0000.dcm");
    if (!QDir().mkpath(folder) || fixtures::writeFile(first, *dataset) != "Normal")
        return {};
    QStringList paths{first};
    for (int i = 1; i < count; ++i) {
        paths << QDir(folder).filePath(QString("%1.dcm").arg(i, 4, 10, QChar('0')));
        if (!QFile::copy(first, paths.last()))
            return {};
    }
    return paths;
}

// User and system CPU seconds of the waited-for children.
double childCpuSeconds()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Runs
{
    QVector<double> wall;
    QVector<double> cpu;
};

// Runs program to its end and adds its wall and CPU time in seconds to runs; with thenSync the time
// includes flushing what it wrote to disk, as kestrin-batch flushes each copy. False when it failed.
bool timed(const QString &program, const QStringList &arguments, Runs &runs, bool thenSync = false)
{
    sync(); // what earlier steps wrote is not written back inside this timing
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const double cpu = childCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (thenSync)
        sync();
    runs.wall << timer.nsecsElapsed() / 1e9;
    runs.cpu << childCpuSeconds() - cpu;
    return true;
}

struct Figures
{
    Runs batchTwo, batchOne, batchFour, dcmodify, dcmodifySync, copy, copySync;
};

// dcmodify edits in place, so each run gets a fresh copy of the files.
bool timeDcmodify(const QString &root, const QStringList &sources, Runs &runs, bool thenSync)
{
    const QString theirs = QDir(root).filePath("theirs");
    QDir(theirs).removeRecursively();
    QDir().mkpath(theirs);
    QStringList theirFiles;
    for (const QString &source : sources) {
        theirFiles << QDir(theirs).filePath(QFileInfo(source).fileName());
        if (!QFile::copy(source, theirFiles.last()))
            return false;
    }
    const bool done = timed("dcmodify", QStringList{"-nb", "-m", nameEdit} + theirFiles, runs, thenSync);
    QDir(theirs).removeRecursively();
    return done;
}

bool timeCopy(const QString &root, const QString &folder, Runs &runs, bool thenSync)
{
    const QString copied = QDir(root).filePath("copied");
    const bool done = timed("cp", {"-r", folder, copied}, runs, thenSync);
    QDir(copied).removeRecursively();
    return done;
}

// One round of each command over the set's folder; false when one failed.
bool measureRound(const QString &program, const QString &root, const QStringList &sources, Figures &figures)
{
    const QString folder = QDir(root).filePath("src");
    QDir(QDir(folder).filePath("mod")).removeRecursively();
    if (!timed(program, {"--jobs", "2", "--set", nameEdit, folder}, figures.batchTwo))
        return false;
    QDir(QDir(folder).filePath("mod")).removeRecursively();
    if (!timed(program, {"--jobs", "1", "--set", nameEdit, folder}, figures.batchOne))
        return false;
    QDir(QDir(folder).filePath("mod")).removeRecursively();
    if (!timed(program, {"--jobs", "4", "--set", nameEdit, folder}, figures.batchFour))
        return false;
    QDir(QDir(folder).filePath("mod")).removeRecursively();

    return timeDcmodify(root, sources, figures.dcmodify, false) &&
           timeDcmodify(root, sources, figures.dcmodifySync, true) &&
           timeCopy(root, folder, figures.copy, false) && timeCopy(root, folder, figures.copySync, true);
}

void printRuns(const char *label, const Runs &runs, int count)
{
    printf("  %-24s %.2f s, %.1f files/s, %.2f s CPU\n", label, median(runs.wall), count / median(runs.wall),
           median(runs.cpu));
}

bool measureSet(const QString &program, const FileSet &set, int rounds)
{
    QTemporaryDir root(QDir::current().filePath("bench_batch-XXXXXX"));
    const QStringList sources = writeFiles(root.filePath("src"), set.count, set.imageSize);
    if (sources.size() != set.count) {
        fprintf(stderr, "cannot write the %s files\n", set.label);
        return false;
    }
    const double megabytes = QFileInfo(sources.first()).size() / 1048576.0;
    Figures figures;
    for (int round = 0; round < rounds; ++round)
        if (!measureRound(program, root.path(), sources, figures))
            return false;

    const double two = set.count / median(figures.batchTwo.wall);
    const double dcmodify = set.count / median(figures.dcmodify.wall);
    const double copy = set.count / median(figures.copy.wall);
    printf("%s: %d files of %u x %u x 16 bits (%.2f MiB each), %d rounds, medians\n", set.label, set.count,
           set.imageSize, set.imageSize, megabytes, rounds);
    printRuns("kestrin-batch --jobs 2:", figures.batchTwo, set.count);
    printRuns("kestrin-batch --jobs 1:", figures.batchOne, set.count);
    printRuns("kestrin-batch --jobs 4:", figures.batchFour, set.count);
    printRuns("dcmodify -nb -m:", figures.dcmodify, set.count);
    printRuns("dcmodify -nb -m + sync:", figures.dcmodifySync, set.count);
    printRuns("cp -r:", figures.copy, set.count);
    printRuns("cp -r + sync:", figures.copySync, set.count);
    printf("  kestrin-batch --jobs 2 over dcmodify: %.2fx files/s (goal: at least 2x), CPU %.2fx of "
           "dcmodify's; time over cp -r: %.2fx (goal: at most 2x)\n",
           two / dcmodify, median(figures.batchTwo.cpu) / median(figures.dcmodify.cpu), copy / two);
    const std::string what = std::string("kestrin-batch --jobs 2, ") + set.label;
    printResult(what + " vs dcmodify", figureText(two, 0, "files/s"),
                "dcmodify -nb -m: " + figureText(dcmodify, 0, "files/s"), two / dcmodify,
                "files/s at least 2x");
    printResult(what + " vs cp -r", figureText(median(figures.batchTwo.wall), 2, "s"),
                "cp -r: " + figureText(median(figures.copy.wall), 2, "s"), copy / two, "time at most 2x");
    // The copies are flushed to disk one by one; the references flushed as well, for comparison.
    const double dcmodifySync = set.count / median(figures.dcmodifySync.wall);
    const double copySync = set.count / median(figures.copySync.wall);
    printResult(what + " vs dcmodify + sync", figureText(two, 0, "files/s"),
                "dcmodify -nb -m + sync: " + figureText(dcmodifySync, 0, "files/s"), two / dcmodifySync,
                "none (comparison)");
    printResult(what + " vs cp -r + sync", figureText(median(figures.batchTwo.wall), 2, "s"),
                "cp -r + sync: " + figureText(median(figures.copySync.wall), 2, "s"), copySync / two,
                "none (comparison)");
    return true;
}

QString batchProgram()
{
    const QString besideBuild = QDir(QCoreApplication::applicationDirPath()).filePath("../kestrin-batch");
    if (QFileInfo(besideBuild).isExecutable())
        return QFileInfo(besideBuild).canonicalFilePath();
    return QStandardPaths::findExecutable("kestrin-batch");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int smallCount = argc > 1 ? QString(argv[1]).toInt() : 1000;
    const int largeCount = argc > 2 ? QString(argv[2]).toInt() : 50;
    const int rounds = argc > 3 ? QString(argv[3]).toInt() : 3;
    const QString program = batchProgram();
    if (smallCount <= 0 || largeCount <= 0 || rounds <= 0 || program.isEmpty()) {
        fprintf(stderr, "usage: bench_batch [small count] [large count] [rounds] (kestrin-batch built)\n");
        return 2;
    }
    // The machine may be shared: its load says how far the wall times are the programs' own.
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly))
        printf("load average at start: %s", load.readLine().constData());
    const bool small = measureSet(program, FileSet{"small files", smallCount, 512}, rounds);
    const bool large = measureSet(program, FileSet{"large files", largeCount, 2048}, rounds);
    return small && large ? 0 : 1;
}
