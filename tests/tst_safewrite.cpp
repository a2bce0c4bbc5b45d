// Qt
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcrleerg.h"

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/batch/safewrite.h"
#include "tests/dicomfixtures.h"
#include "tests/tmpfs.h"

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

// The atomic write of a copy: the file appears whole under its name or not at all, and an existing file
// is never replaced.
class TestSafeWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DcmRLEEncoderRegistration::registerCodecs(); }
    void cleanupTestCase() { DcmRLEEncoderRegistration::cleanup(); }
    void init();
    void cleanup();

    void writesCompleteFile();
    void neverReplacesExistingFile();
    void failedWriteLeavesNothing();
    void missingFolderIsReported();
    void fullDiskLeavesNothing_data();
    void fullDiskLeavesNothing();
    void copyGetsModeOfNewFile_data();
    void copyGetsModeOfNewFile();
    void longNamesAreWritten_data();
    void longNamesAreWritten();
    void checkBeforeNamingDecides_data();
    void checkBeforeNamingDecides();
    void valuesLeftInSourceStayThere_data();
    void valuesLeftInSourceStayThere();
    void sourceChangedUnderTheWrite_data();
    void sourceChangedUnderTheWrite();
    void takenNameGivesNextFreeName_data();
    void takenNameGivesNextFreeName();

private:
    QStringList folderEntries(const QString &folder = QString()) const;

    QTemporaryDir *m_dir = nullptr;
    DcmFileFormat m_fileFormat;
};

void TestSafeWrite::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 256, 256); // 128 KiB of pixel data
    m_fileFormat = DcmFileFormat(dataset.get());
}

void TestSafeWrite::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

QStringList TestSafeWrite::folderEntries(const QString &folder) const
{
    return QDir(folder.isEmpty() ? m_dir->path() : folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void TestSafeWrite::writesCompleteFile()
{
    const QString path = m_dir->filePath("copy.dcm");

    const OFCondition status = writeFileAtomically(m_fileFormat, path, EXS_LittleEndianImplicit);

    QVERIFY2(status.good(), status.text());
    QCOMPARE(folderEntries(), QStringList{"copy.dcm"});
    const QString dump = fixtures::dcmdump(path);
    QVERIFY(dump.contains("(0002,0010) UI =LittleEndianImplicit"));
    QVERIFY(dump.contains("(0010,0010) PN [Doe^John]"));
    QVERIFY(dump.contains("(7fe0,0010) OW 0000\\0001\\0002"));
}

void TestSafeWrite::neverReplacesExistingFile()
{
    const QString path = m_dir->filePath("copy.dcm");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("someone else's file");
    existing.close();

    const OFCondition status = writeFileAtomically(m_fileFormat, path, EXS_LittleEndianExplicit);

    QVERIFY(status.bad());
    QVERIFY2(QString::fromUtf8(status.text()).contains(path), status.text());
    QCOMPARE(fixtures::readAll(path), QByteArray("someone else's file"));
    QCOMPARE(folderEntries(), QStringList{"copy.dcm"});
}

// A write that breaks off in the middle (here: at the process's file size limit) leaves neither the
// partial file that the library would leave nor the temporary one.
void TestSafeWrite::failedWriteLeavesNothing()
{
    const QString path = m_dir->filePath("copy.dcm");
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const OFCondition status = writeFileAtomically(m_fileFormat, path, EXS_LittleEndianExplicit);

    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(status.bad());
    QCOMPARE(folderEntries(), QStringList());
}

void TestSafeWrite::missingFolderIsReported()
{
    const QString path = m_dir->filePath("missing/copy.dcm");

    const OFCondition status = writeFileAtomically(m_fileFormat, path, EXS_LittleEndianExplicit);

    QVERIFY(status.bad());
    QVERIFY2(QString::fromUtf8(status.text()).contains(m_dir->filePath("missing")), status.text());
    QCOMPARE(folderEntries(), QStringList());
}

void TestSafeWrite::fullDiskLeavesNothing_data()
{
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<int>("sparePages");
    QTest::addColumn<int>("xfer");
    QTest::addColumn<bool>("pixelsInSource");
    // The copy's end falls at different places of a page and of the write buffers; the disk has room for
    // a few pages less, exactly as many or more pages than the copy needs.
    for (int extraBytes : {0, 1000, 4000})
        for (int sparePages : {-3, -2, -1, 0, 1})
            QTest::addRow("%d more bytes, %d pages spare", extraBytes, sparePages)
                << extraBytes << sparePages << int(EXS_LittleEndianExplicit) << false;
    // The deflate filter holds bytes of its own until the end.
    for (int sparePages : {-1, 0})
        QTest::addRow("deflated, %d pages spare", sparePages)
            << 20000 << sparePages << int(EXS_DeflatedLittleEndianExplicit) << false;
    // Pixel Data left in a source on the same disk goes from file to file inside the kernel.
    for (int sparePages : {-2, -1, 0})
        QTest::addRow("pixels from the source, %d pages spare", sparePages)
            << 0 << sparePages << int(EXS_LittleEndianExplicit) << true;
}

// A disk that fills up at any point of the copy, the last buffered bytes included, leaves no file and
// gives the system's reason; one with room enough gets the whole copy.
void TestSafeWrite::fullDiskLeavesNothing()
{
    QFETCH(int, extraBytes);
    QFETCH(int, sparePages);
    QFETCH(int, xfer);
    QFETCH(bool, pixelsInSource);
    // Letters at random, which the deflate filter cannot squeeze to nothing.
    QByteArray filler(extraBytes, 'x');
    for (char &c : filler)
        c = char('a' + QRandomGenerator::global()->bounded(26));
    m_fileFormat.getDataset()->putAndInsertString(DCM_ImageComments, filler.constData());
    const QString reference = m_dir->filePath("reference.dcm");
    QVERIFY(writeFileAtomically(m_fileFormat, reference, E_TransferSyntax(xfer)).good());
    const qint64 copySize = QFileInfo(reference).size();
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 pagesNeeded = (copySize + page - 1) / page;
    QVERIFY(pagesNeeded + sparePages > 0); // a tmpfs of size 0 has no limit

    const QString folder = m_dir->filePath("disk");
    QVERIFY(QDir().mkdir(folder));
    const qint64 sourcePages = pixelsInSource ? pagesNeeded : 0; // the source is written as the reference
    const testutil::ScopedTmpfs disk(folder, (sourcePages + pagesNeeded + sparePages) * page);
    KESTRIN_REQUIRE_TMPFS(disk);
    const QString path = folder + "/copy.dcm";
    LoadedFile source;
    DcmFileFormat *written = &m_fileFormat;
    if (pixelsInSource) {
        QVERIFY(QFile::copy(reference, folder + "/source.dcm"));
        source = loadFileSafely(OFFilename(QFile::encodeName(folder + "/source.dcm").constData()));
        QVERIFY(source.status.good());
        written = source.fileFormat.get();
    }

    const OFCondition status = writeFileAtomically(*written, path, E_TransferSyntax(xfer));

    const QStringList sourceEntry = pixelsInSource ? QStringList{"source.dcm"} : QStringList();
    if (sparePages >= 0) {
        QVERIFY2(status.good(), status.text());
        QCOMPARE(folderEntries(folder), QStringList{"copy.dcm"} + sourceEntry);
        QCOMPARE(fixtures::readAll(path), fixtures::readAll(reference));
        QVERIFY(fixtures::dcmdump(path).contains("(7fe0,0010) OW 0000\\0001\\0002"));
    } else {
        QVERIFY(status.bad());
        QCOMPARE(QString::fromUtf8(status.text()), QString("No space left on device"));
        QCOMPARE(folderEntries(folder), sourceEntry);
    }
}

void TestSafeWrite::copyGetsModeOfNewFile_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("027") << 027 << 0640;
    QTest::newRow("002") << 002 << 0664;
    QTest::newRow("077") << 077 << 0600;
}

// Like a file that cp or dcmodify creates, so that a colleague or a service of another user can read it
// where the umask allows.
void TestSafeWrite::copyGetsModeOfNewFile()
{
    QFETCH(int, mask);
    QFETCH(int, mode);
    const QString path = m_dir->filePath("copy.dcm");
    const mode_t previous = umask(mode_t(mask));

    const OFCondition status = writeFileAtomically(m_fileFormat, path, EXS_LittleEndianExplicit);

    umask(previous);
    QVERIFY2(status.good(), status.text());
    struct stat info = {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), mode);
}

void TestSafeWrite::longNamesAreWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("242 bytes") << QString(238, 'a') + ".dcm";
    QTest::newRow("243 bytes") << QString(239, 'a') + ".dcm";
    QTest::newRow("255 bytes") << QString(251, 'a') + ".dcm";
    QTest::newRow("255 bytes, ending .new") << QString(251, 'a') + ".new";
    // Two bytes per character: the temporary name must not end in half a character.
    QTest::newRow("254 bytes of umlauts") << QString(127, QChar(0xfc));
    QTest::newRow("253 bytes, umlaut at the cut") << QString(241, 'b') + QString(6, QChar(0xfc));
}

// Any name the file system takes for the copy is written; the temporary name stays within its limit.
void TestSafeWrite::longNamesAreWritten()
{
    QFETCH(QString, name);
    const QString path = m_dir->filePath(name);

    const OFCondition status = writeFileAtomically(m_fileFormat, path, EXS_LittleEndianExplicit);

    QVERIFY2(status.good(), status.text());
    QCOMPARE(folderEntries(), QStringList{name});
    QVERIFY(fixtures::dcmdump(path).contains("(0010,0010) PN [Doe^John]"));
}

void TestSafeWrite::takenNameGivesNextFreeName_data()
{
    QTest::addColumn<QStringList>("taken"); // "link:" for a link that leads nowhere
    QTest::addColumn<QString>("named");
    QTest::newRow("free") << QStringList() << "copy.dcm";
    QTest::newRow("taken by a file") << QStringList{"copy.dcm"} << "copy.dcm.new";
    QTest::newRow("taken by a link to nothing") << QStringList{"link:copy.dcm"} << "copy.dcm.new";
    QTest::newRow("two names taken") << QStringList{"copy.dcm", "copy.dcm.new"} << "copy.dcm.new2";
    QTest::newRow("a gap") << QStringList{"copy.dcm", "copy.dcm.new2"} << "copy.dcm.new";
}

// A copy written while another process took its name gets the next free name of the output rule when it is
// renamed into place, and nothing already there is touched.
void TestSafeWrite::takenNameGivesNextFreeName()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, named);
    PendingCopy copy;
    QVERIFY(
        writeTemporaryCopy(m_fileFormat, m_dir->path(), "copy.dcm", EXS_LittleEndianExplicit, copy).good());
    // Taken after the copy was written and before it is named.
    for (const QString &name : taken) {
        if (name.startsWith("link:"))
            QVERIFY(QFile::link(m_dir->filePath("nowhere"), m_dir->filePath(name.mid(5))));
        else {
            QFile file(m_dir->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("someone else's file") > 0);
        }
    }
    QVERIFY(copy.flush().good());
    QString took;

    const OFCondition status = copy.takeFreeName(m_dir->filePath("copy.dcm"), took);

    QVERIFY2(status.good(), status.text());
    QCOMPARE(took, m_dir->filePath(named));
    QVERIFY(fixtures::dcmdump(took).contains("(0010,0010) PN [Doe^John]"));
    for (const QString &name : taken)
        if (!name.startsWith("link:"))
            QCOMPARE(fixtures::readAll(m_dir->filePath(name)), QByteArray("someone else's file"));
    QCOMPARE(folderEntries().size(), taken.size() + 1); // no temporary file left
}

QTEST_GUILESS_MAIN(TestSafeWrite)
// The check that runs once the bytes are on disk decides whether the copy takes its name; a refusal leaves
// nothing behind and is what the write returns.
void TestSafeWrite::checkBeforeNamingDecides_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("allowed") << true;
    QTest::newRow("refused") << false;
}

void TestSafeWrite::checkBeforeNamingDecides()
{
    QFETCH(bool, allowed);
    const QString path = m_dir->filePath("copy.dcm");
    int calls = 0;
    QStringList entriesDuringCheck;

    const OFCondition status = writeFileAtomically(m_fileFormat, path, EXS_LittleEndianExplicit, [&]() {
        ++calls;
        entriesDuringCheck = folderEntries();
        return allowed ? EC_Normal : makeOFCondition(0, 1, OF_error, "the source changed");
    });

    QCOMPARE(calls, 1);
    QCOMPARE(entriesDuringCheck.size(), 1); // the temporary file, complete but not named yet
    QVERIFY(!entriesDuringCheck.contains("copy.dcm"));
    QCOMPARE(status.good(), allowed);
    QCOMPARE(folderEntries(), allowed ? QStringList{"copy.dcm"} : QStringList());
    if (!allowed)
        QCOMPARE(QString::fromUtf8(status.text()), QString("the source changed"));
}

namespace {

// The element that holds the image of pixelData: itself, or when it is compressed its first fragment after
// the offset table.
DcmElement *imageValue(DcmElement *pixelData, E_TransferSyntax xfer)
{
    DcmPixelSequence *fragments = nullptr;
    DcmPixelItem *fragment = nullptr;
    if (!DcmXfer(xfer).isEncapsulated())
        return pixelData;
    if (static_cast<DcmPixelData *>(pixelData)
            ->getEncapsulatedRepresentation(xfer, nullptr, fragments)
            .bad() ||
        fragments->getItem(fragment, 1).bad())
        return nullptr;
    return fragment;
}

} // namespace

void TestSafeWrite::valuesLeftInSourceStayThere_data()
{
    QTest::addColumn<int>("sourceXfer");
    QTest::addColumn<int>("copyXfer");
    QTest::addColumn<bool>("moreValues");
    QTest::addColumn<bool>("sourceOnOtherDisk");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<int>("imageSide");
    // Written in the source's encoding, the values go from file to file as they are; in another encoding the
    // library swaps or deflates them.
    QTest::newRow("explicit little endian")
        << int(EXS_LittleEndianExplicit) << int(EXS_LittleEndianExplicit) << false << false << false << 256;
    QTest::newRow("implicit little endian")
        << int(EXS_LittleEndianImplicit) << int(EXS_LittleEndianImplicit) << false << false << false << 256;
    QTest::newRow("explicit big endian")
        << int(EXS_BigEndianExplicit) << int(EXS_BigEndianExplicit) << false << false << false << 256;
    QTest::newRow("little to big endian")
        << int(EXS_LittleEndianExplicit) << int(EXS_BigEndianExplicit) << false << false << false << 256;
    QTest::newRow("explicit to implicit")
        << int(EXS_LittleEndianExplicit) << int(EXS_LittleEndianImplicit) << false << false << false << 256;
    QTest::newRow("deflated") << int(EXS_DeflatedLittleEndianExplicit)
                              << int(EXS_DeflatedLittleEndianExplicit) << false << false << false << 256;
    QTest::newRow("compressed (RLE)")
        << int(EXS_RLELossless) << int(EXS_RLELossless) << false << false << false << 256;
    QTest::newRow("private value before, padding after")
        << int(EXS_LittleEndianExplicit) << int(EXS_LittleEndianExplicit) << true << false << false << 256;
    QTest::newRow("source on another file system")
        << int(EXS_LittleEndianExplicit) << int(EXS_LittleEndianExplicit) << true << true << false << 256;
    // A longer value before the image moves it in the copy to another place within a page than in the source;
    // over a megabyte it is copied in more than one piece.
    QTest::newRow("moved within a page")
        << int(EXS_LittleEndianExplicit) << int(EXS_LittleEndianExplicit) << false << false << true << 256;
    QTest::newRow("moved, over a megabyte")
        << int(EXS_LittleEndianExplicit) << int(EXS_LittleEndianExplicit) << true << false << true << 1024;
}

// A value the read left in its file (over the read limit) is copied from there while the copy is written: it
// is still not in memory afterwards, and the copy holds the very bytes the library writes from memory.
void TestSafeWrite::valuesLeftInSourceStayThere()
{
    QFETCH(int, sourceXfer);
    QFETCH(int, copyXfer);
    QFETCH(bool, moreValues);
    QFETCH(bool, sourceOnOtherDisk);
    QFETCH(bool, moved);
    QFETCH(int, imageSide);
    auto image = fixtures::basicDataset();
    fixtures::addMonochromeImage(*image, unsigned(imageSide), unsigned(imageSide));
    DcmDataset &dataset = *image;
    if (moreValues) {
        dataset.putAndInsertString(DcmTag(0x0009, 0x0010, EVR_LO), "KESTRIN TEST");
        const QByteArray privateBytes(10000, '\x5a');
        dataset.putAndInsertUint8Array(DcmTag(0x0009, 0x1001, EVR_OB),
                                       reinterpret_cast<const Uint8 *>(privateBytes.constData()), 10000);
        const QByteArray padding(6000, '\0');
        dataset.putAndInsertUint8Array(DCM_DataSetTrailingPadding,
                                       reinterpret_cast<const Uint8 *>(padding.constData()), 6000);
    }
    QString sourceFolder = m_dir->path();
    std::unique_ptr<testutil::ScopedTmpfs> otherDisk;
    if (sourceOnOtherDisk) {
        sourceFolder = m_dir->filePath("other");
        QVERIFY(QDir().mkdir(sourceFolder));
        otherDisk = std::make_unique<testutil::ScopedTmpfs>(sourceFolder, 4 << 20);
        KESTRIN_REQUIRE_TMPFS(*otherDisk);
    }
    const QString source = sourceFolder + "/source.dcm";
    QCOMPARE(fixtures::writeFile(source, dataset, E_TransferSyntax(sourceXfer)), QString("Normal"));
    const QString reference = m_dir->filePath("reference.dcm");
    DcmFileFormat whole;
    QVERIFY(whole.loadFile(OFFilename(QFile::encodeName(source).constData())).good());
    QVERIFY(whole.loadAllDataIntoMemory().good());
    const char *longerName = "Moved^By^Some^Bytes";
    if (moved)
        QVERIFY(whole.getDataset()->putAndInsertString(DCM_PatientName, longerName).good());
    QVERIFY(writeFileAtomically(whole, reference, E_TransferSyntax(copyXfer)).good());
    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(source).constData()));
    QVERIFY(loaded.status.good());
    DcmFileFormat &read = *loaded.fileFormat;
    if (moved)
        QVERIFY(read.getDataset()->putAndInsertString(DCM_PatientName, longerName).good());
    DcmElement *pixels = nullptr;
    QVERIFY(read.getDataset()->findAndGetElement(DCM_PixelData, pixels).good());
    pixels = imageValue(pixels, E_TransferSyntax(sourceXfer));
    QVERIFY(pixels && !pixels->valueLoaded());
    const QString path = m_dir->filePath("copy.dcm");

    const OFCondition status = writeFileAtomically(read, path, E_TransferSyntax(copyXfer));

    QVERIFY2(status.good(), status.text());
    DcmElement *after = nullptr;
    QVERIFY(read.getDataset()->findAndGetElement(DCM_PixelData, after).good());
    after = imageValue(after, E_TransferSyntax(sourceXfer));
    QCOMPARE(after, pixels); // the dataset as it was
    QVERIFY(!pixels->valueLoaded());
    QCOMPARE(read.getDataset()->card(), whole.getDataset()->card());
    QVERIFY(fixtures::readAll(path) == fixtures::readAll(reference));
    if (!DcmXfer(E_TransferSyntax(copyXfer)).isEncapsulated())
        QVERIFY(fixtures::dcmdump(path).contains("(7fe0,0010) OW 0000\\0001\\0002"));
}

void TestSafeWrite::sourceChangedUnderTheWrite_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("shortened") << false;
    QTest::newRow("removed") << true;
}

// A source that lost the value the read left in it, between the read and the write, gives no copy and says
// why.
void TestSafeWrite::sourceChangedUnderTheWrite()
{
    QFETCH(bool, removed);
    const QString source = m_dir->filePath("source.dcm");
    QCOMPARE(fixtures::writeFile(source, *m_fileFormat.getDataset()), QString("Normal"));
    DcmFileFormat read;
    QVERIFY(read.loadFile(OFFilename(QFile::encodeName(source).constData())).good());
    if (removed)
        QVERIFY(QFile::remove(source));
    else
        QVERIFY(QFile::resize(source, QFileInfo(source).size() - 1000));

    const OFCondition status =
        writeFileAtomically(read, m_dir->filePath("copy.dcm"), EXS_LittleEndianExplicit);

    QVERIFY(status.bad());
    QCOMPARE(QString::fromUtf8(status.text()),
             removed ? QString("No such file or directory")
                     : QString("the source file is shorter than when it was read"));
    QCOMPARE(folderEntries(), removed ? QStringList() : QStringList{"source.dcm"});
}

#include "tst_safewrite.moc"
