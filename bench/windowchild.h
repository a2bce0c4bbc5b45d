#ifndef KESTRIN_BENCH_WINDOWCHILD_H
#define KESTRIN_BENCH_WINDOWCHILD_H

// The child run of a benchmark that opens one file in the window: "PROGRAM --open [PATH]".

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// Kestrin
#include "window/mainwindow.h"
#include "bench/childfigures.h"

// The window, shown and settled; then, for a non-empty path, the open as a click in the file list does it,
// with any question answered "Yes" (nobody is there to answer it). Prints the peak, the time of the open and
// what describe says of the window afterwards.
inline int openInWindowAndReport(int argc, char *argv[], const QString &path,
                                 const std::function<QString(MainWindow &)> &describe)
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Yes);
    });
    answerer.start(0);
    QElapsedTimer timer;
    timer.start();
    if (!path.isEmpty()) {
        window.parseFile(path);
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = timer.elapsed();
    reportToParent(elapsed, describe(window));
    return 0;
}

// True when this run is the child: "--open" first. The window of either run is offscreen unless a platform
// is set.
inline bool isWindowChild(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc >= 2 && qstrcmp(argv[1], "--open") == 0;
}

// The path the child opens: the argument after "--open", or none.
inline QString childPath(int argc, char *argv[])
{
    return argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
}

#endif // KESTRIN_BENCH_WINDOWCHILD_H
