// Qt
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "batch/safewrite.h"
#include "tests/dicomfixtures.h"

#include <csignal>
#include <sys/resource.h>

// The atomic write of a copy: the file appears whole under its name or not at all, and an existing file
// is never replaced.
class TestSafeWrite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesCompleteFile();
    void neverReplacesExistingFile();
    void failedWriteLeavesNothing();
    void missingFolderIsReported();

private:
    QStringList folderEntries() const;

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

QStringList TestSafeWrite::folderEntries() const
{
    return QDir(m_dir->path())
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

QTEST_GUILESS_MAIN(TestSafeWrite)
#include "tst_safewrite.moc"
