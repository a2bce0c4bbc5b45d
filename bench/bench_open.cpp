// Opening a large file and searching its tree. (1) Our open (read, tree built and expanded, in a shown
// window) against the library's own read plus a print of the file to /dev/null, which is what dcmdump does.
// (2) One search keystroke that matches many cells against one plain pass over the text of every cell.
// The file: 200 sequence items of 500 attributes each, plus long numeric arrays (US, FD and DS values).

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmdata/dcuid.h"

// Kestrin
#include "bench/benchresult.h"
#include "app/mainwindow.h"
#include "attributes/qkestrintreeview.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

const int itemCount = 200;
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

// The rows the tree shows for the item's elements: one per element and one per sequence item, at any depth.
long countRows(DcmItem &item)
{
    long rows = item.card();
    for (unsigned long i = 0; i < item.card(); ++i) {
        if (item.getElement(i)->ident() != EVR_SQ)
            continue;
        auto *sequence = static_cast<DcmSequenceOfItems *>(item.getElement(i));
        for (unsigned long k = 0; k < sequence->card(); ++k)
            rows += 1 + countRows(*sequence->getItem(k));
    }
    return rows;
}

bool writeLargeFile(const QString &path, long &elements)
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall-clock and CPU milliseconds of one run of work. All of the work runs on this thread, and its CPU
// time is what other programs on a shared machine disturb least.
struct Times
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void measure(Times &times, const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpuStart = threadCpuMilliseconds();
    timer.start();
    work();
    times.wall.push_back(timer.nsecsElapsed() / 1e6);
    times.cpu.push_back(threadCpuMilliseconds() - cpuStart);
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

// The ratio is taken of the median CPU times; the wall-clock medians are printed beside them.
void report(const char *what, const Times &ours, const char *referenceName, const Times &reference,
            double goal)
{
    const double ratio = median(ours.cpu) / median(reference.cpu);
    printResult(what, figureText(median(ours.cpu), 1, "ms CPU"),
                std::string(referenceName) + ": " + figureText(median(reference.cpu), 1, "ms CPU"), ratio,
                "at most " + figureText(goal, 0, "x"));
    out << what << ": " << QString::number(median(ours.cpu), 'f', 1) << " ms CPU ("
        << QString::number(median(ours.wall), 'f', 1) << " ms wall)\n  " << referenceName << ": "
        << QString::number(median(reference.cpu), 'f', 1) << " ms CPU ("
        << QString::number(median(reference.wall), 'f', 1) << " ms wall)\n  ratio "
        << QString::number(ratio, 'f', 2) << " (goal " << goal << "x: " << (ratio <= goal ? "met" : "NOT met")
        << ")\n";
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("large.dcm");
    long elements = 0;
    if (!writeLargeFile(path, elements)) {
        out << "could not write the benchmark file\n";
        return 1;
    }
    const int rounds = argc > 1 ? QString(argv[1]).toInt() : 3;
    out << "file: " << elements << " dataset rows (elements and items), " << QFile(path).size() / 1024
        << " KiB; " << rounds << " rounds\n";

    // (1) Opening, in a window shown as the user sees it. The library's read and print and our open are
    // measured in turns, so that both meet the same load of the machine. A first open starts from an empty
    // tree; a reopen also removes the previous file's tree, as a click on the next file does.
    Times library;
    Times firstOpen;
    Times reopen;
    auto window = std::make_unique<MainWindow>();
    for (int round = 0; round < rounds; ++round) {
        measure(library, [&path]() {
            DcmFileFormat fileFormat;
            fileFormat.loadFile(OFFilename(QFile::encodeName(path).constData()));
            std::ofstream null("/dev/null");
            fileFormat.print(null, DCMTypes::PF_shortenLongTagValues);
        });
        window = std::make_unique<MainWindow>();
        window->resize(1280, 900);
        window->show();
        QApplication::processEvents();
        const auto open = [&]() {
            window->parseFile(path);
            QApplication::processEvents(); // the first paint of the expanded tree
        };
        measure(firstOpen, open);
        measure(reopen, open);
    }
    report("first open (read, tree, expandAll, first paint)", firstOpen,
           "DCMTK loadFile + print to /dev/null", library, 2.0);
    report("reopen (the same plus removing the previous tree)", reopen, "DCMTK loadFile + print to /dev/null",
           library, 2.0);

    // (2) One keystroke of the search: from "alue " (every LO value) to "alue 1" (a good part of them).
    auto *tree = window->findChild<QKestrinTreeView *>("treeParse");
    auto *model = qobject_cast<QStandardItemModel *>(tree->model());
    auto *search = window->findChild<QLineEdit *>("editSearch");
    Times keystroke;
    Times pass;
    int hits = 0;
    long characters = 0;
    for (int round = 0; round < rounds; ++round) {
        search->setText("alue ");
        emit search->textEdited(search->text());
        QApplication::processEvents();
        measure(pass, [&]() { characters = textPass(model->invisibleRootItem()); });
        measure(keystroke, [&]() {
            search->setText("alue 1");
            emit search->textEdited(search->text());
            QApplication::processEvents(); // the repaint of the highlights
        });
        hits = tree->foundItems().size();
    }
    out << "search: " << hits << " cells found; plain pass read " << characters << " characters\n";
    report("search keystroke (clear, search, highlight, repaint)", keystroke,
           "plain pass over every cell's text", pass, 3.0);
    return 0;
}
