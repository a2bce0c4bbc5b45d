// Qt
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Kestrin
#include "engine/batch/batchcommand.h"
#include "engine/batch/batchreport.h"
#include "engine/batch/tablelines.h"
#include "tests/dicomfixtures.h"

// kestrin-batch as a script runs it: the built program in a process of its own, its exit status, its lines
// on standard output and error, its copies and its report.
class TestBatchCommand : public QObject
{
    Q_OBJECT

private slots:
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
    void reportIsSortedCsv();
    void workersGiveOneWorkersOutput();
    void shardsGiveOneRunsCopies_data();
    void shardsGiveOneRunsCopies();
    void tableFileRoundTrip();
    void plainLogText_data();
    void plainLogText();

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

// The report holds every file, sorted by source, with reasons quoted where CSV needs it.
void TestBatchCommand::reportIsSortedCsv()
{
    source("in/b.dcm");
    source("in/a.dcm");
    QVERIFY(!writeText(path("in/c, d.txt"), "not \"DICOM\"\n").isEmpty());

    const Run result = run({"--report", "report.csv", "-j", "2", "--set", nameEdit, "in/b.dcm", "in"});

    QCOMPARE(result.status, int(SomeFileNotWritten));
    const QStringList rows = QString::fromUtf8(fixtures::readAll(path("report.csv"))).split('\n');
    QCOMPARE(rows.size(), 6); // header, four files, the empty text after the last line break
    QCOMPARE(rows.at(0), QString("source,copy,outcome,reason"));
    QCOMPARE(rows.at(1), "in/a.dcm," + path("in/mod/a.dcm") + ",written,");
    QCOMPARE(rows.at(2), "in/b.dcm," + path("in/mod/b.dcm") + ",written,");
    QCOMPARE(rows.at(3), "in/b.dcm," + path("in/mod/b.dcm.new") + ",written,");
    QVERIFY2(rows.at(4).startsWith("\"in/c, d.txt\",,not read,\"Not read: in/c, d.txt: "),
             qPrintable(rows.at(4)));
    QCOMPARE(rows.at(5), QString());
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
}

void TestBatchCommand::plainLogText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(::plainLogText(html), text);
}

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_batchcommand.moc"
