// Qt
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Kestrin
#include "engine/workspace/launchplan.h"
#include "engine/workspace/places.h"
#include "engine/batch/droppedfiles.h"

// Where the window starts and what comes into it from outside: the places remembered between sessions
// (written and read back, nothing on a first start), the plan made of command-line paths, and the files
// that a drop brings.
class TestPlaces : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartRemembersNothing();
    void writtenPlacesReadBack();
    void folderToOpenFallsBack_data();
    void folderToOpenFallsBack();
    void launchPlan_data();
    void launchPlan();
    void droppedFiles_data();
    void droppedFiles();
    void droppedUrlsMustBeLocal();

private:
    // Creates empty files at paths relative to the temporary folder, making their parent folders
    // as needed.
    void makeFiles(const QStringList &relativePaths);
    // Absolute, cleaned paths in the temporary folder. The expectations are compared in this form,
    // so "a/../b/" is expected as ".../b".
    QStringList inDir(const QStringList &relativePaths) const;

    // New for each test function; each case starts with an empty folder.
    QTemporaryDir *m_dir = nullptr;
};

void TestPlaces::makeFiles(const QStringList &relativePaths)
{
    for (const QString &relative : relativePaths) {
        QVERIFY(QDir(m_dir->path()).mkpath(QFileInfo(m_dir->filePath(relative)).path()));
        QFile file(m_dir->filePath(relative));
        // The file is left empty; QFile's destructor closes it.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

QStringList TestPlaces::inDir(const QStringList &relativePaths) const
{
    QStringList paths;
    for (const QString &relative : relativePaths)
        paths << QDir::cleanPath(m_dir->filePath(relative));
    return paths;
}

void TestPlaces::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestPlaces::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestPlaces::firstStartRemembersNothing()
{
    // This file does not exist, so the settings read back nothing, just as on a first start.
    QSettings settings(m_dir->filePath("empty.conf"), QSettings::IniFormat);
    const RememberedPlaces places = readPlaces(settings);
    QVERIFY(places.lastFolder.isEmpty());
    QVERIFY(!places.hasOutputChoice);
    // isNull rather than isEmpty: nothing stored must stay distinguishable from a stored empty
    // directory.
    QVERIFY(places.outputDirectory.isNull());
    QVERIFY(places.windowGeometry.isEmpty());
    QVERIFY(places.windowState.isEmpty());
    QVERIFY(places.splitterSizes.isEmpty());
    QVERIFY(places.columnWidths.isEmpty());
}

void TestPlaces::writtenPlacesReadBack()
{
    RememberedPlaces written;
    written.lastFolder = "/data/series 1";
    written.hasOutputChoice = true;
    written.outputToDirectory = true;
    written.outputDirectory = "/data/out";
    // Raw bytes with a zero in the middle and an explicit length of 4. The round trip must keep
    // all four bytes and not stop at the zero.
    written.windowGeometry = QByteArray("\x01\x02\x00\xff", 4);
    written.windowState = QByteArray("state");
    written.splitterSizes.insert("splitter_3", {300, 500, 400});
    written.splitterSizes.insert("pixelDataSplitter", {200, 100});
    written.columnWidths.insert("treeParse", {120, 50, 50, 150, 100, 80});
    {
        QSettings settings(m_dir->filePath("places.conf"), QSettings::IniFormat);
        writePlaces(settings, written);
    }
    QSettings settings(m_dir->filePath("places.conf"), QSettings::IniFormat);
    const RememberedPlaces read = readPlaces(settings);
    QCOMPARE(read.lastFolder, written.lastFolder);
    QVERIFY(read.hasOutputChoice);
    QCOMPARE(read.outputToDirectory, true);
    QCOMPARE(read.outputDirectory, written.outputDirectory);
    QCOMPARE(read.windowGeometry, written.windowGeometry);
    QCOMPARE(read.windowState, written.windowState);
    QCOMPARE(read.splitterSizes, written.splitterSizes);
    QCOMPARE(read.columnWidths, written.columnWidths);
}

void TestPlaces::folderToOpenFallsBack_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("kept");
    QTest::newRow("existing folder") << "folder" << true;
    QTest::newRow("folder gone") << "gone" << false;
    QTest::newRow("a file, not a folder") << "file.dcm" << false;
    // Nothing remembered falls back as well.
    QTest::newRow("nothing remembered") << "" << false;
}

void TestPlaces::folderToOpenFallsBack()
{
    QFETCH(QString, remembered);
    QFETCH(bool, kept);
    QVERIFY(QDir(m_dir->path()).mkpath("folder"));
    QFile file(m_dir->filePath("file.dcm"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty name stays a null path. The temporary folder's own path would exist and so would be
    // kept.
    const QString path = remembered.isEmpty() ? QString() : m_dir->filePath(remembered);
    // The fallback is returned as given; "/working" need not exist.
    QCOMPARE(folderToOpen(path, "/working"), kept ? path : QString("/working"));
}

void TestPlaces::launchPlan_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("batchFiles");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("nothing") << QStringList() << ""
                             << "" << QStringList() << QStringList();
    // A single file both opens and selects its folder, and nothing is batched.
    QTest::newRow("one file, relative") << QStringList{"a/one.dcm"} << "a"
                                        << "a/one.dcm" << QStringList() << QStringList();
    QTest::newRow("a folder") << QStringList{"b"} << "b"
                              << "" << QStringList() << QStringList();
    QTest::newRow("a folder with ..") << QStringList{"a/../b/"} << "b"
                                      << "" << QStringList() << QStringList();
    // Several files open nothing and go to the batch list in argument order; the folder is the
    // first file's.
    QTest::newRow("several files") << QStringList{"a/one.dcm", "b/two.dcm", "a/three"} << "a"
                                   << "" << QStringList{"a/one.dcm", "b/two.dcm", "a/three"} << QStringList();
    // A folder among files becomes the folder shown, while the files are still batched.
    QTest::newRow("files and a folder") << QStringList{"a/one.dcm", "b/two.dcm", "b"} << "b"
                                        << "" << QStringList{"a/one.dcm", "b/two.dcm"} << QStringList();
    // The missing path is reported exactly as typed. The one remaining file then behaves like the
    // single-file case.
    QTest::newRow("missing path") << QStringList{"nowhere.dcm", "a/one.dcm"} << "a"
                                  << "a/one.dcm" << QStringList() << QStringList{"nowhere.dcm"};
}

void TestPlaces::launchPlan()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QStringList, batchFiles);
    QFETCH(QStringList, missing);
    // "a/three" has no extension, so files are taken regardless of their names.
    makeFiles({"a/one.dcm", "a/three", "b/two.dcm"});
    // Relative arguments resolve against the folder passed here, not against the process's working
    // directory.
    const LaunchPlan plan = planLaunch(arguments, m_dir->path());
    QCOMPARE(plan.folder, folder.isEmpty() ? QString() : inDir({folder}).first());
    QCOMPARE(plan.file, file.isEmpty() ? QString() : inDir({file}).first());
    QCOMPARE(plan.batchFiles, inDir(batchFiles));
    // Missing paths are compared raw, not through inDir.
    QCOMPARE(plan.missing, missing);
}

void TestPlaces::droppedFiles_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("opened");
    QTest::newRow("one file") << QStringList{"a/one.dcm"} << QStringList{"a/one.dcm"} << "a/one.dcm";
    QTest::newRow("two files") << QStringList{"a/one.dcm", "b/two.dcm"}
                               << QStringList{"a/one.dcm", "b/two.dcm"} << "";
    QTest::newRow("a folder: its files, not its subfolders")
        << QStringList{"a"} << QStringList{"a/one.dcm", "a/three"} << "";
    // Drop order is kept: the folder's files come first because the folder was dropped first.
    QTest::newRow("a folder and a file")
        << QStringList{"b", "a/one.dcm"} << QStringList{"b/two.dcm", "a/one.dcm"} << "";
    QTest::newRow("an empty folder") << QStringList{"empty"} << QStringList() << "";
    QTest::newRow("a path gone") << QStringList{"gone.dcm"} << QStringList() << "";
}

void TestPlaces::droppedFiles()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, listed);
    QFETCH(QString, opened);
    // a/sub/deeper.dcm exists only to show that subfolders are not searched.
    makeFiles({"a/one.dcm", "a/three", "a/sub/deeper.dcm", "b/two.dcm"});
    QVERIFY(QDir(m_dir->path()).mkpath("empty"));
    QCOMPARE(filesForBatchList(inDir(dropped)), inDir(listed));
    // Only a single dropped file gives a file to open; every other drop gives a null path.
    QCOMPARE(fileToOpen(inDir(dropped)), opened.isEmpty() ? QString() : inDir({opened}).first());
}

void TestPlaces::droppedUrlsMustBeLocal()
{
    QCOMPARE(droppedLocalPaths({QUrl::fromLocalFile("/tmp/a.dcm"), QUrl::fromLocalFile("/tmp/b")}),
             QStringList({"/tmp/a.dcm", "/tmp/b"}));
    // One non-local URL empties the whole result instead of just being filtered out.
    QVERIFY(
        droppedLocalPaths({QUrl::fromLocalFile("/tmp/a.dcm"), QUrl("https://example.org/a.dcm")}).isEmpty());
}

QTEST_GUILESS_MAIN(TestPlaces)
#include "tst_places.moc"
