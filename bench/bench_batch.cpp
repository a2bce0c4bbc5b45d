// Times kestrin-batch as a whole process against the tools users would pick instead, on the same three edits:
// DCMTK's dcmodify -nb (in place, on fresh copies; it flushes nothing), GDCM's gdcmanon --dumb (it flushes
// nothing either), cp -r, and cp -r followed by sync. kestrin-batch flushes every copy and its folder before
// its line. Each command writes into a folder of its own that did not exist before: on ext4 a folder whose
// files were just deleted makes a new file cost a scan of the freed inodes.
//
// A last contender is the floor of any writer that keeps kestrin-batch's promise on this machine: the same
// bytes copied inside the kernel, with no DICOM work, under the same group commit (temporaries written back
// as they come, then for each group of 128 the wait, one syncfs, the renames and one flush of the folder),
// the copying and the commits on two threads. It is this program run again with --durable-copy.
//
// Three sets: small files, large files, and ten times as many small files (to show that time and memory per
// file do not grow with the count; only kestrin-batch --jobs 2 and cp -r + sync on those). Every round runs
// every command once, in turn, so that the machine's load falls on all alike; medians are printed with wall
// time, CPU time and peak memory of each command.
//
// Usage: bench_batch [small count] [large count] [rounds] [many count] (default 1000 files of 512 x 512 x 16
// bits, 100 of 2048 x 2048 x 16 bits, 3 rounds, 10000 small files). kestrin-batch is $KESTRIN_BATCH, or the
// build's own, or the one on the PATH.

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

// Kestrin
#include "bench/benchresult.h"
#include "bench/childprocess.h"
#include "tests/dicomfixtures.h"

namespace {

// The same three edits for every tool.
const char *const edits[][3] = {{"(0010,0010)", "0010,0010", "Bench^Patient"},
                                {"(0010,0020)", "0010,0020", "B042"},
                                {"(0008,0050)", "0008,0050", "ACC1"}};

struct FileSet
{
    const char *label;
    int count;
    unsigned imageSize;
};

// count copies of one monochrome image of imageSize x imageSize x 16 bits in folder.
QStringList writeFiles(const QString &folder, int count, unsigned imageSize)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, imageSize, imageSize, 16);
    const QString first = QDir(folder).filePath("00000.dcm");
    if (!QDir().mkpath(folder) || fixtures::writeFile(first, *dataset) != "Normal")
        return {};
    QStringList paths{first};
    for (int i = 1; i < count; ++i) {
        paths << QDir(folder).filePath(QString("%1.dcm").arg(i, 5, 10, QChar('0')));
        if (!QFile::copy(first, paths.last()))
            return {};
    }
    return paths;
}

struct BatchRuns
{
    QVector<double> wall;
    QVector<double> cpu;
    QVector<double> peakMiB;
};

// Runs command to its end and adds its wall and CPU time in seconds and its peak resident memory to runs;
// with thenSync the time includes flushing what it wrote to disk. False when it failed.
bool timed(const QStringList &command, BatchRuns &runs, bool thenSync = false)
{
    sync(); // what earlier steps wrote is not written back inside this timing
    // GNU time measures the peak: a child of this program would count this program's own memory in its peak
    // (the peak is kept across exec).
    QTemporaryFile peak;
    if (!peak.open())
        return false;
    QElapsedTimer timer;
    timer.start();
    const ProcessRun run =
        runProcess(QStringList{"/usr/bin/time", "-f", "%M", "-o", peak.fileName()} + command);
    if (run.exitCode != 0) {
        fprintf(stderr, "%s failed\n", qPrintable(command.first()));
        return false;
    }
    if (thenSync)
        sync();
    runs.wall << timer.nsecsElapsed() / 1e9;
    runs.cpu << run.cpuSeconds;
    runs.peakMiB << peak.readAll().trimmed().toDouble() / 1024.0;
    return true;
}

enum Contender
{
    BatchOne,
    BatchTwo,
    BatchFour,
    Dcmodify,
    Gdcmanon,
    Copy,
    CopySync,
    DurableCopy,
    ContenderCount
};

const char *const contenderNames[ContenderCount] = {"kestrin-batch --jobs 1",
                                                    "kestrin-batch --jobs 2",
                                                    "kestrin-batch --jobs 4",
                                                    "dcmodify -nb (no flush)",
                                                    "gdcmanon --dumb (no flush)",
                                                    "cp -r (no flush)",
                                                    "cp -r + sync",
                                                    "durable copy, no DICOM"};

// A folder below root that did not exist before.
QString freshFolder(const QString &root)
{
    static int number = 0;
    const QString folder = QDir(root).filePath(QString("out-%1").arg(++number));
    QDir().mkpath(folder);
    return folder;
}

bool run(Contender contender, const QString &program, const QString &root, const QStringList &sources,
         BatchRuns &runs)
{
    const QString source = QDir(root).filePath("src");
    const QString out = freshFolder(root);
    QStringList command;
    switch (contender) {
    case BatchOne:
    case BatchTwo:
    case BatchFour:
        command = QStringList{program, "--jobs",
                              contender == BatchOne   ? "1"
                              : contender == BatchTwo ? "2"
                                                      : "4",
                              "--out", out};
        for (const auto &edit : edits)
            command << "--set" << QString("%1=%2").arg(edit[0], edit[2]);
        return timed(command << source, runs);
    case Dcmodify: {
        // dcmodify edits in place: fresh copies, made before the timing.
        QStringList theirs;
        for (const QString &file : sources) {
            theirs << QDir(out).filePath(QFileInfo(file).fileName());
            if (!QFile::copy(file, theirs.last()))
                return false;
        }
        command = QStringList{"dcmodify", "-nb"};
        for (const auto &edit : edits)
            command << "-i" << QString("%1=%2").arg(edit[0], edit[2]);
        return timed(command + theirs, runs);
    }
    case Gdcmanon:
        command = QStringList{"gdcmanon", "--dumb", "-r", "-i", source, "-o", out};
        for (const auto &edit : edits)
            command << "--replace" << QString("%1=%2").arg(edit[1], edit[2]);
        return timed(command, runs);
    case Copy:
    case CopySync:
        return timed({"cp", "-r", source, QDir(out).filePath("copy")}, runs, contender == CopySync);
    case DurableCopy:
        return timed({QCoreApplication::applicationFilePath(), "--durable-copy", source, out}, runs);
    case ContenderCount:
        break;
    }
    return false;
}

void printRuns(const char *label, const BatchRuns &runs, int count)
{
    printf("  %-28s %7.2f s, %7.1f files/s, %6.2f s CPU (%.2f ms a file), peak %.1f MiB\n", label,
           median(runs.wall), count / median(runs.wall), median(runs.cpu), 1000 * median(runs.cpu) / count,
           median(runs.peakMiB));
}

struct SetFigures
{
    int count = 0;
    BatchRuns runs[ContenderCount];
};

// Measures the contenders of set (every one unless only is given).
bool measureSet(const QString &program, const FileSet &set, int rounds, SetFigures &figures,
                const QVector<Contender> &only = {})
{
    QTemporaryDir root(QDir::current().filePath("bench_batch-XXXXXX"));
    const QStringList sources = writeFiles(root.filePath("src"), set.count, set.imageSize);
    if (sources.size() != set.count) {
        fprintf(stderr, "cannot write the %s files\n", set.label);
        return false;
    }
    figures.count = set.count;
    for (int round = 0; round < rounds; ++round)
        for (int contender = 0; contender < ContenderCount; ++contender) {
            // Each round starts with another contender, so that none always follows the same one.
            const int turn = (contender + round) % ContenderCount;
            if (!only.isEmpty() && !only.contains(Contender(turn)))
                continue;
            if (!run(Contender(turn), program, root.path(), sources, figures.runs[turn]))
                return false;
            // The outputs go before the next command, so the disk does not fill up; the next command writes
            // into a new folder all the same.
            for (const QString &entry : QDir(root.path()).entryList({"out-*"}, QDir::Dirs))
                QDir(root.filePath(entry)).removeRecursively();
        }
    printf("%s: %d files of %u x %u x 16 bits (%.2f MiB each), %d rounds, medians\n", set.label, set.count,
           set.imageSize, set.imageSize, QFileInfo(sources.first()).size() / 1048576.0, rounds);
    for (int contender = 0; contender < ContenderCount; ++contender)
        if (only.isEmpty() || only.contains(Contender(contender)))
            printRuns(contenderNames[contender], figures.runs[contender], set.count);
    return true;
}

// A copy of one file under a temporary name, its writeback started, waiting for its group's commit.
struct TemporaryCopy
{
    int fd = -1;
    QByteArray temporary;
    QByteArray final;
};

bool copyInKernel(const QByteArray &from, const QByteArray &to, TemporaryCopy &copy)
{
    const int source = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (source < 0 || ::fstat(source, &info) != 0) {
        if (source >= 0)
            ::close(source);
        return false;
    }
    copy.fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    off_t left = info.st_size;
    while (copy.fd >= 0 && left > 0) {
        const ssize_t copied = ::copy_file_range(source, nullptr, copy.fd, nullptr, size_t(left), 0);
        if (copied <= 0)
            break;
        left -= copied;
    }
    ::close(source);
    if (copy.fd < 0 || left > 0)
        return false;
    ::sync_file_range(copy.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

// Makes a group durable under its names: the data on disk, the file system flushed, the names taken without
// replacing anything, the folder flushed.
bool commitGroup(std::vector<TemporaryCopy> &group, int folder)
{
    bool good = true;
    for (const TemporaryCopy &copy : group)
        good = ::sync_file_range(copy.fd, 0, 0,
                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                     SYNC_FILE_RANGE_WAIT_AFTER) == 0 &&
               good;
    good = ::syncfs(folder) == 0 && good;
    for (const TemporaryCopy &copy : group) {
        good = ::close(copy.fd) == 0 && good;
        good = ::renameat2(AT_FDCWD, copy.temporary.constData(), AT_FDCWD, copy.final.constData(),
                           RENAME_NOREPLACE) == 0 &&
               good;
    }
    return ::fsync(folder) == 0 && good;
}

// --durable-copy SOURCE OUT: every file of SOURCE copied into OUT as above. Exit status 0 when every copy
// is durable under its name.
int durableCopy(const QString &source, const QString &out)
{
    const QByteArray outFolder = QFile::encodeName(out);
    const int folder = ::open(outFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 1;
    const int groupSize = 128;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TemporaryCopy> written;
    bool done = false;
    std::atomic<bool> good(true);
    std::thread committer([&] {
        for (;;) {
            std::vector<TemporaryCopy> group;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return done || int(written.size()) >= groupSize; });
                while (!written.empty() && int(group.size()) < groupSize) {
                    group.push_back(written.front());
                    written.pop_front();
                }
                if (group.empty())
                    return;
            }
            changed.notify_all();
            if (!commitGroup(group, folder))
                good = false;
        }
    });
    for (const QString &name : QDir(source).entryList(QDir::Files, QDir::Name)) {
        TemporaryCopy copy;
        copy.temporary = outFolder + "/." + QFile::encodeName(name) + ".part";
        copy.final = outFolder + "/" + QFile::encodeName(name);
        const bool copied =
            copyInKernel(QFile::encodeName(QDir(source).filePath(name)), copy.temporary, copy);
        std::unique_lock<std::mutex> lock(mutex);
        if (!copied)
            good = false;
        // At most two groups wait beside the one being committed (kestrin-batch lets one wait; more makes no
        // difference to it).
        changed.wait(lock, [&] { return int(written.size()) < 2 * groupSize; });
        written.push_back(copy);
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    committer.join();
    ::close(folder);
    return good ? 0 : 1;
}

double wall(const SetFigures &set, Contender contender)
{
    return median(set.runs[contender].wall);
}

double cpu(const SetFigures &set, Contender contender)
{
    return median(set.runs[contender].cpu);
}

void printGoals(const std::string &label, const SetFigures &set, double overDcmodify, double overCopySync)
{
    const std::string what = "kestrin-batch --jobs 2, " + label;
    const double ours = wall(set, BatchTwo);
    printResult(what + " vs dcmodify", figureText(set.count / ours, 0, "files/s"),
                "dcmodify -nb: " + figureText(set.count / wall(set, Dcmodify), 0, "files/s"),
                wall(set, Dcmodify) / ours, "files/s at least " + figureText(overDcmodify, 1, "x"));
    printResult(what + " vs cp -r + sync", figureText(ours, 2, "s"),
                "cp -r + sync: " + figureText(wall(set, CopySync), 2, "s"), ours / wall(set, CopySync),
                "time at most " + figureText(overCopySync, 2, "x"));
    printResult(what + " vs gdcmanon", figureText(ours, 2, "s"),
                "gdcmanon --dumb: " + figureText(wall(set, Gdcmanon), 2, "s"), ours / wall(set, Gdcmanon),
                label == "1000 small files" ? "time at most 1.5x" : "none (comparison)");
    printResult(what + " CPU vs gdcmanon", figureText(cpu(set, BatchTwo), 2, "s CPU"),
                "gdcmanon --dumb: " + figureText(cpu(set, Gdcmanon), 2, "s CPU"),
                cpu(set, BatchTwo) / cpu(set, Gdcmanon),
                label == "1000 small files" ? "CPU at most 1.5x" : "none (comparison)");
    printResult(what + " vs a durable copy without DICOM", figureText(ours, 2, "s"),
                "the same bytes, group commit: " + figureText(wall(set, DurableCopy), 2, "s"),
                ours / wall(set, DurableCopy), "none (the floor of a durable writer)");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--durable-copy")
        return durableCopy(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    const int smallCount = argc > 1 ? QString(argv[1]).toInt() : 1000;
    const int largeCount = argc > 2 ? QString(argv[2]).toInt() : 100;
    const int rounds = argc > 3 ? QString(argv[3]).toInt() : 3;
    const int manyCount = argc > 4 ? QString(argv[4]).toInt() : 10 * smallCount;
    const QString program = kestrinBatchProgram();
    if (smallCount <= 0 || largeCount <= 0 || rounds <= 0 || manyCount < 0 || program.isEmpty()) {
        fprintf(stderr, "usage: bench_batch [small count] [large count] [rounds] [many count] (kestrin-batch "
                        "built)\n");
        return 2;
    }
    // The machine may be shared: its load says how far the wall times are the programs' own.
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly))
        printf("load average at start: %s", load.readLine().constData());
    SetFigures small, large, many;
    if (!measureSet(program, FileSet{"small files", smallCount, 512}, rounds, small) ||
        !measureSet(program, FileSet{"large files", largeCount, 2048}, rounds, large))
        return 1;
    printGoals(std::to_string(smallCount) + " small files", small, 1.5, 1.25);
    printGoals(std::to_string(largeCount) + " large files", large, 2.0, 1.3);
    if (manyCount > 0) {
        // Only what the goals compare: ours, and the disk's pace for the same bytes. As many rounds as the
        // other sets: the first round that writes 5 GB takes memory the page cache never held before, which
        // on a virtual machine costs several times the copying itself (the host hands the pages over one
        // by one), and the median leaves that round out for both contenders alike.
        if (!measureSet(program, FileSet{"many small files", manyCount, 512}, rounds, many,
                        {BatchTwo, CopySync}))
            return 1;
        const double perFile = wall(many, BatchTwo) / manyCount;
        const double smallPerFile = wall(small, BatchTwo) / smallCount;
        printResult("kestrin-batch --jobs 2, time a file, " + std::to_string(manyCount) + " files",
                    figureText(1000 * perFile, 3, "ms"),
                    std::to_string(smallCount) + " files: " + figureText(1000 * smallPerFile, 3, "ms"),
                    perFile / smallPerFile, "at most 1.10x");
        const double peak = median(many.runs[BatchTwo].peakMiB);
        const double smallPeak = median(small.runs[BatchTwo].peakMiB);
        printResult("kestrin-batch --jobs 2, peak memory, " + std::to_string(manyCount) + " files",
                    figureText(peak, 1, "MiB"),
                    std::to_string(smallCount) + " files: " + figureText(smallPeak, 1, "MiB"),
                    peak / smallPeak, "at most 1.10x");
    }
    return 0;
}
