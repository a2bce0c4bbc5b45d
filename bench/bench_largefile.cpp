// Opening a large single-frame file (by default 30000 x 30000 x 16 bits, 1.8 GB of pixel data) through
// MainWindow::parseFile, in a child process of its own: wall time and peak resident size (VmHWM). The goal
// is one decoded frame plus its rendering: the ratio printed is the peak above the idle window over the
// size of the decoded frame (16 bits a pixel), where 1.5 is the frame and its 8-bit rendering.
// Usage: bench_largefile [COLUMNS ROWS]

// Qt
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "window/mainwindow.h"
#include "bench/benchresult.h"
#include "bench/childfigures.h"
#include "bench/windowchild.h"
#include "tests/dicomfixtures.h"

namespace {

QTextStream out(stdout);

// The file: identifying attributes and a MONOCHROME2 16-bit image module written by the library, then the
// Pixel Data element streamed in after them, so the bench never holds the frame while writing it.
bool writeLargeFile(const QString &path, Uint16 columns, Uint16 rows)
{
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    dataset->putAndInsertUint16(DCM_Rows, rows);
    dataset->putAndInsertUint16(DCM_Columns, columns);
    dataset->putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset->putAndInsertUint16(DCM_BitsStored, 12);
    dataset->putAndInsertUint16(DCM_HighBit, 11);
    dataset->putAndInsertUint16(DCM_PixelRepresentation, 0);
    dataset->putAndInsertString(DCM_WindowCenter, "2048");
    dataset->putAndInsertString(DCM_WindowWidth, "4096");
    if (fixtures::writeFile(path, *dataset) != "Normal")
        return false;

    QFile file(path);
    if (!file.open(QIODevice::Append))
        return false;
    const quint32 length = quint32(columns) * rows * 2;
    char header[12] = {'\xe0', '\x7f', '\x10', '\x00', 'O', 'W', 0, 0};
    qToLittleEndian(length, header + 8);
    file.write(header, sizeof header);
    QByteArray row(columns * 2, Qt::Uninitialized);
    for (int y = 0; y < rows; ++y) {
        auto *values = reinterpret_cast<quint16 *>(row.data());
        for (int x = 0; x < columns; ++x)
            values[x] = qToLittleEndian(quint16((x + y) % 4096));
        if (file.write(row) != row.size())
            return false;
    }
    return true;
}

// What the child reports of the open: the image decoded, and its size.
QString decodedImage(MainWindow &window)
{
    if (!window.dicomImage())
        return QStringLiteral("no image");
    return QString("%1, %2 x %3")
        .arg(DicomImage::getString(window.dicomImage()->getStatus()))
        .arg(window.dicomImage()->getWidth())
        .arg(window.dicomImage()->getHeight());
}

double mebibytes(qint64 bytes)
{
    return bytes / 1024.0 / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (isWindowChild(argc, argv))
        return openInWindowAndReport(argc, argv, childPath(argc, argv), decodedImage);

    QCoreApplication app(argc, argv);
    const Uint16 columns = argc >= 3 ? Uint16(atoi(argv[1])) : 30000;
    const Uint16 rows = argc >= 3 ? Uint16(atoi(argv[2])) : 30000;
    QTemporaryDir dir;
    const QString path = dir.filePath("large.dcm");
    if (!writeLargeFile(path, columns, rows)) {
        out << "cannot write the test file\n";
        return 2;
    }
    const qint64 frameBytes = qint64(columns) * rows * 2;
    out << "file: " << columns << " x " << rows << " x 16 bits, "
        << QString::number(mebibytes(QFileInfo(path).size()), 'f', 1) << " MiB\n";

    const ChildFigures idle = measureInChild({"--open"}, -1);
    const ChildFigures large = measureInChild({"--open", path}, -1);
    const qint64 above = (large.kilobytes - idle.kilobytes) * 1024;
    out << "idle window: " << QString::number(idle.kilobytes / 1024.0, 'f', 1) << " MiB\n";
    out << "open: " << large.ms << " ms, peak " << QString::number(large.kilobytes / 1024.0, 'f', 1)
        << " MiB (" << QString::number(mebibytes(above), 'f', 1) << " MiB above idle); " << large.detail
        << "\n";
    if (large.kilobytes < 0 || idle.kilobytes < 0)
        return 1;
    printResult("peak memory above idle opening a " + std::to_string(columns) + " x " + std::to_string(rows) +
                    " x 16 single-frame file",
                figureText(mebibytes(above), 1, "MiB"),
                "decoded frame: " + figureText(mebibytes(frameBytes), 1, "MiB"), double(above) / frameBytes,
                "at most 1.5 (frame + 8-bit rendering)");
    printResult("time to open it", figureText(large.ms / 1000.0, 1, "s"), "-", 0, "-");
    return 0;
}
