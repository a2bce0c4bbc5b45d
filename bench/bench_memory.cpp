// Peak memory of opening a large multi-frame file (300 frames of 512 x 512 x 16 bits, 150 MB of pixel data)
// against a single-frame file of the same frame size. Each case runs in a child process of its own, which
// opens the file through MainWindow::parseFile and reads its peak resident size (VmHWM) from
// /proc/self/status. References in the same run: the window without a file, and the multi-frame file with
// every value loaded, which is what displaying it would cost if the other frames were read.

// Qt
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "bench/benchresult.h"
#include "bench/childfigures.h"
#include "window/mainwindow.h"
#include "engine/imaging/dicomrender.h"
#include "tests/dicomfixtures.h"

namespace {

QTextStream out(stdout);

bool writeFrames(const QString &path, unsigned frames)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 512, 512, 16, frames);
    return fixtures::writeFile(path, *dataset) == "Normal";
}

// Child: opens path (none for an empty one) as a click in the file list does and prints its peak.
int openAndReport(int argc, char *argv[], const QString &path, bool loadEverything)
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    QString image = "no image";
    if (!path.isEmpty()) {
        window.parseFile(path);
        QCoreApplication::processEvents();
        if (loadEverything)
            window.fileFormat()->loadAllDataIntoMemory();
        if (window.dicomImage())
            image = QString("%1, %2 of %3 frames decoded")
                        .arg(DicomImage::getString(window.dicomImage()->getStatus()))
                        .arg(window.dicomImage()->getFrameCount())
                        .arg(window.dicomImage()->getNumberOfFrames());
    }
    out << "peak " << peakKilobytes() << " kB; " << image << "\n";
    return 0;
}

// Child: only the image path of a load (read the file, make the first frame's image, render it), without
// the window and its attribute tree.
int imageOnlyAndReport(const QString &path)
{
    DcmFileFormat file;
    if (file.loadFile(OFFilename(QFile::encodeName(path).constData())).bad())
        return 1;
    const std::unique_ptr<DicomImage> image =
        createFirstFrameImage(*file.getDataset(), QFileInfo(path).size());
    const QImage frame = renderFirstFrame(*image);
    out << "peak " << peakKilobytes() << " kB; " << DicomImage::getString(image->getStatus()) << ", "
        << image->getFrameCount() << " of " << image->getNumberOfFrames() << " frames decoded, "
        << frame.width() << " x " << frame.height() << " rendered\n";
    return 0;
}

struct Peak
{
    qint64 kilobytes = -1;
    QString detail;
};

Peak measureInChild(const QStringList &arguments)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(300000);
    const QString text = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch match = QRegularExpression("^peak (\\d+) kB; (.*)$").match(text);
    if (!match.hasMatch())
        return {-1, text + QString::fromUtf8(child.readAllStandardError()).right(300)};
    return {match.captured(1).toLongLong(), match.captured(2)};
}

QString megabytes(qint64 kilobytes)
{
    return QString::number(kilobytes / 1024.0, 'f', 1) + " MB";
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && (qstrcmp(argv[1], "--open") == 0 || qstrcmp(argv[1], "--open-all") == 0))
        return openAndReport(argc, argv, argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString(),
                             qstrcmp(argv[1], "--open-all") == 0);

    if (argc >= 3 && qstrcmp(argv[1], "--image-only") == 0)
        return imageOnlyAndReport(QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString single = dir.filePath("single.dcm");
    const QString multi = dir.filePath("multi.dcm");
    if (!writeFrames(single, 1) || !writeFrames(multi, 300)) {
        out << "cannot write the test files\n";
        return 2;
    }
    out << "files: single frame " << megabytes(QFileInfo(single).size() / 1024) << ", 300 frames "
        << megabytes(QFileInfo(multi).size() / 1024) << " (512 x 512 x 16 bits a frame)\n";

    const Peak empty = measureInChild({"--open"});
    const Peak one = measureInChild({"--open", single});
    const Peak many = measureInChild({"--open", multi});
    const Peak all = measureInChild({"--open-all", multi});
    const Peak oneImage = measureInChild({"--image-only", single});
    const Peak manyImage = measureInChild({"--image-only", multi});
    out << "peak memory (VmHWM), each in a process of its own:\n";
    out << "  window, no file:                      " << megabytes(empty.kilobytes) << "\n";
    out << "  single-frame file:                    " << megabytes(one.kilobytes) << "  (" << one.detail
        << ")\n";
    out << "  300-frame file:                       " << megabytes(many.kilobytes) << "  (" << many.detail
        << ")\n";
    out << "  300-frame file, every value loaded:   " << megabytes(all.kilobytes) << "  (reference)\n";
    out << "  image path alone, single-frame file:  " << megabytes(oneImage.kilobytes) << "  ("
        << oneImage.detail << ")\n";
    out << "  image path alone, 300-frame file:     " << megabytes(manyImage.kilobytes) << "  ("
        << manyImage.detail << ")\n";
    if (one.kilobytes > 0 && many.kilobytes > 0) {
        out << "  ratio 300-frame / single-frame:       "
            << QString::number(double(many.kilobytes) / one.kilobytes, 'f', 3) << "\n";
        out << "  difference 300-frame - single-frame:  " << megabytes(many.kilobytes - one.kilobytes)
            << "\n";
    }
    if (one.kilobytes > 0 && many.kilobytes > 0)
        printResult("peak memory opening a 300-frame 512 x 512 x 16 file",
                    figureText(many.kilobytes / 1024.0, 1, "MiB"),
                    "single-frame file: " + figureText(one.kilobytes / 1024.0, 1, "MiB"),
                    double(many.kilobytes) / one.kilobytes, "close to 1x (other frames not loaded)");
    if (oneImage.kilobytes > 0 && manyImage.kilobytes > 0)
        out << "  image path alone, ratio / difference: "
            << QString::number(double(manyImage.kilobytes) / oneImage.kilobytes, 'f', 3) << " / "
            << megabytes(manyImage.kilobytes - oneImage.kilobytes) << "\n";
    out.flush();
    return 0;
}
