#ifndef KESTRIN_BENCH_CHILDPROCESS_H
#define KESTRIN_BENCH_CHILDPROCESS_H

// Whole-process measurements shared by the benchmark programs: every contender, ours and the reference
// tools alike, runs as a process of its own, and its wall time, CPU time and peak resident size are read the
// same way (wait4), so that no side is measured differently.

// Qt
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

struct ProcessRun
{
    double wallSeconds = 0;
    double cpuSeconds = 0; // user + system
    long peakKb = 0;       // maximum resident set size
    int exitCode = -1;
    QByteArray output; // standard output, when it was kept
};

// Runs arguments (the program first, looked up in PATH) to the end. Standard output is kept when keepOutput
// is set and otherwise goes to /dev/null; standard error is inherited.
inline ProcessRun runProcess(const QStringList &arguments, bool keepOutput = false)
{
    ProcessRun run;
    QTemporaryFile outputFile;
    if (keepOutput && !outputFile.open())
        return run;
    std::vector<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray outputPath = keepOutput ? QFile::encodeName(outputFile.fileName()) : "/dev/null";

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(outputPath.constData(), O_WRONLY | O_TRUNC);
        if (fd >= 0)
            dup2(fd, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallSeconds = timer.nsecsElapsed() / 1e9;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (keepOutput)
        run.output = outputFile.readAll();
    return run;
}

// This program itself, for the rounds that must start in a fresh process.
inline QString selfPath()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

// kestrin-batch: $KESTRIN_BATCH when set (to measure another build), else the build's own, else the one on
// the PATH.
inline QString kestrinBatchProgram()
{
    if (!qEnvironmentVariableIsEmpty("KESTRIN_BATCH"))
        return qEnvironmentVariable("KESTRIN_BATCH");
    const QString own = QFileInfo(selfPath()).absolutePath() + QStringLiteral("/../app/kestrin-batch");
    if (QFileInfo(own).isExecutable())
        return QFileInfo(own).canonicalFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("kestrin-batch"));
}

// A field of /proc/self/status in kB, such as VmHWM (peak resident set) or VmRSS; -1 when unreadable.
inline long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field)))
            .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// Lets the peak resident set start again from the current one.
inline bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// A number printed by a child as "name=value" on its standard output; 0 when absent.
inline double reported(const QByteArray &output, const char *name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("(?:^|\\s)%1=([-0-9.e]+)").arg(QLatin1String(name)))
            .match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

inline double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The medians of several runs of one contender.
struct Runs
{
    QVector<double> wall;
    QVector<double> cpu;
    QVector<double> peakKb;

    void add(const ProcessRun &run)
    {
        wall << run.wallSeconds;
        cpu << run.cpuSeconds;
        peakKb << run.peakKb;
    }
    double wallMedian() const { return median(wall); }
    double cpuMedian() const { return median(cpu); }
    double peakMiB() const { return median(peakKb) / 1024.0; }
};

#endif // KESTRIN_BENCH_CHILDPROCESS_H
