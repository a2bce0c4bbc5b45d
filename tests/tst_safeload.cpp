// Reading any file without losing the program: deep nesting is read on a stack it cannot overflow and
// refused beyond the depth limit.

// Qt
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "attributes/safeload.h"
#include "tests/dicomfixtures.h"

class TestSafeLoad : public QObject
{
    Q_OBJECT

private slots:
    void nestedFiles_data();
    void nestedFiles();
    void missingFileKeepsTheLibrarysReason();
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

QTEST_GUILESS_MAIN(TestSafeLoad)
#include "tst_safeload.moc"
