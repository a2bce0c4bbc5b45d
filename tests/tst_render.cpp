// Qt
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmdata/dcrleerg.h"
#include "dcmtk/dcmimgle/dcmimage.h"
#include "dcmtk/dcmjpeg/djdecode.h"
#include "dcmtk/dcmjpeg/djencode.h"
#include "dcmtk/dcmjpls/djdecode.h"
#include "dcmtk/dcmjpls/djencode.h"

// Kestrin
#include "engine/imaging/dicomrender.h"
#include "tests/dicomfixtures.h"

#include <QProcess>

#include <climits>
#include <vector>

// Registers the DCMTK transfer-syntax enum with Qt's meta-type system, which
// QTest::addColumn<E_TransferSyntax> and QFETCH need to store it in data rows and read it back.
Q_DECLARE_METATYPE(E_TransferSyntax)

namespace {

// A file read as the window reads it, with the image of its first frame.
struct LoadedImage
{
    // Declared before image, so it is destroyed after the image made from its dataset; reordering
    // these members would reverse that.
    std::unique_ptr<DcmFileFormat> file;
    std::unique_ptr<DicomImage> image;
};

// The returned file is never null, but its image stays null when the file cannot be read, so each
// caller checks the image before using it.
LoadedImage load(const QString &path)
{
    LoadedImage loaded;
    loaded.file = std::make_unique<DcmFileFormat>();
    // Uses the default read settings, so large values such as pixel data may be left in the file
    // rather than loaded into memory.
    const OFCondition status = loaded.file->loadFile(OFFilename(QFile::encodeName(path).constData()));
    if (status.good())
        loaded.image = createFirstFrameImage(*loaded.file->getDataset(), QFileInfo(path).size());
    return loaded;
}

// The straightforward copy the row copy must match: one setPixel per pixel from the library's packed output.
QImage perPixelCopy(DicomImage &image)
{
    // The reference rendering: it gets the library's own 8- or 24-bit output and copies it into a
    // QImage one pixel at a time.
    const int w = int(image.getWidth());
    const int h = int(image.getHeight());
    const bool monochrome = image.isMonochrome();
    QImage result(w, h, monochrome ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (monochrome) {
        // A grey palette where index i is grey i, so a pixel's index equals its grey level, and
        // pixel() returns qRgb(i, i, i).
        result.setColorCount(256);
        for (int i = 0; i < 256; ++i)
            result.setColor(i, QColor(i, i, i, 255).rgb());
    }
    void *output = nullptr;
    // Passing size 0 lets the library allocate the buffer. Frame 0, no flipping and padding 0 mean
    // the rows are packed back to back, so the loops below can read the bytes in one unbroken run.
    image.createWindowsDIB(output, 0, 0, monochrome ? 8 : 24, 0, 0);
    const Uint8 *bytes = static_cast<const Uint8 *>(output);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (monochrome) {
                result.setPixel(x, y, *bytes++);
            } else {
                // The 24-bit output stores each pixel as blue, green, red, so the bytes are
                // reversed into qRgb's red, green, blue order.
                result.setPixel(x, y, qRgb(bytes[2], bytes[1], bytes[0]));
                bytes += 3;
            }
        }
    }
    // The buffer belongs to the library's allocation and is freed as a Uint8 array once the copy
    // is complete.
    delete[] static_cast<Uint8 *>(output);
    return result;
}

// The compressed fragments of a file's pixel data, read by a fresh reader.
QList<QByteArray> fragments(const QString &path)
{
    // Reads the file anew, so its fragments are exactly the bytes on disk, independent of any
    // dataset a test has already loaded and rendered.
    DcmFileFormat file;
    if (file.loadFile(OFFilename(QFile::encodeName(path).constData())).bad())
        return {};
    DcmDataset *dataset = file.getDataset();
    DcmElement *element = nullptr;
    if (dataset->findAndGetElement(DCM_PixelData, element).bad())
        return {};
    DcmPixelSequence *sequence = nullptr;
    // Asks for the representation in the transfer syntax the file was read in. If the pixel data
    // is not encapsulated this fails, and the result is an empty list.
    if (static_cast<DcmPixelData *>(element)
            ->getEncapsulatedRepresentation(dataset->getOriginalXfer(), nullptr, sequence)
            .bad())
        return {};
    QList<QByteArray> result;
    // Item 0 of a pixel sequence is the offset table, so it is included here; a file with one
    // compressed fragment therefore gives two entries.
    for (unsigned long i = 0; i < sequence->card(); ++i) {
        DcmPixelItem *item = nullptr;
        Uint8 *bytes = nullptr;
        // Any unreadable item empties the whole result, so a partial list never compares equal to
        // a good one.
        if (sequence->getItem(item, i).bad() || item->getUint8Array(bytes).bad())
            return {};
        result << QByteArray(reinterpret_cast<const char *>(bytes), int(item->getLength()));
    }
    return result;
}

// A dataset with an image: RGB of 8 bits, or monochrome of the given bits and frames.
std::unique_ptr<DcmDataset> imageDataset(bool colour, int rows, int columns, int bits, int frames = 1)
{
    // The colour branch ignores bits and frames, so a colour dataset always has a single 8-bit RGB
    // frame.
    auto dataset = fixtures::basicDataset();
    if (colour)
        fixtures::addRgbImage(*dataset, unsigned(rows), unsigned(columns), 255, 0, 0);
    else
        fixtures::addMonochromeImage(*dataset, unsigned(rows), unsigned(columns), unsigned(bits),
                                     unsigned(frames));
    return dataset;
}

// Writes to over the file's bytes from the first occurrence of from on.
bool patchFile(const QString &path, const QByteArray &from, const QByteArray &to)
{
    QByteArray bytes = fixtures::readAll(path);
    // Only the first match is patched, and the patch is to.size() bytes long, which may exceed
    // from. A 12-byte patch matched on 8 bytes also overwrites the 4 bytes that follow.
    const int at = bytes.indexOf(from);
    // Refuses a missing match, or a patch that would run past the end of the file, so the file's
    // length never changes.
    if (at < 0 || at + to.size() > bytes.size())
        return false;
    bytes.replace(at, to.size(), to);
    QFile file(path);
    // WriteOnly truncates the file before the whole patched content is written back; a short write
    // counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file converted to JPEG 2000 (lossless) by GDCM's command-line tool; false where it is not installed.
bool convertToJpeg2000(const QString &from, const QString &to)
{
    QProcess process;
    // If gdcmconv cannot be started, the process never runs and waitForFinished returns false,
    // which callers treat as the tool being absent.
    process.start(QStringLiteral("gdcmconv"), {"--j2k", "-i", from, "-o", to});
    // Waits at most 60 seconds; a crash or a nonzero exit code also counts as failure.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The file read anew and written to another with Rows and Columns changed, in the transfer syntax it has.
bool rewriteShape(const QString &from, const QString &to, Uint16 rows, Uint16 columns)
{
    DcmFileFormat file;
    if (file.loadFile(OFFilename(QFile::encodeName(from).constData())).bad())
        return false;
    DcmDataset *dataset = file.getDataset();
    // putAndInsertUint16 replaces the existing values, so the pixel data keeps its real shape
    // while the attributes claim another.
    dataset->putAndInsertUint16(DCM_Rows, rows);
    dataset->putAndInsertUint16(DCM_Columns, columns);
    // Saved in the syntax the file was read in, so compressed pixel data is written back as it was
    // read, with only the two attributes changed.
    return file.saveFile(OFFilename(QFile::encodeName(to).constData()), dataset->getOriginalXfer()).good();
}

} // namespace

// The DICOM-to-QImage conversion and the making of the first frame's image, without a window.
class TestRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void monochromeRowsMatchPerPixelCopy_data();
    void monochromeRowsMatchPerPixelCopy();
    void gradientHasNoShear();
    void colourRowsMatchPerPixelCopy_data();
    void colourRowsMatchPerPixelCopy();
    void colourIgnoresWindow();
    void noImage_data();
    void noImage();
    void onlyFirstFrameIsRead();
    void shortPixelDataShownPadded_data();
    void shortPixelDataShownPadded();
    void paddedFrameNoLargerThanFile_data();
    void paddedFrameNoLargerThanFile();
    void compressedPixelDataKeptAsRead_data();
    void compressedPixelDataKeptAsRead();
    void largeFrameShownFromEveryKthPixel_data();
    void largeFrameShownFromEveryKthPixel();
    void oneBitImageShown();
    void compressedFrameBeyondWhatItHolds_data();
    void compressedFrameBeyondWhatItHolds();
    void jpeg2000Shown_data();
    void jpeg2000Shown();

private:
    // Every file name resolves inside the current test's own temporary directory, so tests can
    // reuse names such as "rgb.dcm" without seeing each other's files.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Created in init and deleted in cleanup, so each test function and each data row starts with
    // an empty directory that is removed afterwards.
    QTemporaryDir *m_dir = nullptr;
};

void TestRender::initTestCase()
{
    // The RLE, JPEG and JPEG-LS encoders let the fixtures write compressed files, and the decoders
    // let them be read and shown. No JPEG 2000 codec is registered here, which is why those files
    // come from gdcmconv.
    DcmRLEEncoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    DJEncoderRegistration::registerCodecs();
    DJDecoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
}

void TestRender::cleanupTestCase()
{
    // Undoes the registrations made in initTestCase, in the same order.
    DcmRLEEncoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
    DJEncoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
    DJLSEncoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
}

void TestRender::init()
{
    m_dir = new QTemporaryDir;
    // A failed check here fails the current test before it can write anywhere.
    QVERIFY(m_dir->isValid());
}

void TestRender::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestRender::monochromeRowsMatchPerPixelCopy_data()
{
    // center and width are the VOI window applied before rendering; the image must match the
    // per-pixel copy under that window.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("center");
    QTest::addColumn<int>("width");

    // 255 columns of 8 bits is not a multiple of 4 bytes, while QImage scanlines are 4-byte
    // aligned. A row copy that used the wrong stride would then go wrong.
    QTest::newRow("255x255 16-bit") << 255 << 255 << 16 << 200 << 300;
    QTest::newRow("255x255 8-bit") << 255 << 255 << 8 << 127 << 256;
    QTest::newRow("1x1") << 1 << 1 << 16 << 0 << 10;
    // Three columns and an odd row count give the narrowest case where the packed row (3 bytes)
    // differs from the QImage scanline (4 bytes).
    QTest::newRow("3 wide, 5 high") << 5 << 3 << 8 << 4 << 8;
    // A single 513-pixel row is one byte past a multiple of 4, and there are two rows, so the
    // second row's start is tested.
    QTest::newRow("513x2") << 2 << 513 << 16 << 256 << 512;
    // A width of 0 is the case this row is named for: rendering with no window in force.
    QTest::newRow("no window in force") << 7 << 9 << 16 << 0 << 0;
}

void TestRender::monochromeRowsMatchPerPixelCopy()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, bits);
    QFETCH(int, center);
    QFETCH(int, width);

    auto dataset = fixtures::basicDataset();
    // The fixture's pixel values are not set here, so the check relies on the exact match with
    // perPixelCopy rather than on known values.
    fixtures::addMonochromeImage(*dataset, rows, columns, bits);
    QCOMPARE(fixtures::writeFile(path("mono.dcm"), *dataset), QString("Normal"));
    LoadedImage loaded = load(path("mono.dcm"));
    QVERIFY(loaded.image);
    QCOMPARE(loaded.image->getStatus(), EIS_Normal);
    loaded.image->setWindow(center, width);

    const QImage rendered = renderFirstFrame(*loaded.image);
    QCOMPARE(rendered.format(), QImage::Format_Indexed8);
    QCOMPARE(rendered.size(), QSize(columns, rows));
    // QImage's operator== compares size, format and pixels, so any row offset or palette
    // difference fails here.
    QCOMPARE(rendered, perPixelCopy(*loaded.image));
}

void TestRender::gradientHasNoShear()
{
    // Pixel (x, y) holds x + y, so every anti-diagonal has one grey level; a row that started at the wrong
    // byte would break that.
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 255, 255, 8);
    QCOMPARE(fixtures::writeFile(path("gradient.dcm"), *dataset), QString("Normal"));
    LoadedImage loaded = load(path("gradient.dcm"));
    QVERIFY(loaded.image);
    // The values x + y run from 0 to 508, and a window of centre 255 and width 512 spans all of
    // them, so distinct sums are not clipped into one grey.
    loaded.image->setWindow(255, 512);

    const QImage rendered = renderFirstFrame(*loaded.image);
    QCOMPARE(rendered.size(), QSize(255, 255));
    for (int y = 1; y < 255; ++y) {
        // Both pixels sum to y, so they lie on one anti-diagonal. For example, y = 10 compares (0,
        // 10) with (1, 9), which both hold 10.
        QCOMPARE(rendered.pixelIndex(0, y), rendered.pixelIndex(1, y - 1));
        // Both pixels sum to 253 + y, which checks the right-hand end of each pair of rows, where
        // a shear would show first.
        QCOMPARE(rendered.pixelIndex(254, y - 1), rendered.pixelIndex(253, y));
    }
    // Guards against an image of one flat grey, which would pass every diagonal check above.
    QVERIFY(rendered.pixelIndex(0, 0) < rendered.pixelIndex(254, 254));
    // Confirms that the palette maps the index to the grey of the same value.
    QCOMPARE(rendered.pixel(0, 0),
             qRgb(rendered.pixelIndex(0, 0), rendered.pixelIndex(0, 0), rendered.pixelIndex(0, 0)));
}

void TestRender::colourRowsMatchPerPixelCopy_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    QTest::newRow("3x3") << 3 << 3;
    QTest::newRow("1x1") << 1 << 1;
    QTest::newRow("5 wide, 7 high") << 7 << 5;
}

void TestRender::colourRowsMatchPerPixelCopy()
{
    QFETCH(int, rows);
    QFETCH(int, columns);

    auto dataset = fixtures::basicDataset();
    fixtures::addRgbImage(*dataset, rows, columns, 255, 0, 0);
    QCOMPARE(fixtures::writeFile(path("rgb.dcm"), *dataset), QString("Normal"));
    LoadedImage loaded = load(path("rgb.dcm"));
    QVERIFY(loaded.image);
    QCOMPARE(loaded.image->getStatus(), EIS_Normal);

    const QImage rendered = renderFirstFrame(*loaded.image);
    QCOMPARE(rendered.format(), QImage::Format_RGB32);
    QCOMPARE(rendered.size(), QSize(columns, rows));
    QCOMPARE(rendered.pixel(0, 0), qRgb(255, 0, 0));
    // In a 1 x 1 image the last pixel is the first, which is red, so the second colour is checked
    // only when there is more than one pixel.
    if (rows * columns > 1)
        QCOMPARE(rendered.pixel(columns - 1, rows - 1), qRgb(40, 80, 120));
    QCOMPARE(rendered, perPixelCopy(*loaded.image));
}

void TestRender::colourIgnoresWindow()
{
    auto dataset = fixtures::basicDataset();
    fixtures::addRgbImage(*dataset, 3, 3, 255, 0, 0);
    QCOMPARE(fixtures::writeFile(path("rgb.dcm"), *dataset), QString("Normal"));
    LoadedImage loaded = load(path("rgb.dcm"));
    QVERIFY(loaded.image);
    const QImage before = renderFirstFrame(*loaded.image);
    // A narrow window that would change every grey of a monochrome image; the colour rendering
    // must be identical before and after it.
    loaded.image->setWindow(10, 5);
    QCOMPARE(renderFirstFrame(*loaded.image), before);
}

void TestRender::noImage_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("no pixel data") << "none";
    QTest::newRow("rows 0") << "rows0";
    QTest::newRow("columns 0") << "columns0";
    QTest::newRow("JPEG 2000") << "jpeg2000";
}

void TestRender::noImage()
{
    QFETCH(QString, kind);

    auto dataset = fixtures::basicDataset();
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    // Each kind leaves the dataset unable to give an image in a different way. "none" adds no
    // pixel data at all, and a zero Rows or Columns overrides a good 4 x 4 image.
    if (kind == "rows0") {
        fixtures::addMonochromeImage(*dataset, 4, 4, 16);
        dataset->putAndInsertUint16(DCM_Rows, 0);
    } else if (kind == "columns0") {
        fixtures::addMonochromeImage(*dataset, 4, 4, 16);
        dataset->putAndInsertUint16(DCM_Columns, 0);
    } else if (kind == "jpeg2000") {
        fixtures::addMonochromeImage(*dataset, 4, 4, 8);
        fixtures::addJpeg2000PixelData(*dataset);
        // The JPEG 2000 file is written under its own syntax. No JPEG 2000 decoder is registered
        // here, so it cannot be shown.
        xfer = EXS_JPEG2000;
    }
    QCOMPARE(fixtures::writeFile(path("noimage.dcm"), *dataset, xfer), QString("Normal"));
    LoadedImage loaded = load(path("noimage.dcm"));
    QVERIFY(loaded.file);
    // Even without an image, createFirstFrameImage returns an object; the failure is in its
    // status, and renderFirstFrame gives a null QImage for it.
    QVERIFY(loaded.image);
    QVERIFY(loaded.image->getStatus() != EIS_Normal);
    QVERIFY(renderFirstFrame(*loaded.image).isNull());
}

void TestRender::onlyFirstFrameIsRead()
{
    auto dataset = fixtures::basicDataset();
    // Ten frames of 64 x 64 at 16 bits is 64 * 64 * 2 * 10 = 81920 bytes, the 80 KB the comment
    // below refers to.
    fixtures::addMonochromeImage(*dataset, 64, 64, 16, 10);
    QCOMPARE(fixtures::writeFile(path("frames.dcm"), *dataset), QString("Normal"));
    LoadedImage loaded = load(path("frames.dcm"));
    QVERIFY(loaded.image);
    QCOMPARE(loaded.image->getStatus(), EIS_Normal);
    QCOMPARE(loaded.image->getNumberOfFrames(), 10ul);
    // The dataset announces ten frames, but the image holds only one, the first.
    QCOMPARE(loaded.image->getFrameCount(), 1ul);
    loaded.image->setWindow(63, 128);
    QVERIFY(!renderFirstFrame(*loaded.image).isNull());

    // The frame was read straight from the file: the 80 KB value itself stays where it is.
    DcmElement *pixelData = nullptr;
    QVERIFY(loaded.file->getDataset()->findAndGetElement(DCM_PixelData, pixelData).good());
    // The value was never loaded into the dataset, so the frame came from the file and the dataset
    // stays small.
    QVERIFY(!pixelData->valueLoaded());
}

void TestRender::shortPixelDataShownPadded_data()
{
    QTest::addColumn<int>("frames");

    QTest::newRow("single frame") << 1;
    QTest::newRow("second of two frames missing") << 2;
}

void TestRender::shortPixelDataShownPadded()
{
    QFETCH(int, frames);

    // 4 rows of pixel data where the attributes announce more.
    auto dataset = fixtures::basicDataset();
    // The pixel data is 4 rows of 64 16-bit pixels, 512 bytes. With one frame Rows is raised to 8,
    // claiming 1024 bytes. With two frames Rows stays 4 and NumberOfFrames 2 also claims 1024, so
    // the second frame is missing.
    fixtures::addMonochromeImage(*dataset, 4, 64, 16);
    dataset->putAndInsertUint16(DCM_Rows, frames == 1 ? 8 : 4);
    if (frames > 1)
        dataset->putAndInsertString(DCM_NumberOfFrames, "2");
    QCOMPARE(fixtures::writeFile(path("short.dcm"), *dataset), QString("Normal"));
    const QByteArray before = fixtures::readAll(path("short.dcm"));
    LoadedImage loaded = load(path("short.dcm"));
    QVERIFY(loaded.image);
    QCOMPARE(loaded.image->getStatus(), EIS_Normal);
    loaded.image->setWindow(32, 64);
    const QImage rendered = renderFirstFrame(*loaded.image);
    // The rendered frame has the claimed shape; the rows with no data behind them are padding.
    QCOMPARE(rendered.size(), QSize(64, frames == 1 ? 8 : 4));
    QCOMPARE(rendered, perPixelCopy(*loaded.image));

    // The loaded dataset still writes out as it was read.
    QVERIFY(
        loaded.file
            ->saveFile(OFFilename(QFile::encodeName(path("copy.dcm")).constData()), EXS_LittleEndianExplicit)
            .good());
    // Byte-for-byte equality shows that padding the frame for display did not change the dataset
    // that would be saved.
    QCOMPARE(fixtures::readAll(path("copy.dcm")), before);
}

void TestRender::paddedFrameNoLargerThanFile_data()
{
    QTest::addColumn<E_TransferSyntax>("xfer");

    QTest::newRow("explicit little endian") << EXS_LittleEndianExplicit;
    // Deflate makes the file still smaller than its pixel data, so the file-size bound is tested
    // against bytes on disk rather than decoded bytes.
    QTest::newRow("deflated") << EXS_DeflatedLittleEndianExplicit;
}

// A frame that claims more bytes than the whole file is not padded from the little pixel data there is: no
// image, and the reason.
void TestRender::paddedFrameNoLargerThanFile()
{
    QFETCH(E_TransferSyntax, xfer);

    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 4, 64, 16);
    // With 65535 rows, one frame claims 65535 * 64 * 2 = 8388480 bytes, while the file holds only
    // the 512 real bytes plus its header.
    dataset->putAndInsertUint16(DCM_Rows, 65535);
    QCOMPARE(fixtures::writeFile(path("claims.dcm"), *dataset, xfer), QString("Normal"));
    DcmFileFormat file;
    QVERIFY(file.loadFile(OFFilename(QFile::encodeName(path("claims.dcm")).constData())).good());
    QString reason;
    const auto image =
        createFirstFrameImage(*file.getDataset(), QFileInfo(path("claims.dcm")).size(), &reason);
    // The returned image is used without a null check, so createFirstFrameImage is expected to
    // return an object even when it refuses the frame.
    QVERIFY(image->getStatus() != EIS_Normal);
    QCOMPARE(reason,
             QString("the image claims %1 bytes a frame, more than the file holds").arg(65535 * 64 * 2));
}

void TestRender::compressedPixelDataKeptAsRead_data()
{
    QTest::addColumn<E_TransferSyntax>("xfer");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("bits");

    // Baseline JPEG is lossy, so if the pixel data were decoded and encoded again on save, the
    // fragments would almost surely differ from the original.
    QTest::newRow("JPEG baseline") << EXS_JPEGProcess1 << false << 8;
    QTest::newRow("JPEG baseline, colour") << EXS_JPEGProcess1 << true << 8;
    QTest::newRow("JPEG lossless") << EXS_JPEGProcess14SV1 << false << 16;
    QTest::newRow("RLE") << EXS_RLELossless << false << 16;
}

void TestRender::compressedPixelDataKeptAsRead()
{
    QFETCH(E_TransferSyntax, xfer);
    QFETCH(bool, colour);
    QFETCH(int, bits);

    // Three frames of 128 rows by 96 columns; the colour row gets one RGB frame, as imageDataset
    // ignores frames for colour.
    auto dataset = imageDataset(colour, 128, 96, bits, 3);
    QCOMPARE(fixtures::writeFile(path("compressed.dcm"), *dataset, xfer), QString("Normal"));
    const QList<QByteArray> original = fragments(path("compressed.dcm"));
    // At least the offset table and one fragment, so there is compressed data to compare after the
    // round trip.
    QVERIFY(original.size() >= 2);

    LoadedImage loaded = load(path("compressed.dcm"));
    QVERIFY(loaded.image);
    QCOMPARE(loaded.image->getStatus(), EIS_Normal);
    loaded.image->setWindow(100, 200);
    QVERIFY(!renderFirstFrame(*loaded.image).isNull());

    DcmDataset *shown = loaded.file->getDataset();
    DcmElement *pixelData = nullptr;
    QVERIFY(shown->findAndGetElement(DCM_PixelData, pixelData).good());
    // The dataset must still hold its pixel data in the original compressed form after rendering,
    // so saving needs no encoder.
    QVERIFY(static_cast<DcmPixelData *>(pixelData)->canWriteXfer(xfer, shown->getOriginalXfer()));
    const OFCondition written =
        loaded.file->saveFile(OFFilename(QFile::encodeName(path("copy.dcm")).constData()), xfer);
    QCOMPARE(QString(written.text()), QString("Normal"));
    // Identical fragments show that rendering decoded a copy and left the stored compressed bytes
    // as they were read.
    QCOMPARE(fragments(path("copy.dcm")), original);
}

void TestRender::largeFrameShownFromEveryKthPixel_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("maxSide");
    // In each row, step is the smallest k for which (side + k - 1) / k fits within maxSide. For
    // example, 50 rows at maxSide 16: k = 3 gives 17, while k = 4 gives 13.
    QTest::addColumn<int>("step"); // 1: shown whole

    QTest::newRow("16-bit, 4th pixels") << 50 << 37 << 16 << QString() << 16 << 4;
    // 70 columns at maxSide 32: k = 2 gives 35, too many, while k = 3 gives 24. The 9 rows become
    // 3.
    QTest::newRow("8-bit, odd count") << 9 << 70 << 8 << QString() << 32 << 3;
    // 32 rows at maxSide 32 gives step 1, so a side equal to the limit is shown whole.
    QTest::newRow("side equal to the limit") << 32 << 20 << 16 << QString() << 32 << 1;
    QTest::newRow("12 of 16 bits, signed, rescaled") << 40 << 40 << 16 << "signed" << 16 << 3;
    QTest::newRow("MONOCHROME1") << 40 << 30 << 8 << "monochrome1" << 16 << 3;
    QTest::newRow("implicit little endian") << 40 << 30 << 16 << "implicit" << 16 << 3;
    // These three rows exceed maxSide 16 yet expect step 1: big-endian, multi-frame and RLE frames
    // are shown whole rather than subsampled.
    QTest::newRow("big endian: shown whole") << 40 << 30 << 16 << "bigendian" << 16 << 1;
    QTest::newRow("two frames: shown whole") << 40 << 30 << 16 << "frames" << 16 << 1;
    QTest::newRow("RLE: shown whole") << 40 << 30 << 16 << "rle" << 16 << 1;
}

// A frame beyond the largest side shown is the frame's every k-th pixel, rendered exactly as those pixels of
// the whole frame are, in the same window; any other frame is the whole frame.
void TestRender::largeFrameShownFromEveryKthPixel()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, bits);
    QFETCH(QString, variant);
    QFETCH(int, maxSide);
    QFETCH(int, step);

    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, rows, columns, bits, variant == "frames" ? 2 : 1);
    // Values that tell rows from columns.
    const unsigned frameCount = variant == "frames" ? 2 : 1;
    // The values run over every frame, so in the two-frame case the row number i / columns keeps
    // counting into the second frame.
    const size_t count = size_t(rows) * columns * frameCount;
    if (bits == 8) {
        std::vector<Uint8> pixels(count);
        for (size_t i = 0; i < count; ++i)
            pixels[i] = Uint8((i / columns) * 7 + (i % columns) * 3);
        dataset->putAndInsertUint8Array(DCM_PixelData, pixels.data(), count);
    } else {
        std::vector<Uint16> pixels(count);
        for (size_t i = 0; i < count; ++i)
            pixels[i] = Uint16(((i / columns) * 97 + (i % columns) * 13) % 4096);
        dataset->putAndInsertUint16Array(DCM_PixelData, pixels.data(), count);
    }
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    if (variant == "signed") {
        // BitsStored 12 with PixelRepresentation 1 makes the values signed 12-bit, and slope 2
        // with intercept -100 rescales them. The subsampled frame must still match the whole frame
        // through all of this.
        dataset->putAndInsertUint16(DCM_BitsStored, 12);
        dataset->putAndInsertUint16(DCM_HighBit, 11);
        dataset->putAndInsertUint16(DCM_PixelRepresentation, 1);
        dataset->putAndInsertString(DCM_RescaleSlope, "2");
        dataset->putAndInsertString(DCM_RescaleIntercept, "-100");
    } else if (variant == "monochrome1") {
        dataset->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME1");
    } else if (variant == "implicit") {
        xfer = EXS_LittleEndianImplicit;
    } else if (variant == "bigendian") {
        xfer = EXS_BigEndianExplicit;
    } else if (variant == "rle") {
        xfer = EXS_RLELossless;
    }
    QCOMPARE(fixtures::writeFile(path("large.dcm"), *dataset, xfer), QString("Normal"));

    // Read as the window reads a file: large values stay in it.
    const QString file = path("large.dcm");
    DcmFileFormat read;
    // The maximum read length of 256 leaves any value longer than 256 bytes in the file rather
    // than in memory, as the window does. The later valueLoaded check depends on this.
    QVERIFY(read.loadFile(OFFilename(QFile::encodeName(file).constData()), EXS_Unknown, EGL_noChange, 256)
                .good());
    const qint64 size = QFileInfo(file).size();
    const auto shown = createFirstFrameImage(*read.getDataset(), size, nullptr, maxSide);
    // INT_MAX as the largest side means no reduction, giving the full frame to compare against.
    const auto whole = createFirstFrameImage(*read.getDataset(), size, nullptr, INT_MAX);
    QCOMPARE(shown->getStatus(), EIS_Normal);
    QCOMPARE(whole->getStatus(), EIS_Normal);
    // Ceiling division: 37 columns at step 4 gives (37 + 3) / 4 = 10, and 50 rows gives 13.
    QCOMPARE(int(shown->getWidth()), (columns + step - 1) / step);
    QCOMPARE(int(shown->getHeight()), (rows + step - 1) / step);
    // A reduced image still reports the frame count the whole image does.
    QCOMPARE(shown->getNumberOfFrames(), whole->getNumberOfFrames());

    for (DicomImage *image : {shown.get(), whole.get()})
        image->setWindow(1000, 3000);
    const QImage shownFrame = renderFirstFrame(*shown);
    const QImage wholeFrame = renderFirstFrame(*whole);
    for (int y = 0; y < shownFrame.height(); ++y)
        for (int x = 0; x < shownFrame.width(); ++x)
            QCOMPARE(shownFrame.pixelIndex(x, y), wholeFrame.pixelIndex(x * step, y * step));
    // The whole frame's pixels were never all in memory: the value stays in the file.
    DcmElement *pixelData = nullptr;
    QVERIFY(read.getDataset()->findAndGetElement(DCM_PixelData, pixelData).good());
    // For RLE the value may be loaded to decode it, so only the uncompressed syntaxes are held to
    // staying in the file.
    if (xfer != EXS_RLELossless)
        QVERIFY(!pixelData->valueLoaded());
}

// A frame of one bit a pixel is eight pixels a byte: shown, each pixel from its own bit.
void TestRender::oneBitImageShown()
{
    auto dataset = fixtures::basicDataset();
    // The fixture's bit pattern is not shown here; the loop below states what it is expected to
    // yield.
    fixtures::addOneBitImage(*dataset, 128, 96);
    QCOMPARE(fixtures::writeFile(path("onebit.dcm"), *dataset), QString("Normal"));
    DcmFileFormat file;
    QVERIFY(file.loadFile(OFFilename(QFile::encodeName(path("onebit.dcm")).constData())).good());
    QString reason;
    const auto image =
        createFirstFrameImage(*file.getDataset(), QFileInfo(path("onebit.dcm")).size(), &reason);
    // An empty reason shows the one-bit frame was accepted, not refused.
    QCOMPARE(reason, QString());
    QCOMPARE(image->getStatus(), EIS_Normal);
    // A min-max window maps the two values to the ends of the grey range, 0 and 255.
    image->setMinMaxWindow();
    const QImage rendered = renderFirstFrame(*image);
    QCOMPARE(rendered.size(), QSize(96, 128));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 96; ++x)
            QCOMPARE(rendered.pixelIndex(x, y), (x / 3 + y) % 2 ? 255 : 0);
}

void TestRender::compressedFrameBeyondWhatItHolds_data()
{
    QTest::addColumn<E_TransferSyntax>("xfer");
    QTest::addColumn<QString>("change"); // what is made false in a good 64 x 64 x 16 file
    QTest::addColumn<QString>("reason"); // the start of the reason given

    // A shape change rewrites only Rows and Columns, leaving the 64 x 64 codestream. The reason
    // names the codestream type, and JPEG-LS is expected to report itself as JPEG.
    const QString shape = "its %1 codestream is 64 x 64 pixels, Columns and Rows say 65535 x 65535";
    QTest::newRow("JPEG, Rows and Columns") << EXS_JPEGProcess14SV1 << "shape" << shape.arg("JPEG");
    QTest::newRow("JPEG-LS, Rows and Columns") << EXS_JPEGLSLossless << "shape" << shape.arg("JPEG");
    QTest::newRow("JPEG 2000, Rows and Columns")
        << EXS_JPEG2000LosslessOnly << "shape" << shape.arg("JPEG 2000");
    QTest::newRow("JPEG, frame header too") << EXS_JPEGProcess14SV1 << "shape and frame header"
                                            << "its JPEG codestream of 65535 x 65535 pixels needs at least "
                                               "536854529 bytes, the frame holds ";
    QTest::newRow("JPEG 2000, image header too")
        << EXS_JPEG2000LosslessOnly << "shape and image header"
        << "its JPEG 2000 frame of 65535 x 65535 pixels has 1048576 code-blocks a tile, more than the 131072";
    QTest::newRow("JPEG, a fragment claims 2 GB")
        << EXS_JPEGProcess14SV1 << "fragment"
        << "fragment 1 of its pixel data claims 2147483632 bytes, more "
           "than the file holds";
    QTest::newRow("RLE, Rows and Columns") << EXS_RLELossless << "shape"
                                           << "RLE segment 1 holds ";
    QTest::newRow("RLE, a segment beyond the fragment") << EXS_RLELossless << "segment beyond"
                                                        << "RLE segment 2 starts at byte 1048576, outside ";
    QTest::newRow("RLE, segments out of order") << EXS_RLELossless << "segments out of order"
                                                << "RLE segment 1 starts at byte 1024, outside ";
    QTest::newRow("RLE, 15 segments") << EXS_RLELossless << "segment count"
                                      << "its RLE header has 15 segments, Samples per Pixel 1 and Bits "
                                         "Allocated 16 need 2";
    QTest::newRow("JPEG 2000, cut short") << EXS_JPEG2000 << "cut short"
                                          << "its JPEG 2000 codestream cannot be read";
    QTest::newRow("no decoder") << EXS_MPEG2MainProfileAtMainLevel << "no decoder"
                                << "its transfer syntax, MPEG2 Main Profile @ Main Level, cannot be shown";
}

// A compressed frame that claims more than it holds never reaches a decoder: no image, and the reason.
void TestRender::compressedFrameBeyondWhatItHolds()
{
    QFETCH(E_TransferSyntax, xfer);
    QFETCH(QString, change);
    QFETCH(QString, reason);

    const QString source = path("source.dcm");
    const QString file = path("compressed.dcm");
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 64, 64, 16);
    // Neither of these two cases needs an encoder: the pixel data is made directly and written
    // under the named syntax.
    if (change == "cut short" || change == "no decoder") {
        if (change == "cut short")
            fixtures::addJpeg2000PixelData(*dataset);
        else
            fixtures::addEncapsulatedPixelData(*dataset, xfer, QByteArray::fromHex("000001b3"));
        QCOMPARE(fixtures::writeFile(source, *dataset, xfer), QString("Normal"));
    } else if (xfer == EXS_JPEG2000LosslessOnly) {
        QCOMPARE(fixtures::writeFile(path("plain.dcm"), *dataset), QString("Normal"));
        if (!convertToJpeg2000(path("plain.dcm"), source))
            QSKIP("gdcmconv (libgdcm-tools) is not installed");
    } else {
        QCOMPARE(fixtures::writeFile(source, *dataset, xfer), QString("Normal"));
    }
    // Every change whose name starts with "shape" rewrites Rows and Columns first, so the two
    // header cases change both attributes and codestream. All other changes start from an
    // unchanged copy.
    if (change.startsWith("shape")) {
        QVERIFY(rewriteShape(source, file, 65535, 65535));
    } else {
        QVERIFY(QFile::copy(source, file));
    }
    // The leading bytes of the RLE header as the fixture writes them, used only to find where to
    // patch.
    const QByteArray rleHeader = QByteArray::fromHex("0200000040000000");
    if (change == "shape and frame header") {
        // The lossless frame header: precision 16, then height and width.
        QVERIFY(patchFile(file, QByteArray::fromHex("ffc3000b1000400040"),
                          QByteArray::fromHex("ffc3000b10ffffffff")));
    } else if (change == "shape and image header") {
        // Width, height, their offsets and the tile's width and height, as gdcmconv writes them: one tile.
        QVERIFY(patchFile(file, QByteArray::fromHex("ff51002900000000004000000040000000000000000000000040"),
                          QByteArray::fromHex("ff5100290000"
                                              "0000ffff"
                                              "0000ffff"
                                              "00000000"
                                              "00000000"
                                              "0000ffff"
                                              "0000ffff")));
    } else if (change == "fragment") {
        // The length of the fragment that starts the JPEG codestream.
        const QByteArray bytes = fixtures::readAll(file);
        // The fragment's length field is taken to be the 8 bytes before the start of the
        // codestream, so at must be positive for the patch position to exist.
        const int at = bytes.indexOf(QByteArray::fromHex("ffd8ff")) - 8;
        QVERIFY(at > 0);
        // Matching 12 bytes pins down the exact spot, and the 8-byte patch overwrites only the
        // first 8 of them.
        QVERIFY(patchFile(file, bytes.mid(at, 12), QByteArray::fromHex("feff00e0f0ffff7f")));
    } else if (change == "segment beyond") {
        // This patch is 12 bytes, 4 longer than the match, so it also overwrites the 4 bytes after
        // the header start.
        QVERIFY(patchFile(file, rleHeader, QByteArray::fromHex("020000004000000000001000")));
    } else if (change == "segments out of order") {
        QVERIFY(patchFile(file, rleHeader, QByteArray::fromHex("0200000000040000")));
    } else if (change == "segment count") {
        QVERIFY(patchFile(file, rleHeader, QByteArray::fromHex("0f00000040000000")));
    }

    DcmFileFormat read;
    // The load result is not checked: some patched files may read only in part, and a refusal is
    // still expected from whatever was read.
    read.loadFile(OFFilename(QFile::encodeName(file).constData()));
    QString given;
    const auto image = createFirstFrameImage(*read.getDataset(), QFileInfo(file).size(), &given);
    // Each case must be refused before decoding: the image exists but its status is not normal.
    QVERIFY(image->getStatus() != EIS_Normal);
    // Only the start is compared, because the rest of the reason carries sizes that depend on the
    // file; on failure, the full reason is printed.
    QVERIFY2(given.startsWith(reason), qPrintable(given));
}

void TestRender::jpeg2000Shown_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("maxSide");
    QTest::addColumn<int>("shownSide"); // of the 64 x 64 frame

    // A 64 x 64 frame at the normal largest side is expected to be shown whole.
    QTest::newRow("8-bit") << false << 8 << MaxShownSide << 64;
    QTest::newRow("16-bit") << false << 16 << MaxShownSide << 64;
    QTest::newRow("RGB") << true << 8 << MaxShownSide << 64;
    // At most maxSide a side, and maxSide * maxSide / 2 samples.
    QTest::newRow("a quarter of the sides") << false << 16 << 24 << 16;
    QTest::newRow("half the sides, 8-bit") << false << 8 << 48 << 32;
    // At maxSide 64 the sides fit, but 64 * 64 = 4096 samples exceeds 64 * 64 / 2 = 2048, so the
    // sides are halved to 32, giving 1024 samples.
    QTest::newRow("half the sides for the samples") << false << 16 << 64 << 32;
}

// A lossless JPEG 2000 frame is shown as its uncompressed frame is, pixel for pixel; one beyond the largest
// side shown is decoded at the lower resolution that comes within it.
void TestRender::jpeg2000Shown()
{
    QFETCH(bool, colour);
    QFETCH(int, bits);
    QFETCH(int, maxSide);
    QFETCH(int, shownSide);

    auto dataset = imageDataset(colour, 64, 64, bits);
    QCOMPARE(fixtures::writeFile(path("plain.dcm"), *dataset), QString("Normal"));
    if (!convertToJpeg2000(path("plain.dcm"), path("j2k.dcm")))
        QSKIP("gdcmconv (libgdcm-tools) is not installed");

    DcmFileFormat file;
    QVERIFY(file.loadFile(OFFilename(QFile::encodeName(path("j2k.dcm")).constData())).good());
    // Confirms gdcmconv really wrote an encapsulated syntax, so the file is not being shown as
    // uncompressed.
    QVERIFY(DcmXfer(file.getDataset()->getOriginalXfer()).isEncapsulated());
    QString reason;
    const auto image =
        createFirstFrameImage(*file.getDataset(), QFileInfo(path("j2k.dcm")).size(), &reason, maxSide);
    QCOMPARE(reason, QString());
    QCOMPARE(image->getStatus(), EIS_Normal);
    QCOMPARE(QSize(int(image->getWidth()), int(image->getHeight())), QSize(shownSide, shownSide));
    if (shownSide < 64) {
        // A reduced frame is checked only through its size and its description, since its pixels
        // cannot be compared one for one with the full plain frame.
        QCOMPARE(reducedImageText(*image, *file.getDataset()),
                 QString("from %1 x %1 of its 64 x 64 pixels").arg(shownSide));
        return;
    }
    LoadedImage plain = load(path("plain.dcm"));
    for (DicomImage *each : {image.get(), plain.image.get()})
        each->setWindow(100, 200);
    // Under the same window, the decoded lossless frame must render exactly as the uncompressed
    // original does.
    QCOMPARE(renderFirstFrame(*image), renderFirstFrame(*plain.image));
}

// Creates the application object and runs the private slots as tests. The moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestRender)
#include "tst_render.moc"
