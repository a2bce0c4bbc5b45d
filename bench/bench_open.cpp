// Opening a large file and searching its tree, each open in a fresh process as after a launch.
// (1) Our open against dcmdump, both as whole processes on the same file: read and build the tree's rows
// (appendAttributeRows, no window), and the window's open (read, rows, expandAll, first paint); wall time,
// CPU time and peak memory. (2) A reopen of the same file in the window against the first open of the same
// process. (3) One search keystroke that matches many cells against one plain pass over the text of every
// cell. The files: 200 and 1,000 sequence items of 500 attributes each (about 100k and 500k elements),
// plus long numeric arrays (US, FD and DS values).
//
// Usage: bench_open [rounds] (default 3). The program runs itself as the child of each round.

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmdata/dcuid.h"

// Kestrin
#include "window/mainwindow.h"
#include "engine/attributes/attributerows.h"
#include "window/qkestrintreeview.h"
#include "bench/benchresult.h"
#include "bench/childprocess.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

const int attributesPerItem = 500;

// Private attributes in groups 0009, 000b, ... of 250 each, every group with its creator; a third are
// LO texts "Value n", the others DS and US numbers.
void fillItem(DcmItem &item, int itemIndex)
{
    for (int group = 0; group < attributesPerItem / 250; ++group) {
        const Uint16 g = Uint16(0x0009 + 2 * group);
        item.putAndInsertString(DcmTag(g, 0x0010, EVR_LO), "KESTRIN BENCH");
        for (int i = 0; i < 250; ++i) {
            const Uint16 e = Uint16(0x1000 + i);
            const int n = itemIndex * attributesPerItem + group * 250 + i;
            switch (i % 3) {
            case 0:
                item.putAndInsertString(DcmTag(g, e, EVR_LO),
                                        QByteArray("Value ").append(QByteArray::number(n)));
                break;
            case 1:
                item.putAndInsertString(DcmTag(g, e, EVR_DS), QByteArray::number(n * 0.25).constData());
                break;
            default:
                item.putAndInsertUint16(DcmTag(g, e, EVR_US), Uint16(n));
                break;
            }
        }
    }
}

bool writeLargeFile(const QString &path, int itemCount, long &elements)
{
    DcmFileFormat file;
    DcmDataset *dataset = file.getDataset();
    char uid[100];
    dataset->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    dataset->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    dataset->putAndInsertString(DCM_PatientName, "Bench^Large");
    for (int k = 0; k < itemCount; ++k) {
        DcmItem *item = nullptr;
        dataset->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2);
        fillItem(*item, k);
    }
    std::vector<Uint16> us(100000);
    for (size_t i = 0; i < us.size(); ++i)
        us[i] = Uint16(i);
    dataset->putAndInsertUint16Array(DcmTag(0x0019, 0x1001, EVR_US), us.data(), us.size());
    std::vector<Float64> fd(50000);
    for (size_t i = 0; i < fd.size(); ++i)
        fd[i] = double(i) / 8;
    dataset->putAndInsertFloat64Array(DcmTag(0x0019, 0x1002, EVR_FD), fd.data(), fd.size());
    QByteArray ds;
    for (int i = 0; i < 20000; ++i)
        ds.append(i ? "\\" : "").append(QByteArray::number(i * 0.5));
    dataset->putAndInsertString(DCM_ContourData, ds.constData());
    dataset->putAndInsertString(DcmTag(0x0019, 0x0010, EVR_LO), "KESTRIN BENCH");
    dataset->findAndDeleteElement(DCM_SimpleFrameList);
    elements = long(itemCount) * (attributesPerItem + attributesPerItem / 250) + dataset->card() + itemCount;
    return file.saveFile(OFFilename(QFile::encodeName(path).constData()), EXS_LittleEndianExplicit).good();
}

// Wall-clock and CPU seconds of one run of work on this thread.
struct Times
{
    double wall = 0;
    double cpu = 0;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

Times measure(const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpuStart = threadCpuSeconds();
    timer.start();
    work();
    return {timer.nsecsElapsed() / 1e9, threadCpuSeconds() - cpuStart};
}

void printTimes(const char *name, const Times &times)
{
    std::printf("%s_wall=%.6f %s_cpu=%.6f\n", name, times.wall, name, times.cpu);
}

long textPass(QStandardItem *parent)
{
    long characters = 0;
    for (int row = 0; row < parent->rowCount(); ++row) {
        for (int column = 0; column < parent->columnCount(); ++column)
            if (QStandardItem *cell = parent->child(row, column))
                characters += cell->text().size();
        if (QStandardItem *first = parent->child(row, 0))
            characters += textPass(first);
    }
    return characters;
}

// Child: reads the file and builds its rows in a model of no view, as the window does before it shows them.
int openRows(int argc, char *argv[], const QString &path)
{
    QCoreApplication app(argc, argv);
    AttributeModel model;
    const Times open = measure([&]() {
        DcmFileFormat fileFormat;
        fileFormat.loadFile(OFFilename(QFile::encodeName(path).constData()));
        appendAttributeRows(model, fileFormat);
    });
    printTimes("open", open);
    std::printf("rows=%d\n", model.rowCount());
    return 0;
}

// Child: the window's first open of the file, as a click in the file list after a launch; with more, then a
// reopen of the same file and search keystrokes.
int openInWindow(int argc, char *argv[], const QString &path, bool more)
{
    QApplication app(argc, argv);
    MainWindow window;
    window.resize(1280, 900);
    window.show();
    QApplication::processEvents();
    const auto open = [&]() {
        window.parseFile(path);
        QApplication::processEvents(); // the first paint of the expanded tree
    };
    printTimes("first", measure(open));
    std::printf("peak_kb=%ld\n", statusKb("VmHWM"));
    if (!more)
        return 0;
    printTimes("reopen", measure(open));

    // One keystroke of the search: from "alue " (every LO value) to "alue 1" (a good part of them).
    auto *tree = window.findChild<QKestrinTreeView *>("treeParse");
    auto *model = qobject_cast<QStandardItemModel *>(tree->model());
    auto *search = window.findChild<QLineEdit *>("editSearch");
    search->setText("alue ");
    emit search->textEdited(search->text());
    QApplication::processEvents();
    long characters = 0;
    printTimes("pass", measure([&]() { characters = textPass(model->invisibleRootItem()); }));
    printTimes("keystroke", measure([&]() {
                   search->setText("alue 1");
                   emit search->textEdited(search->text());
                   QApplication::processEvents(); // the repaint of the highlights
               }));
    std::printf("hits=%d characters=%ld\n", int(tree->foundItems().size()), characters);
    return 0;
}

// The figures of one file size, medians over the rounds.
struct SizeRuns
{
    Runs dcmdump;
    Runs rows;
    Runs window;
    QVector<double> rowsOpen;
    QVector<double> firstOpen;
    QVector<double> firstOpenCpu;
    QVector<double> reopen;
    QVector<double> reopenCpu;
    QVector<double> keystrokeCpu;
    QVector<double> passCpu;
};

std::string seconds(double value)
{
    return figureText(value, 3, "s");
}

void reportSize(const std::string &size, const SizeRuns &runs)
{
    const Runs &dump = runs.dcmdump;
    printResult("open " + size + ": read + tree rows, whole process",
                wallAndCpu(runs.rows.wallMedian(), runs.rows.cpuMedian()),
                "dcmdump: " + wallAndCpu(dump.wallMedian(), dump.cpuMedian()),
                runs.rows.wallMedian() / dump.wallMedian(), "wall at most 2x");
    printResult("open " + size + " in the window (+ expandAll, first paint), whole process",
                wallAndCpu(runs.window.wallMedian(), runs.window.cpuMedian()),
                "dcmdump: " + wallAndCpu(dump.wallMedian(), dump.cpuMedian()),
                runs.window.wallMedian() / dump.wallMedian(), "wall at most 2x");
    printResult("peak memory, open " + size + ": read + tree rows", figureText(runs.rows.peakMiB(), 1, "MiB"),
                "dcmdump: " + figureText(dump.peakMiB(), 1, "MiB"), runs.rows.peakMiB() / dump.peakMiB(),
                "at most 4x");
    printResult("peak memory, open " + size + " in the window", figureText(runs.window.peakMiB(), 1, "MiB"),
                "dcmdump: " + figureText(dump.peakMiB(), 1, "MiB"), runs.window.peakMiB() / dump.peakMiB(),
                "at most 4x");
    printResult("reopen " + size + " in the window (same process)",
                wallAndCpu(median(runs.reopen), median(runs.reopenCpu)),
                "first open: " + wallAndCpu(median(runs.firstOpen), median(runs.firstOpenCpu)),
                median(runs.reopen) / median(runs.firstOpen), "at most 1x");
    printResult("search keystroke " + size + " (clear, search, highlight, repaint)",
                figureText(median(runs.keystrokeCpu), 3, "s CPU"),
                "plain pass over every cell's text: " + figureText(median(runs.passCpu), 3, "s CPU"),
                median(runs.keystrokeCpu) / median(runs.passCpu), "at most 3x");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && qstrcmp(argv[1], "--rows") == 0)
        return openRows(argc, argv, QFile::decodeName(argv[2]));
    if (argc >= 3 && (qstrcmp(argv[1], "--window") == 0 || qstrcmp(argv[1], "--window-more") == 0))
        return openInWindow(argc, argv, QFile::decodeName(argv[2]), qstrcmp(argv[1], "--window-more") == 0);

    const int rounds = argc > 1 ? QString(argv[1]).toInt() : 3;
    QTemporaryDir dir;
    const QString self = selfPath();
    const struct
    {
        int items;
        const char *name;
    } sizes[] = {{200, "100k elements"}, {1000, "500k elements"}};
    for (const auto &size : sizes) {
        const QString path = dir.filePath(QString("large%1.dcm").arg(size.items));
        long elements = 0;
        if (!writeLargeFile(path, size.items, elements)) {
            std::printf("could not write the benchmark file\n");
            return 1;
        }
        std::printf("file: %ld dataset rows (elements and items), %lld KiB; %d rounds\n", elements,
                    QFile(path).size() / 1024, rounds);
        // The contenders take turns in each round, so that all of them meet the same load of the machine.
        SizeRuns runs;
        for (int round = 0; round < rounds; ++round) {
            runs.dcmdump.add(runProcess({"dcmdump", path}));
            const ProcessRun rows = runProcess({self, "--rows", path}, true);
            runs.rows.add(rows);
            runs.rowsOpen << reported(rows.output, "open_wall");
            runs.window.add(runProcess({self, "--window", path}, true));
            const ProcessRun more = runProcess({self, "--window-more", path}, true);
            runs.firstOpen << reported(more.output, "first_wall");
            runs.firstOpenCpu << reported(more.output, "first_cpu");
            runs.reopen << reported(more.output, "reopen_wall");
            runs.reopenCpu << reported(more.output, "reopen_cpu");
            runs.keystrokeCpu << reported(more.output, "keystroke_cpu");
            runs.passCpu << reported(more.output, "pass_cpu");
            std::printf("round %d: dcmdump %.3f s, rows %.3f s (open inside %.3f s), window %.3f s, "
                        "first open %.3f s, reopen %.3f s\n%s",
                        round + 1, runs.dcmdump.wall.last(), runs.rows.wall.last(), runs.rowsOpen.last(),
                        runs.window.wall.last(), runs.firstOpen.last(), runs.reopen.last(),
                        more.output.constData());
        }
        reportSize(size.name, runs);
    }
    return 0;
}
