// Reading any file without losing the program: deep nesting is read on a stack it cannot overflow and
// refused beyond the depth limit.

// Qt
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"

#include <sys/stat.h>
#include <unistd.h>

// Kestrin
#include "engine/attributes/safeload.h"
#include "tests/dicomfixtures.h"

class TestSafeLoad : public QObject
{
    Q_OBJECT

private slots:
    void nestedFiles_data();
    void nestedFiles();
    void missingFileKeepsTheLibrarysReason();
    void notRegularFilesRefused_data();
    void notRegularFilesRefused();
    void readProblemSaysWhatWentWrong_data();
    void readProblemSaysWhatWentWrong();
    void deflatedLongValueStaysInFile();
};

void TestSafeLoad::nestedFiles_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("xfer");
    QTest::addColumn<bool>("opens");

    QTest::newRow("one level") << 1 << int(EXS_LittleEndianImplicit) << true;
    QTest::newRow("at the limit, explicit VR") << MaxNestingDepth << int(EXS_LittleEndianExplicit) << true;
    QTest::newRow("at the limit, deflated")
        << MaxNestingDepth << int(EXS_DeflatedLittleEndianExplicit) << true;
    QTest::newRow("one level beyond") << MaxNestingDepth + 1 << int(EXS_LittleEndianImplicit) << false;
    // 256 KB: the library's reader overflows a thread's usual stack on it.
    QTest::newRow("8000 levels") << 8000 << int(EXS_LittleEndianImplicit) << false;
    QTest::newRow("200000 levels") << 200000 << int(EXS_LittleEndianExplicit) << false;
    // A few kilobytes that inflate to 7 MB of nesting.
    QTest::newRow("200000 levels, deflated") << 200000 << int(EXS_DeflatedLittleEndianExplicit) << false;
}

// A file nested up to the limit is read whole; a deeper one, at any depth, is refused with the reason and
// nothing of it is kept.
void TestSafeLoad::nestedFiles()
{
    QFETCH(int, levels);
    QFETCH(int, xfer);
    QFETCH(bool, opens);

    QTemporaryDir dir;
    const QString path = dir.filePath("nested.dcm");
    QCOMPARE(fixtures::writeNestedFile(path, levels, E_TransferSyntax(xfer)), QString("Normal"));

    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(path).constData()));
    if (opens) {
        QVERIFY2(loaded.status.good(), loaded.status.text());
        QVERIFY(!loaded.refused());
        QVERIFY(loaded.fileFormat);
        QCOMPARE(nestingDepth(*loaded.fileFormat->getDataset()), levels);
        QCOMPARE(loaded.fileFormat->getDataset()->getOriginalXfer(), E_TransferSyntax(xfer));
    } else {
        QCOMPARE(loaded.refusal,
                 QString("its sequences are nested deeper than %1 levels").arg(MaxNestingDepth));
        QVERIFY(!loaded.fileFormat);
    }
}

void TestSafeLoad::missingFileKeepsTheLibrarysReason()
{
    QTemporaryDir dir;
    const LoadedFile loaded =
        loadFileSafely(OFFilename(QFile::encodeName(dir.filePath("missing.dcm")).constData()));
    QVERIFY(!loaded.refused());
    QVERIFY(loaded.status.bad());
    QCOMPARE(QString(loaded.status.text()), QString("No such file or directory"));
}

void TestSafeLoad::notRegularFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");
    // Opening a FIFO for reading waits for a writer: the read would never end.
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::newRow("device") << "device"
                            << "not a regular file";
    QTest::newRow("dangling link") << "dangling"
                                   << "a symbolic link that cannot be followed: No such file or directory";
    QTest::newRow("link loop")
        << "loop"
        << "a symbolic link that cannot be followed: Too many levels of symbolic links";
}

// What is not a regular file is refused with the reason before anything opens it.
void TestSafeLoad::notRegularFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QByteArray path = QFile::encodeName(dir.filePath("entry"));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (kind == "device")
        path = "/dev/zero"; // endless: a read of it would not stop either
    else
        QCOMPARE(::symlink(kind == "loop" ? path.constData() : "nowhere", path.constData()), 0);

    const LoadedFile loaded = loadFileSafely(OFFilename(path.constData()));

    QCOMPARE(loaded.refusal, refusal);
    QVERIFY(!loaded.fileFormat);
}

void TestSafeLoad::readProblemSaysWhatWentWrong_data()
{
    QTest::addColumn<QString>("kind"); // "text", "image", "nested" or "claims" (a value claims 2 GB)
    QTest::addColumn<int>("cut");      // bytes cut from the end
    QTest::addColumn<QString>("problem");
    QTest::newRow("text") << "text" << 0 << "not a DICOM file";
    QTest::newRow("empty") << "text" << -1 << "not a DICOM file";
    QTest::newRow("whole image") << "image" << 0 << "";
    QTest::newRow("cut in the pixels") << "image" << 10 << "the file ends inside (7fe0,0010)";
    // 8 x 8 16-bit pixels and 8 bytes of the 12 of the pixel data's header gone
    QTest::newRow("cut in the pixels' header") << "image" << 128 + 8 << "the file ends after (0028,0103)";
    QTest::newRow("cut in a sequence") << "nested" << 4 << "the file ends inside (0040,a730)";
    // Telling inside from after never loads the value: that would allocate all it claims.
    QTest::newRow("value claims 2 GB") << "claims" << 0 << "the file ends inside (0040,a160)";
}

// A file read in part says why in words, for the question before it is opened and the log of "Save All".
void TestSafeLoad::readProblemSaysWhatWentWrong()
{
    QFETCH(QString, kind);
    QFETCH(int, cut);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.dcm");
    if (kind == "text") {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        if (cut == 0)
            text.write("Patient notes: not an image at all, only a few lines of text.\n");
    } else if (kind == "image") {
        auto dataset = fixtures::basicDataset();
        fixtures::addMonochromeImage(*dataset, 8, 8);
        QCOMPARE(fixtures::writeFile(path, *dataset), QString("Normal"));
    } else if (kind == "claims") {
        auto dataset = fixtures::basicDataset();
        dataset->putAndInsertString(DCM_TextValue, QByteArray(5000, 'x').constData());
        QCOMPARE(fixtures::writeFile(path, *dataset), QString("Normal"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray header("\x40\x00\x60\xa1UT\0\0", 8);
        const qint64 at = file.readAll().indexOf(header);
        QVERIFY(at > 0);
        QVERIFY(file.seek(at + header.size()));
        QCOMPARE(file.write(QByteArray("\xf0\xff\xff\x7f", 4)), qint64(4));
    } else {
        QCOMPARE(fixtures::writeNestedFile(path, 3, EXS_LittleEndianExplicit), QString("Normal"));
    }
    if (cut > 0)
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - cut));

    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(path).constData()));
    QVERIFY(!loaded.refused());
    QCOMPARE(loaded.status.good(), problem.isEmpty());
    QCOMPARE(loaded.readProblem, problem);
    DcmElement *claiming = nullptr;
    if (kind == "claims") {
        QVERIFY(loaded.fileFormat->getDataset()->findAndGetElement(DCM_TextValue, claiming).good());
        QVERIFY(!claiming->valueLoaded());
    }
}

// A long value of a deflated file is read when it is needed, as in any other file, and reads as written.
void TestSafeLoad::deflatedLongValueStaysInFile()
{
    QByteArray bytes(200000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertUint8Array(DCM_EncapsulatedDocument,
                                    reinterpret_cast<const Uint8 *>(bytes.constData()), Uint32(bytes.size()));
    dataset->putAndInsertString(DCM_DocumentTitle, "after the long value");
    QTemporaryDir dir;
    const QString path = dir.filePath("deflated.dcm");
    QCOMPARE(fixtures::writeFile(path, *dataset, EXS_DeflatedLittleEndianExplicit), QString("Normal"));

    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(path).constData()));
    QVERIFY2(loaded.status.good(), loaded.status.text());
    DcmDataset *read = loaded.fileFormat->getDataset();
    DcmElement *element = nullptr;
    QVERIFY(read->findAndGetElement(DCM_EncapsulatedDocument, element).good());
    QVERIFY(!element->valueLoaded());
    QByteArray part(1000, '\0');
    QVERIFY(element->getPartialValue(part.data(), 150000, Uint32(part.size())).good());
    QCOMPARE(part, bytes.mid(150000, 1000));
    OFString title;
    QVERIFY(read->findAndGetOFString(DCM_DocumentTitle, title).good());
    QCOMPARE(QString(title.c_str()), QString("after the long value"));
    Uint8 *value = nullptr;
    QVERIFY(element->getUint8Array(value).good());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(value), bytes.size()), bytes);
}

QTEST_GUILESS_MAIN(TestSafeLoad)
#include "tst_safeload.moc"
