// Qt
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Kestrin
#include "engine/batch/batchcommand.h"
#include "engine/batch/batchreport.h"
#include "engine/batch/filenames.h"
#include "engine/batch/outputescape.h"
#include "engine/batch/tablelines.h"
#include "tests/dicomfixtures.h"
#include "tests/tmpfs.h"

// kestrin-batch as a script runs it: the built program in a process of its own, its exit status, its lines
// on standard output and error, its copies and its report.
class TestBatchCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void usageErrors_data();
    void usageErrors();
    void helpExitsZero();
    void editsFromOptionsAndTable();
    void deletions_data();
    void deletions();
    void exitStatus_data();
    void exitStatus();
    void damagedFileInTheMiddle_data();
    void damagedFileInTheMiddle();
    void folderWalkSkipsCopiesOfEarlierRuns();
    void folderWalkOrder();
    void reportFollowsOutcomeLines();
    void workersGiveOneWorkersOutput();
    void shardsGiveOneRunsCopies_data();
    void shardsGiveOneRunsCopies();
    void twoRunsIntoOneFolder();
    void tableFileRoundTrip();
    void plainLogText_data();
    void plainLogText();
    void outputEscapes_data();
    void outputEscapes();
    void hostileNames_data();
    void hostileNames();
    void refusedValues_data();
    void refusedValues();
    void controlCharactersTheVrTakes();
    void stopSignals_data();
    void stopSignals();
    void existingReportKeptUnlessForced();
    void reportOnAFullDisk();
    void versionNamesTheLibraries();

private:
    struct Run
    {
        int status = -1;
        QStringList lines; // standard output
        QString errors;    // standard error
    };

    Run run(const QStringList &arguments);
    QString source(const QString &relativePath);
    QString path(const QString &relativePath) const { return m_dir->filePath(relativePath); }

    QTemporaryDir *m_dir = nullptr;
};

namespace {

const QString nameEdit = QStringLiteral("(0010,0010)=Roe^Jane");

using fixtures::checksum;
using fixtures::filesBelow;

QString writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

// The first column of each line: the outcomes in order.
QStringList outcomes(const QStringList &lines)
{
    QStringList words;
    for (const QString &line : lines)
        words << line.section(QLatin1Char('\t'), 0, 0);
    return words;
}

} // namespace

void TestBatchCommand::initTestCase()
{
    // The names this suite makes and passes to the program are taken by their bytes, as the program takes
    // them.
    useByteExactFileNames();
}

void TestBatchCommand::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestBatchCommand::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

TestBatchCommand::Run TestBatchCommand::run(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(KESTRIN_BATCH_PROGRAM), arguments);
    Run result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "kestrin-batch did not finish:" << process.errorString();
        return result;
    }
    result.status = process.exitCode();
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A small image file at relativePath below the temporary folder, its folders created.
QString TestBatchCommand::source(const QString &relativePath)
{
    const QString file = path(relativePath);
    QDir().mkpath(QFileInfo(file).absolutePath());
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 32, 32);
    const QString status = fixtures::writeFile(file, *dataset);
    if (status != "Normal")
        qWarning() << "fixture not written:" << status;
    return file;
}

void TestBatchCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--colour", "a.dcm"} << "colour";
    QTest::newRow("no file or folder") << QStringList{"--set", nameEdit} << "FILE_OR_FOLDER";
    QTest::newRow("set without =") << QStringList{"--set", "(0010,0010)", "a.dcm"} << "TAG=VALUE";
    QTest::newRow("set without tag") << QStringList{"--set", "=x", "a.dcm"} << "TAG=VALUE";
    QTest::newRow("option without value") << QStringList{"a.dcm", "--out"} << "out";
    QTest::newRow("jobs zero") << QStringList{"--jobs", "0", "a.dcm"} << "--jobs";
    QTest::newRow("jobs not a number") << QStringList{"-j", "two", "a.dcm"} << "--jobs";
    QTest::newRow("out folder missing") << QStringList{"--out", "nowhere", "a.dcm"} << "nowhere";
    QTest::newRow("table missing") << QStringList{"--table", "none.tsv", "a.dcm"} << "none.tsv";
    QTest::newRow("table line without tab") << QStringList{"--table", "bad.tsv", "a.dcm"} << "line 3";
    QTest::newRow("report folder missing")
        << QStringList{"--report", "nowhere/r.csv", "a.dcm"} << "nowhere/r.csv";
}

// A usage error exits 2 with its reason on standard error and touches nothing.
void TestBatchCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString file = source("a.dcm");
    QVERIFY(!writeText(path("bad.tsv"), "# comment\n(0010,0010)\tDoe\n(0010,0020) ID7\n").isEmpty());

    const Run result = run(arguments);

    QCOMPARE(result.status, int(UsageError));
    QVERIFY(result.lines.isEmpty());
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
    QVERIFY(!QFileInfo::exists(path("mod")));
}

void TestBatchCommand::helpExitsZero()
{
    const Run result = run({"--help"});
    QCOMPARE(result.status, int(EveryFileWritten));
    for (const QString &option : {"--out", "--set", "--delete", "--table", "--jobs", "--report"})
        QVERIFY2(result.lines.join(QLatin1Char(10)).contains(option), qPrintable(option));
}

// The table's rows, then each --set; a later row for the same attribute wins, and a value may hold "=" and
// non-ASCII text.
void TestBatchCommand::editsFromOptionsAndTable()
{
    const QString file = source("a.dcm");
    QVERIFY(!writeText(path("edits.tsv"),
                       "# tag\tvalue\r\n(0010,0010)\tFrom^Table\r\n\r\n(0008,0080)\tSt. Jürgen = Nord\r\n")
                 .isEmpty());
    QVERIFY(QDir(m_dir->path()).mkdir("out"));

    const Run result = run({"--table", "edits.tsv", "-s", "(0010,0020)=ID=7", "--set", nameEdit, "-o", "out",
                            "-j", "1", "a.dcm"});

    QCOMPARE(result.status, int(EveryFileWritten));
    QCOMPARE(result.lines, QStringList{"written\ta.dcm\t" + path("out/mod/a.dcm")});
    const QString dump = fixtures::dcmdump(path("out/mod/a.dcm"));
    QVERIFY2(dump.contains("[Roe^Jane]"), qPrintable(dump));
    QVERIFY(dump.contains("[ID=7]"));
    QVERIFY(dump.contains(QString::fromUtf8("[St. Jürgen = Nord]")));
    QVERIFY2(result.errors.contains("1 files: 1 written, 0 not saved, 0 not read"),
             qPrintable(result.errors));
}

void TestBatchCommand::deletions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("--delete a tag") << QStringList{"--delete", "(0010,0020)"} << QByteArray() << 0
                                    << QStringList{"(0010,0020)"} << QStringList{"(0010,0010) PN [Doe^John]"};
    QTest::newRow("--delete a keyword") << QStringList{"-d", "PatientID"} << QByteArray() << 0
                                        << QStringList{"(0010,0020)"} << QStringList{"(0008,0060) CS [OT]"};
    QTest::newRow("--delete a retired keyword") << QStringList{"-d", "OtherPatientIDs"} << QByteArray() << 0
                                                << QStringList{"(0010,1000)"} << QStringList{"(0010,0020) LO [ID42]"};
    QTest::newRow("a deletion row of the table")
        << QStringList{"--table", "edits.tsv"}
        << QByteArray("(0010,0020)\t(delete attribute)\n(0008,0060)\tMR\n") << 0 << QStringList{"(0010,0020)"}
        << QStringList{"(0008,0060) CS [MR]"};
    // The edits run in order: the table, each --set, then each --delete.
    QTest::newRow("deleted after it was set")
        << QStringList{"--delete", "(0010,0010)", "--set", nameEdit, "--table", "edits.tsv"}
        << QByteArray("(0010,0010)\tFrom^Table\n") << 0 << QStringList{"(0010,0010)"}
        << QStringList{"(0010,0020) LO [ID42]"};
    // As "Save All" does: removing what a file does not hold is no error, the copy is written.
    QTest::newRow("an attribute the file lacks")
        << QStringList{"--delete", "(0010,1010)"} << QByteArray() << 0 << QStringList{"(0010,1010)"}
        << QStringList{"(0010,0010) PN [Doe^John]", "(0010,0020) LO [ID42]"};
    QTest::newRow("meta header refused")
        << QStringList{"--delete", "(0002,0013)"} << QByteArray() << 1 << QStringList() << QStringList();
}

// --delete and a table's deletion rows remove the attribute from the copy, as dcmdump reads it back; the
// source keeps it.
void TestBatchCommand::deletions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, table);
    QFETCH(int, status);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    const QString file = source("a.dcm");
    const QByteArray before = checksum(file);
    QVERIFY(!writeText(path("edits.tsv"), table).isEmpty());

    const Run result = run(arguments + QStringList{"a.dcm"});

    QCOMPARE(result.status, status);
    QCOMPARE(checksum(file), before);
    if (status != EveryFileWritten) {
        QCOMPARE(outcomes(result.lines), QStringList{"not saved"});
        QVERIFY2(result.lines.at(0).contains("Not deleted: (0002,0013)"), qPrintable(result.lines.at(0)));
        QVERIFY(!QFileInfo::exists(path("mod/a.dcm")));
        return;
    }
    QCOMPARE(result.lines, QStringList{"written\ta.dcm\t" + path("mod/a.dcm")});
    const QString dump = fixtures::dcmdump(path("mod/a.dcm"));
    for (const QString &tag : gone)
        QVERIFY2(!dump.contains(tag), qPrintable(tag + " in\n" + dump));
    for (const QString &line : kept)
        QVERIFY2(dump.contains(line), qPrintable(line + " not in\n" + dump));
}

void TestBatchCommand::exitStatus_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("every file written")
        << QStringList{"src"} << nameEdit << int(EveryFileWritten) << QStringList{"written", "written"};
    QTest::newRow("a value refused") << QStringList{"src"} << "(0028,0010)=70000" << int(SomeFileNotWritten)
                                     << QStringList{"not saved", "not saved"};
    // Save All's rule: a path into an item that a file lacks is no refusal; the copy holds the other edits.
    QTest::newRow("a path the files lack") << QStringList{"src"} << "(0008,1115)[0].(0020,000e)=1.2.3"
                                           << int(EveryFileWritten) << QStringList{"written", "written"};
    QTest::newRow("a named file missing") << QStringList{"src/one.dcm", "src/gone.dcm"} << nameEdit
                                          << int(SomeFileNotWritten) << QStringList{"written", "not read"};
    QTest::newRow("a file not DICOM") << QStringList{"src/one.dcm", "notes.txt"} << nameEdit
                                      << int(SomeFileNotWritten) << QStringList{"written", "not read"};
    QTest::newRow("an empty folder") << QStringList{"empty"} << nameEdit << int(EveryFileWritten)
                                     << QStringList();
}

// 0 only when every file was written with every edit; each file one line.
void TestBatchCommand::exitStatus()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, edit);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    source("src/one.dcm");
    source("src/two.dcm");
    QVERIFY(QDir(m_dir->path()).mkdir("empty"));
    QVERIFY(!writeText(path("notes.txt"), "A letter, not an image.\n").isEmpty());

    const Run result = run(QStringList{"--set", edit} + inputs);

    QCOMPARE(result.status, status);
    QCOMPARE(outcomes(result.lines), expected);
    QCOMPARE(QDir(path("src/mod")).entryList(QDir::Files | QDir::Hidden).size(), expected.count("written"));
}

void TestBatchCommand::damagedFileInTheMiddle_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::newRow("one worker") << "1";
    QTest::newRow("two workers") << "2";
}

// A truncated file between good ones: the batch goes on, the damaged file gets no copy and its line says
// why, every source keeps its bytes.
void TestBatchCommand::damagedFileInTheMiddle()
{
    QFETCH(QString, jobs);
    const QStringList files{source("src/a.dcm"), source("src/b.dcm"), source("src/c.dcm")};
    QFile damaged(files.at(1));
    QVERIFY(damaged.resize(damaged.size() - 1000));
    QList<QByteArray> before;
    for (const QString &file : files)
        before << checksum(file);

    const Run result = run({"--jobs", jobs, "--set", nameEdit, "src"});

    QCOMPARE(result.status, int(SomeFileNotWritten));
    QCOMPARE(result.lines.size(), 3);
    QCOMPARE(result.lines.at(0), "written\tsrc/a.dcm\t" + path("src/mod/a.dcm"));
    QVERIFY2(QRegularExpression("^not (read|saved)\tsrc/b\\.dcm\t\\S").match(result.lines.at(1)).hasMatch(),
             qPrintable(result.lines.at(1)));
    QCOMPARE(result.lines.at(2), "written\tsrc/c.dcm\t" + path("src/mod/c.dcm"));
    QCOMPARE(QDir(path("src/mod")).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.dcm", "c.dcm"}));
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(checksum(files.at(i)), before.at(i));
    QVERIFY2(result.errors.contains("3 files: 2 written, "), qPrintable(result.errors));
}

// A second run over the same folder edits the sources again, not the copies of the first run.
void TestBatchCommand::folderWalkSkipsCopiesOfEarlierRuns()
{
    source("study/s1/x.dcm");
    source("study/s2/y.dcm");
    QCOMPARE(run({"--set", nameEdit, "study"}).status, int(EveryFileWritten));
    const Run second = run({"--set", nameEdit, "study"});
    QCOMPARE(second.status, int(EveryFileWritten));
    QCOMPARE(second.lines, (QStringList{"written\tstudy/s1/x.dcm\t" + path("study/s1/mod/x.dcm.new"),
                                        "written\tstudy/s2/y.dcm\t" + path("study/s2/mod/y.dcm.new")}));
}

// A folder's files come first, by name as text (capitals before small letters, hidden files with the
// rest), then its folders in the same order, each walked in turn; a link to a file is listed, a link to a
// folder neither listed nor walked.
void TestBatchCommand::folderWalkOrder()
{
    for (const QString &name : {"in/b.dcm", "in/B.dcm", "in/.hidden.dcm", "in/a/x.dcm", "in/Z/y.dcm",
                                "in/Z/deeper/z.dcm", "in/\u00e9.dcm"})
        source(name);
    QCOMPARE(::symlink("b.dcm", QFile::encodeName(path("in/file link")).constData()), 0);
    QCOMPARE(::symlink("a", QFile::encodeName(path("in/folder link")).constData()), 0);

    const Run result = run({"--set", nameEdit, "in"});

    QCOMPARE(result.status, int(EveryFileWritten));
    QStringList sources;
    for (const QString &line : result.lines)
        sources << line.section(QLatin1Char('\t'), 1, 1);
    QCOMPARE(sources, (QStringList{"in/.hidden.dcm", "in/B.dcm", "in/b.dcm", "in/file link",
                                   "in/\u00e9.dcm", "in/Z/y.dcm", "in/Z/deeper/z.dcm", "in/a/x.dcm"}));
}

// The report holds every file, in the order of the outcome lines (it is written as the files come out),
// with reasons quoted where CSV needs it, each record ended by CR LF.
void TestBatchCommand::reportFollowsOutcomeLines()
{
    source("in/b.dcm");
    source("in/a.dcm");
    QVERIFY(!writeText(path("in/c, d.txt"), "not \"DICOM\"\n").isEmpty());

    const Run result = run({"--report", "report.csv", "-j", "2", "--set", nameEdit, "in/b.dcm", "in"});

    QCOMPARE(result.status, int(SomeFileNotWritten));
    const QStringList rows = QString::fromUtf8(fixtures::readAll(path("report.csv"))).split("\r\n");
    QCOMPARE(rows.size(), 6); // header, four files, the empty text after the last line break
    QCOMPARE(rows.at(0), QString("source,copy,outcome,reason"));
    QCOMPARE(rows.at(1), "in/b.dcm," + path("in/mod/b.dcm") + ",written,");
    QCOMPARE(rows.at(2), "in/a.dcm," + path("in/mod/a.dcm") + ",written,");
    QCOMPARE(rows.at(3), "in/b.dcm," + path("in/mod/b.dcm.new") + ",written,");
    QVERIFY2(rows.at(4).startsWith("\"in/c, d.txt\",,not read,\"Not read: in/c, d.txt: "),
             qPrintable(rows.at(4)));
    QCOMPARE(rows.at(5), QString());
    QCOMPARE(result.lines.size(), 4);
    for (int row = 1; row <= 3; ++row)
        QVERIFY(result.lines.at(row - 1).startsWith("written\t" + rows.at(row).section(',', 0, 0) + "\t"));
}

// Several workers print what one worker prints and write the same copies, including the ".new" names of
// sources that share a file name (and a source whose own name ends in ".new").
void TestBatchCommand::workersGiveOneWorkersOutput()
{
    for (const QString &name : {"a/x.dcm", "b/x.dcm", "c/x.dcm.new", "d/x.dcm", "a/y.dcm", "b/y.dcm"})
        source("src/" + name);
    const QStringList arguments{"--set", nameEdit, "--out", "out", "src"};

    QVERIFY(QDir(m_dir->path()).mkpath("out"));
    const Run one = run(QStringList{"-j", "1"} + arguments);
    const QMap<QString, QByteArray> oneCopies = filesBelow(path("out"));
    QVERIFY(QDir(path("out")).removeRecursively() && QDir(m_dir->path()).mkpath("out"));
    const Run three = run(QStringList{"-j", "3"} + arguments);

    QCOMPARE(one.status, int(EveryFileWritten));
    QCOMPARE(three.status, one.status);
    QCOMPARE(three.lines, one.lines);
    QCOMPARE(filesBelow(path("out")).keys(), oneCopies.keys());
    QCOMPARE(filesBelow(path("out")), oneCopies);
    // "c/x.dcm.new" wants the name that "b/x.dcm" took first.
    QCOMPARE(one.lines.at(4), "written\tsrc/c/x.dcm.new\t" + path("out/mod/x.dcm.new.new"));
    QCOMPARE(oneCopies.keys(), (QStringList{"mod/x.dcm", "mod/x.dcm.new", "mod/x.dcm.new.new",
                                            "mod/x.dcm.new2", "mod/y.dcm", "mod/y.dcm.new"}));
}

void TestBatchCommand::shardsGiveOneRunsCopies_data()
{
    QTest::addColumn<bool>("gnuParallel");
    QTest::newRow("two processes") << false;
    QTest::newRow("GNU parallel") << true;
}

// One folder edited by two shards at once (each a run over half of its files) gets the same copies as one
// run over all of it.
void TestBatchCommand::shardsGiveOneRunsCopies()
{
    QFETCH(bool, gnuParallel);
    const QString parallel = QStandardPaths::findExecutable("parallel");
    if (gnuParallel && parallel.isEmpty())
        QSKIP("GNU parallel is not installed (scripts/install-deps.sh installs it)");
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << source(QString("one/series%1/im%2.dcm").arg(i % 3).arg(i));
    QVERIFY(!writeText(path("one/series1/readme.txt"), "not an image\n").isEmpty());
    files << path("one/series1/readme.txt");
    QCOMPARE(QProcess::execute("cp", {"-r", path("one"), path("sharded")}), 0);

    const Run whole = run({"--set", nameEdit, "--jobs", "1", "one"});
    QCOMPARE(whole.status, int(SomeFileNotWritten));

    const QStringList shardFiles = QStringList(files).replaceInStrings(path("one/"), path("sharded/"));
    QList<QProcess *> shards;
    if (gnuParallel) {
        // As the README shows it: a file list piped into parallel, which splits it over two commands.
        auto *shard = new QProcess(this);
        shard->start(parallel,
                     {"--will-cite", "-q", "-j", "2", "-X", KESTRIN_BATCH_PROGRAM, "--set", nameEdit});
        shard->write(shardFiles.join('\n').toUtf8() + '\n');
        shard->closeWriteChannel();
        shards << shard;
    } else {
        for (int half = 0; half < 2; ++half) {
            auto *shard = new QProcess(this);
            shard->start(KESTRIN_BATCH_PROGRAM,
                         QStringList{"--set", nameEdit} +
                             shardFiles.mid(half * files.size() / 2, files.size() / 2 + half));
            shards << shard;
        }
    }
    QStringList shardLines;
    for (QProcess *shard : shards) {
        QVERIFY(shard->waitForFinished(120000));
        shardLines << QString::fromUtf8(shard->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        delete shard;
    }

    QCOMPARE(filesBelow(path("sharded")).keys(), filesBelow(path("one")).keys());
    QCOMPARE(filesBelow(path("sharded")), filesBelow(path("one")));
    QCOMPARE(shardLines.size(), files.size());
    QCOMPARE(outcomes(shardLines).count("written"), files.size() - 1);
}

// Two runs at the same time over the same tree into the same "mod" folders: where one takes a name first,
// the other takes the next free name, so both write every file and every copy is there once per run.
void TestBatchCommand::twoRunsIntoOneFolder()
{
    const int count = 40;
    for (int i = 0; i < count; ++i)
        source(QString("tree/s%1/im%2.dcm").arg(i % 2).arg(i));
    QList<QProcess *> runs;
    for (int i = 0; i < 2; ++i) {
        auto *process = new QProcess(this);
        process->setWorkingDirectory(m_dir->path());
        process->start(KESTRIN_BATCH_PROGRAM, {"--set", nameEdit, "--jobs", "2", "tree"});
        runs << process;
    }
    QStringList copies;
    for (QProcess *process : runs) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitCode(), int(EveryFileWritten));
        const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), count);
        for (const QString &line : lines) {
            QVERIFY2(line.startsWith("written\t"), qPrintable(line));
            copies << line.section('\t', 2);
        }
    }
    copies.sort();
    QCOMPARE(copies.size(), 2 * count);
    QCOMPARE(copies.count(), QSet<QString>(copies.begin(), copies.end()).size()); // no name given twice
    const QMap<QString, QByteArray> files = filesBelow(path("tree"));
    QCOMPARE(files.size(), 3 * count); // the sources, and two copies of each
    for (const QString &copy : copies)
        QVERIFY2(fixtures::dcmdump(copy).contains("(0010,0010) PN [Roe^Jane]"), qPrintable(copy));
}

// The tag table saved as a table file reads back as the same rows; a row a line cannot hold is refused.
void TestBatchCommand::tableFileRoundTrip()
{
    const QList<AttributeEdit> edits{{"(0010,0010)", QString::fromUtf8("Jürgen^Roe")},
                                     {"(0008,0080)", "St. A = North"},
                                     AttributeEdit::deletion("(0040,0275)[*].(0040,1001)"),
                                     {"PatientID", ""}};
    QString error;
    const QByteArray text = editTableText(edits, &error);
    QVERIFY(error.isEmpty());
    QVERIFY(!writeText(path("saved.tsv"), text).isEmpty());
    const QList<AttributeEdit> read = readEditTable(path("saved.tsv"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read.size(), edits.size());
    for (int row = 0; row < edits.size(); ++row) {
        QCOMPARE(read.at(row).tag, edits.at(row).tag);
        QCOMPARE(read.at(row).value, edits.at(row).value);
        QCOMPARE(read.at(row).isDeletion(), edits.at(row).isDeletion());
    }
    QVERIFY(editTableText({{"(0008,1030)", "two\nlines"}}, &error).isEmpty());
    QVERIFY(error.contains("(0008,1030)"));
}

void TestBatchCommand::plainLogText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("label and path") << "<b>Saved to: </b>/a/b &amp; c.dcm"
                                    << "Saved to: /a/b & c.dcm";
    QTest::newRow("quoted value") << "<b>Not set: </b>(0010,0010) = &quot;&lt;x&gt;&quot;: too long"
                                  << "Not set: (0010,0010) = \"<x>\": too long";
    QTest::newRow("no markup") << "plain"
                               << "plain";
    // Characters that no markup parser takes, and a name's byte that is not UTF-8.
    QTest::newRow("control characters and a byte not UTF-8")
        << "<b>Not read: </b>a\x01b\x0b" + nameFromBytes("caf\xe9") + " &lt;&amp;&gt;"
        << "Not read: a\x01b\x0b" + nameFromBytes("caf\xe9") + " <&>";
}

void TestBatchCommand::plainLogText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(::plainLogText(html), text);
}

void TestBatchCommand::outputEscapes_data()
{
    QTest::addColumn<QByteArray>("bytes"); // as a name holds them
    QTest::addColumn<QString>("field");    // on standard output
    QTest::addColumn<QString>("csv");      // in the report
    QTest::newRow("plain") << QByteArray("in/a b.dcm") << "in/a b.dcm"
                           << "in/a b.dcm";
    QTest::newRow("UTF-8 kept") << QByteArray("J\xc3\xbcrgen") << QString::fromUtf8("J\xc3\xbcrgen")
                                << QString::fromUtf8("J\xc3\xbcrgen");
    QTest::newRow("a byte not UTF-8") << QByteArray("caf\xe9.dcm") << "caf\\xE9.dcm"
                                      << "caf\\xE9.dcm";
    QTest::newRow("line breaks and tab") << QByteArray("a\nb\rc\td") << "a\\nb\\rc\\td"
                                         << "a\\nb\\rc\\td";
    QTest::newRow("backslash") << QByteArray("a\\n") << "a\\\\n"
                               << "a\\\\n";
    QTest::newRow("other control characters")
        << QByteArray("a\x01\x1b\x7f\xc2\x85") << "a\\x01\\x1B\\x7F\\xC2\\x85"
        << "a\\x01\\x1B\\x7F\\xC2\\x85";
    QTest::newRow("formula") << QByteArray("=HYPERLINK(\"x\")") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << QByteArray("+1") << "+1"
                          << "'+1";
    QTest::newRow("minus") << QByteArray("-1+2") << "-1+2"
                           << "'-1+2";
    QTest::newRow("at") << QByteArray("@SUM(1)") << "@SUM(1)"
                        << "'@SUM(1)";
    QTest::newRow("a quote first, kept apart from the guard") << QByteArray("'=1") << "'=1"
                                                              << "''=1";
    QTest::newRow("comma") << QByteArray("in/c, d.txt") << "in/c, d.txt"
                           << "\"in/c, d.txt\"";
    QTest::newRow("formula after a tab") << QByteArray("\t=1") << "\\t=1"
                                         << "\\t=1";
}

// Names and reasons on standard output and in the report: one line, no separator of their own, no
// formula, and the bytes of the name recovered from the escaped text.
void TestBatchCommand::outputEscapes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, field);
    QFETCH(QString, csv);
    const QString text = nameFromBytes(bytes);
    QCOMPARE(nameBytes(text), bytes);
    QCOMPARE(escapedField(text), field);
    QCOMPARE(csvField(text), csv);
    QCOMPARE(unescapedField(field), bytes);
}

void TestBatchCommand::hostileNames_data()
{
    QTest::addColumn<QByteArray>("name"); // the bytes of the entry in the folder "src"
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");  // the name on standard output
    QTest::addColumn<QString>("reason"); // empty for a file that is written
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9.dcm") << "dicom"
                               << "caf\\xE9.dcm" << QString();
    QTest::newRow("line feed") << QByteArray("new\nline.dcm") << "dicom"
                               << "new\\nline.dcm" << QString();
    QTest::newRow("carriage return and tab") << QByteArray("a\r\tb.dcm") << "dicom"
                                             << "a\\r\\tb.dcm" << QString();
    QTest::newRow("FIFO") << QByteArray("pipe") << "fifo"
                          << "pipe"
                          << "not a regular file";
    QTest::newRow("socket") << QByteArray("socket") << "socket"
                            << "socket"
                            << "not a regular file";
    QTest::newRow("dangling link") << QByteArray("gone") << "dangling"
                                   << "gone"
                                   << "a symbolic link that cannot be followed: No such file or directory";
    QTest::newRow("link loop")
        << QByteArray("loop") << "loop"
        << "loop"
        << "a symbolic link that cannot be followed: Too many levels of symbolic links";
    // What a killed run leaves behind is never a source.
    QTest::newRow("unfinished copy") << QByteArray(".x.dcm.kestrin-Ab12Cd.part") << "dicom"
                                     << ".x.dcm.kestrin-Ab12Cd.part"
                                     << "an unfinished copy that an interrupted run left behind";
}

// Every entry is accounted for once, by its own bytes, found in a walk or named: a file is written under
// its own name, anything else is not read with the reason; no line breaks apart, nothing blocks.
void TestBatchCommand::hostileNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 takes every file name as UTF-8 and offers no way to change it.
    if (QString::fromUtf8(name).toUtf8() != name)
        QSKIP("a name that is not UTF-8 is taken by its bytes only in the Qt 5 build");
#endif
    QVERIFY(QDir(m_dir->path()).mkdir("src"));
    const QByteArray entry = QFile::encodeName(path("src/")) + name;
    if (kind == "dicom") {
        auto dataset = fixtures::basicDataset();
        QCOMPARE(fixtures::writeFile(nameFromBytes(entry), *dataset), QString("Normal"));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(entry.constData(), 0600), 0);
    } else if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, entry.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    } else {
        QCOMPARE(::symlink(kind == "loop" ? name.constData() : "nowhere", entry.constData()), 0);
    }

    for (const QString &input : {QString("src"), nameFromBytes("src/" + name)}) {
        const Run result = run({"--set", nameEdit, input});
        QCOMPARE(result.lines.size(), 1);
        const QStringList fields = result.lines.at(0).split('\t');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields.at(1), "src/" + shown);
        if (reason.isEmpty()) {
            QCOMPARE(result.status, int(EveryFileWritten));
            QCOMPARE(fields.at(0), QString("written"));
            QCOMPARE(fields.at(2), path("src/mod/") + shown);
            QVERIFY(QFileInfo(nameFromBytes(QFile::encodeName(path("src/mod/")) + name)).isFile());
            QVERIFY(QDir(path("src/mod")).removeRecursively());
        } else {
            QCOMPARE(result.status, int(SomeFileNotWritten));
            QCOMPARE(fields.at(0), QString("not read"));
            QVERIFY2(fields.at(2).endsWith(": " + reason) || fields.at(2).contains(reason),
                     qPrintable(fields.at(2)));
            QVERIFY(!QFileInfo::exists(path("src/mod")));
        }
    }
}

void TestBatchCommand::refusedValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("message");
    const QStringList table{"--table", "edits.tsv"};
    QTest::newRow("NUL in a table value")
        << table << QByteArray("(0010,0020)\tID7\n(0010,0010)\tDoe\0Jane\n", 33)
        << "line 2: the line holds NUL";
    QTest::newRow("table value not UTF-8") << table << QByteArray("# names\n(0010,0010)\tJos\xe9\n")
                                           << "line 2: the line holds a byte that is not UTF-8";
    QTest::newRow("tab in a PN value") << table << QByteArray("(0010,0010)\tDoe\tJane\n")
                                       << "line 1: the value holds a tab, which PN values";
    QTest::newRow("carriage return in a PN value")
        << table << QByteArray("(0010,0010)\tDoe\rJane\r\n")
        << "line 1: the value holds a carriage return, which PN values";
    QTest::newRow("control character in a path's value")
        << table << QByteArray("\n(0008,1115)[0].(0008,1150)\t1.2\x01\n")
        << "line 2: the value holds the control character U+0001, which UI values";
    QTest::newRow("--set value not UTF-8") << QStringList{"--set", nameFromBytes("(0010,0010)=Jos\xe9")}
                                           << QByteArray() << "the value holds a byte that is not UTF-8";
    QTest::newRow("--set line feed in a LO value")
        << QStringList{"--set", "PatientID=ID\n7"} << QByteArray() << "ID\\n7\": the value holds a line feed";
}

// A value that cannot be written as given is a usage error naming the table's line: nothing is written.
void TestBatchCommand::refusedValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, table);
    QFETCH(QString, message);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's QProcess hands every argument over as UTF-8: a byte that is not cannot reach the program from here.
    if (QString::fromUtf8(arguments.join(QChar()).toUtf8()) != arguments.join(QChar()))
        QSKIP("a byte that is not UTF-8 reaches the program as an argument only from the Qt 5 build");
#endif
    source("a.dcm");
    QVERIFY(!writeText(path("edits.tsv"), table).isEmpty() || table.isEmpty());

    const Run result = run(arguments + QStringList{"a.dcm"});

    QCOMPARE(result.status, int(UsageError));
    QVERIFY(result.lines.isEmpty());
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
    QVERIFY(!QFileInfo::exists(path("mod")));
}

// Tab and line breaks are text in LT values; the value is written as given.
void TestBatchCommand::controlCharactersTheVrTakes()
{
    source("a.dcm");
    QVERIFY(!writeText(path("edits.tsv"), "(0010,4000)\tone\ttwo\n").isEmpty());

    const Run result = run({"--table", "edits.tsv", "a.dcm"});

    QCOMPARE(result.status, int(EveryFileWritten));
    DcmFileFormat copy;
    QVERIFY(copy.loadFile(QFile::encodeName(path("mod/a.dcm")).constData()).good());
    OFString comments;
    QVERIFY(copy.getDataset()->findAndGetOFStringArray(DCM_PatientComments, comments).good());
    QCOMPARE(QString::fromLatin1(comments.c_str()), QString("one\ttwo"));
}

void TestBatchCommand::stopSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
}

// A stop signal mid-batch: the files being written are finished, the rest left undone, every file still
// has its line and its report row, no temporary file stays, and the status is the shell's for the signal.
void TestBatchCommand::stopSignals()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    const int count = 2000;
    const QString first = source("src/0000.dcm");
    for (int i = 1; i < count; ++i) // hard links: quick to make, each read as a file of its own
        QCOMPARE(
            ::link(
                QFile::encodeName(first).constData(),
                QFile::encodeName(path(QString("src/%1.dcm").arg(i, 4, 10, QLatin1Char('0')))).constData()),
            0);

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(KESTRIN_BATCH_PROGRAM, {"-j", "2", "--report", "r.csv", "--set", nameEdit, "src"});
    QVERIFY(process.waitForReadyRead(60000)); // the first file's line: the batch is running
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(120000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), count);
    const int written = outcomes(lines).count("written");
    QVERIFY(written > 0);
    QVERIFY2(written < count, "the batch ended before the signal came");
    QCOMPARE(outcomes(lines).mid(written).toVector(),
             QVector<QString>(count - written, QStringLiteral("left undone")));
    QCOMPARE(QDir(path("src/mod")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), written);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(errors.contains("stopped by " + name), qPrintable(errors));
    QVERIFY2(errors.contains(QString("%1 files: %2 written, 0 not saved, 0 not read, %3 left undone")
                                 .arg(count)
                                 .arg(written)
                                 .arg(count - written)),
             qPrintable(errors));
    QCOMPARE(fixtures::readAll(path("r.csv")).count("\r\n"), count + 1);
}

// An existing report is replaced only with --force-report; without it the run is refused before any file.
void TestBatchCommand::existingReportKeptUnlessForced()
{
    source("a.dcm");
    QVERIFY(!writeText(path("r.csv"), "an earlier report\n").isEmpty());

    const Run refused = run({"--report", "r.csv", "a.dcm"});
    QCOMPARE(refused.status, int(UsageError));
    QVERIFY2(refused.errors.contains("--force-report"), qPrintable(refused.errors));
    QCOMPARE(fixtures::readAll(path("r.csv")), QByteArray("an earlier report\n"));
    QVERIFY(!QFileInfo::exists(path("mod")));

    const Run forced = run({"--report", "r.csv", "--force-report", "a.dcm"});
    QCOMPARE(forced.status, int(EveryFileWritten));
    QVERIFY(fixtures::readAll(path("r.csv")).startsWith("source,copy,outcome,reason\r\na.dcm,"));
}

// A report that cannot be written whole is not written: the run says why and exits 1, although every copy
// was written, and leaves no file behind.
void TestBatchCommand::reportOnAFullDisk()
{
    source("a.dcm");
    QVERIFY(QDir(m_dir->path()).mkdir("full"));
    const testutil::ScopedTmpfs disk(path("full"), 64 * 1024);
    KESTRIN_REQUIRE_TMPFS(disk);
    QFile filler(path("full/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'x')) > 0) {
    }
    filler.close();

    const Run result = run({"--report", "full/r.csv", "--set", nameEdit, "a.dcm"});

    QCOMPARE(result.status, int(SomeFileNotWritten));
    QCOMPARE(outcomes(result.lines), QStringList{"written"});
    QVERIFY2(result.errors.contains("report not written: full/r.csv: No space left on device"),
             qPrintable(result.errors));
    QCOMPARE(QDir(path("full")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"filler"});
}

void TestBatchCommand::versionNamesTheLibraries()
{
    const Run result = run({"--version"});
    QCOMPARE(result.status, int(EveryFileWritten));
    QCOMPARE(result.lines.size(), 3);
    QVERIFY(result.lines.at(0).startsWith("Kestrin "));
    QVERIFY(result.lines.at(1).startsWith(QString("Qt ") + qVersion()));
    QCOMPARE(result.lines.at(2), QString("DCMTK " OFFIS_DCMTK_VERSION));
}

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_batchcommand.moc"
