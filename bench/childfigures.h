#ifndef KESTRIN_BENCH_CHILDFIGURES_H
#define KESTRIN_BENCH_CHILDFIGURES_H

// Figures measured in a child process of the benchmark, so that each case has a peak memory of its own.

// Qt
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

// The peak resident size of this process so far (VmHWM of /proc/self/status) in kB; -1 where unknown.
inline qint64 peakKilobytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// What a child reports: its peak, the time of the measured step and a line on its outcome.
struct ChildFigures
{
    qint64 kilobytes = -1;
    qint64 ms = -1;
    QString detail;
};

// In the child: prints its figures for measureInChild, the peak taken now.
inline void reportToParent(qint64 ms, const QString &detail)
{
    QTextStream(stdout) << "peak " << peakKilobytes() << " kB; " << ms << " ms; " << detail << "\n";
}

// Runs this program again with arguments and reads what it reports; a child still running after limitMs is
// stopped, and its figures say so.
inline ChildFigures measureInChild(const QStringList &arguments, int limitMs)
{
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice()); // the library's warnings would fill the pipe
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(limitMs)) {
        child.kill();
        child.waitForFinished();
        return {-1, limitMs, "stopped after the time limit"};
    }
    const QString text = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch match =
        QRegularExpression("^peak (\\d+) kB; (\\d+) ms;\\s*(.*)$").match(text);
    if (!match.hasMatch())
        return {-1, -1, "failed: " + text};
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3)};
}

#endif // KESTRIN_BENCH_CHILDFIGURES_H
