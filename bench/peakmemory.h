#ifndef KESTRIN_BENCH_PEAKMEMORY_H
#define KESTRIN_BENCH_PEAKMEMORY_H

// Qt
#include <QFile>
#include <QRegularExpression>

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

#endif // KESTRIN_BENCH_PEAKMEMORY_H
