// Times "Save All" over a thousand 512 x 512 x 16-bit images with one table row (Patient's Name) against
// DCMTK's own modifier, dcmodify, on a fresh copy of the same files, and measures the window's peak memory
// during the batch against the idle window.
//
// Usage: bench_saveall [file count] (default 1000). Runs offscreen unless QT_QPA_PLATFORM says otherwise.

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

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

// Kestrin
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
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(folder).filePath(QString("%1.dcm").arg(i, 4, 10, QChar('0')));
        if (!QFile::copy(source, paths.last()))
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 1000;
    if (count <= 0) {
        fprintf(stderr, "usage: bench_saveall [file count]\n");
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
    const QStringList theirs = copies(source, dir.filePath("theirs"), count);
    if (ours.size() != count || theirs.size() != count) {
        fprintf(stderr, "cannot copy the source file\n");
        return 1;
    }
    printf("files: %d of %ux%u x 16 bits, %lld bytes each\n", count, imageSize, imageSize, fileSize);

    // "Save All" in the window, each copy going to the "mod" folder beside its source.
    qInstallMessageHandler(countDebugLines);
    MainWindow window;
    window.show();
    window.findChild<QRadioButton *>("radioSaveToSameDir")->setChecked(true);
    for (const QString &path : ours)
        modelOf(window, "listAddedFiles")->appendRow(new QStandardItem(path));
    modelOf(window, "tableModifyTags")
        ->appendRow({new QStandardItem("(0010,0010)"), new QStandardItem(newName)});
    QCoreApplication::processEvents();
    sync();
    const bool peakReset = resetPeakMemory();
    const long idleKb = statusKb("VmHWM");

    QElapsedTimer timer;
    timer.start();
    window.findChild<QPushButton *>("btnApplyAll")->click();
    const double oursSeconds = timer.nsecsElapsed() / 1e9;
    const long peakKb = statusKb("VmHWM");
    const int saved = window.findChild<QTextEdit *>("textLog")->toPlainText().count("Saved to: ");
    const int copiesOnDisk = QDir(dir.filePath("ours/mod")).entryList(QDir::Files).size();

    // dcmodify over the other copy, in place, without backups.
    sync();
    QStringList arguments{"-nb", "-m", QString("(0010,0010)=%1").arg(newName)};
    arguments += theirs;
    QProcess dcmodify;
    timer.restart();
    dcmodify.start("dcmodify", arguments);
    const bool finished = dcmodify.waitForFinished(-1);
    const double theirSeconds = timer.nsecsElapsed() / 1e9;
    if (!finished || dcmodify.exitStatus() != QProcess::NormalExit || dcmodify.exitCode() != 0) {
        fprintf(stderr, "dcmodify failed: %s\n", dcmodify.readAllStandardError().constData());
        return 1;
    }
    struct rusage children = {};
    getrusage(RUSAGE_CHILDREN, &children);

    const double oursRate = count / oursSeconds;
    const double theirRate = count / theirSeconds;
    printf("Save All: %.2f s, %.1f files/s (%d \"Saved to\" lines, %d copies, %d debug lines)\n", oursSeconds,
           oursRate, saved, copiesOnDisk, debugLines);
    printf("dcmodify: %.2f s, %.1f files/s\n", theirSeconds, theirRate);
    printf("ratio (Save All files/s over dcmodify files/s): %.2f (goal: at least 1)\n", oursRate / theirRate);
    printf("peak memory: idle window %.1f MiB%s, during Save All %.1f MiB, +%.2f MiB; one file is %.2f MiB "
           "(goal: at most one file above idle)\n",
           idleKb / 1024.0, peakReset ? "" : " (peak could not be reset)", peakKb / 1024.0,
           (peakKb - idleKb) / 1024.0, fileSize / 1048576.0);
    printf("dcmodify peak memory: %.1f MiB\n", children.ru_maxrss / 1024.0);
    return saved == count && copiesOnDisk == count ? 0 : 1;
}
