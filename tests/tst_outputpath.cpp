// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Kestrin
#include "engine/batch/outputpath.h"

// The output rule: where the copy of a source goes, for both output choices, and that it never names a
// file that exists.
class TestOutputPath : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rule_data();
    void rule();
    void refusesWithoutPlaceToWrite_data();
    void refusesWithoutPlaceToWrite();

private:
    void createFile(const QString &relativePath);

    // Temporary folder made new for each test function in init and deleted in cleanup. During each
    // case it is also the working directory, so relative paths in the tables resolve inside it.
    QTemporaryDir *m_dir = nullptr;
    // Working directory from before init. cleanup restores it before the temporary folder goes
    // away.
    QString m_previousDir;
};

void TestOutputPath::init()
{
    // Saved before setCurrent below changes it.
    m_previousDir = QDir::currentPath();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath("data"));
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    // With the temporary folder current, relative output directories such as "out" or
    // "data/../out/" resolve against it, just as the table's paths do.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestOutputPath::cleanup()
{
    // The old working directory comes back first. Deleting the QTemporaryDir then removes the
    // folder and everything the case wrote into it.
    QDir::setCurrent(m_previousDir);
    delete m_dir;
    m_dir = nullptr;
}

void TestOutputPath::createFile(const QString &relativePath)
{
    // Makes the parent folders of the path first. For "data/mod/ct001.dcm/x" this makes a folder
    // named data/mod/ct001.dcm, which the "folder of the name" row relies on. A failing QVERIFY
    // here returns only from this helper, but the failure is still recorded for the running case.
    QVERIFY(QDir(m_dir->path()).mkpath(QFileInfo(relativePath).path()));
    QFile file(m_dir->filePath(relativePath));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content does not matter; only the file's existence is tested.
    file.write("taken");
}

// Paths in the table are relative to the temporary folder; the output directory "" means the source's
// own folder.
void TestOutputPath::rule_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("outputDirectory");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");

    // An empty output directory puts the copy in a "mod" folder under the source's own folder,
    // here data/mod.
    QTest::newRow("same folder, mod created") << "data/ct001.dcm"
                                              << "" << QStringList() << "data/mod/ct001.dcm";
    QTest::newRow("output directory") << "data/ct001.dcm"
                                      << "out" << QStringList() << "out/mod/ct001.dcm";
    // rule() replaces "<abs>" with the temporary folder's path, so this row passes an absolute
    // directory.
    QTest::newRow("absolute output directory") << "data/ct001.dcm"
                                               << "<abs>/out" << QStringList() << "out/mod/ct001.dcm";
    QTest::newRow("relative output directory with dots")
        << "data/ct001.dcm"
        << "data/../out/" << QStringList() << "out/mod/ct001.dcm";
    // The suffix goes after the whole name, extension included: ct001.dcm becomes ct001.dcm.new,
    // not ct001.new.dcm.
    QTest::newRow("taken name gets .new")
        << "data/ct001.dcm"
        << "" << QStringList{"data/mod/ct001.dcm"} << "data/mod/ct001.dcm.new";
    QTest::newRow(".new taken too gets .new2")
        << "data/ct001.dcm"
        << "out" << QStringList{"out/mod/ct001.dcm", "out/mod/ct001.dcm.new"} << "out/mod/ct001.dcm.new2";
    QTest::newRow("counting goes on")
        << "data/ct001.dcm"
        << "out" << QStringList{"out/mod/ct001.dcm", "out/mod/ct001.dcm.new", "out/mod/ct001.dcm.new2"}
        << "out/mod/ct001.dcm.new3";
    // Candidates are tried in order and the first free one wins. With .new2 taken but .new free,
    // the result is .new, not .new3.
    QTest::newRow("a gap is used") << "data/ct001.dcm"
                                   << "out" << QStringList{"out/mod/ct001.dcm", "out/mod/ct001.dcm.new2"}
                                   << "out/mod/ct001.dcm.new";
    // A folder at the candidate name counts as taken, just as a file would.
    QTest::newRow("folder of the name")
        << "data/ct001.dcm"
        << "" << QStringList{"data/mod/ct001.dcm/x"} << "data/mod/ct001.dcm.new";
    // The output directory "data" gives data/mod/ct001.dcm, which is the source file itself. Since
    // that name is taken, .new is added.
    QTest::newRow("source inside mod, output directory its parent")
        << "data/mod/ct001.dcm"
        << "data" << QStringList{"data/mod/ct001.dcm"} << "data/mod/ct001.dcm.new";
    // The same-folder choice adds "mod" under the source's folder data/mod, which nests to
    // data/mod/mod.
    QTest::newRow("source inside mod, same folder")
        << "data/mod/ct001.dcm"
        << "" << QStringList{"data/mod/ct001.dcm"} << "data/mod/mod/ct001.dcm";
    QTest::newRow("no extension") << "data/IM0001"
                                  << "" << QStringList() << "data/mod/IM0001";
}

void TestOutputPath::rule()
{
    QFETCH(QString, source);
    QFETCH(QString, outputDirectory);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);

    createFile(source);
    for (const QString &path : existing)
        createFile(path);
    const QString sourcePath = m_dir->filePath(source);
    // Turns "<abs>/out" into an absolute path; rows without the marker are left unchanged.
    outputDirectory.replace("<abs>", m_dir->path());
    // An empty directory means the source's own folder, so the flag is false only then.
    const OutputChoice choice{!outputDirectory.isEmpty(), outputDirectory};
    // The folder that will hold the expected copy, for example <tmp>/out/mod. Cleaning the path
    // first makes the comparisons below use the same spelling as the result.
    const QString mod = QFileInfo(QDir::cleanPath(m_dir->filePath(expected))).absolutePath();
    // Read before the call, because outputPathFor may create this folder. The expected list of
    // folders to flush depends on whether it existed beforehand.
    const bool modExisted = QFileInfo(mod).isDir();

    const OutputTarget target = outputPathFor(sourcePath, choice);

    // An empty error string means a path was found.
    QCOMPARE(target.error, QString());
    QCOMPARE(target.path, QDir::cleanPath(m_dir->filePath(expected)));
    // A "mod" made now is on disk only once the folder holding it is flushed with the copy's own.
    QCOMPARE(target.foldersToFlush, modExisted ? QStringList() : QStringList{QFileInfo(mod).absolutePath()});
    QVERIFY(QFileInfo(target.path).absoluteDir().exists()); // "mod" is there to write into
    // The chosen name must still be free after "mod" was created.
    QVERIFY(!QFileInfo::exists(target.path));
}

void TestOutputPath::refusesWithoutPlaceToWrite_data()
{
    QTest::addColumn<QString>("outputDirectory");
    QTest::addColumn<QString>("fileInPlace");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("missing output directory") << "missing"
                                              << ""
                                              << "does not exist";
    QTest::newRow("missing parent of output directory") << "missing/deeper"
                                                        << ""
                                                        << "does not exist";
    // This uses the output-directory choice with no directory given; the blank row below shows
    // that whitespace alone counts as none.
    QTest::newRow("empty output directory") << ""
                                            << ""
                                            << "no output directory";
    QTest::newRow("blank output directory") << "  "
                                            << ""
                                            << "no output directory";
    QTest::newRow("file in place of output directory") << "plain"
                                                       << "plain"
                                                       << "is not a folder";
    // A file at out/mod blocks the folder. The error has to name that path.
    QTest::newRow("file in place of mod") << "out"
                                          << "out/mod"
                                          << "out/mod is not a folder";
    // Where no user may create a folder (root neither): the system's reason follows.
    QTest::newRow("mod not creatable") << "/sys"
                                       << ""
                                       << "the folder /sys/mod cannot be created: ";
}

void TestOutputPath::refusesWithoutPlaceToWrite()
{
    QFETCH(QString, outputDirectory);
    QFETCH(QString, fileInPlace);
    QFETCH(QString, errorPart);

    // Rows with absolute system folders are skipped on machines where that folder does not exist.
    if (outputDirectory.startsWith('/') && !QFileInfo(outputDirectory).isDir())
        QSKIP("no such system folder here");
    createFile("data/ct001.dcm");
    if (!fileInPlace.isEmpty())
        createFile(fileInPlace);
    // Top-level entries of the temporary folder before the call. An unchanged listing afterwards
    // shows that a refused call left no new top-level folder, such as "missing", behind.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const OutputTarget target =
        outputPathFor(m_dir->filePath("data/ct001.dcm"), OutputChoice{true, outputDirectory});

    QCOMPARE(target.path, QString());
    QVERIFY2(target.error.contains(errorPart), qPrintable(target.error));
    // For "mod not creatable" the expected part ends in ": ". This check requires the system's
    // reason to follow it, so the error cannot end at the colon.
    QVERIFY2(!target.error.endsWith(' '), qPrintable(target.error));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

QTEST_GUILESS_MAIN(TestOutputPath)
#include "tst_outputpath.moc"
