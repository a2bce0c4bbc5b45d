// Qt
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcsequen.h"

// Kestrin
#include "engine/attributes/safeload.h"
#include "engine/batch/batchrun.h"
#include "engine/batch/filenames.h"
#include "tests/dicomfixtures.h"
#include "tests/tmpfs.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

// The "Save All" loop without a window: every listed file is read afresh, gets every edit and is written
// as an edited copy, and every file has exactly one outcome in the log.
class TestBatchRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void threeFilesTwoEdits();
    void unreadableFilesAreNamedAndSkipped_data();
    void unreadableFilesAreNamedAndSkipped();
    void sameFileTwiceGetsNewSuffix();
    void bareDatasetGetsMetaHeader();
    void nestedPathSetWhereItExists();
    void rowsWithoutValueAreNotSet();
    void editNotSetIsReported_data();
    void editNotSetIsReported();
    void truncatedFileLeavesNoCopy();
    void outputFolderVanishingHalfWay_data();
    void outputFolderVanishingHalfWay();
    void emptyListAndEmptyTable();
    void stoppedBatchCountsLeftUndone_data();
    void stoppedBatchCountsLeftUndone();
    void fullOutputDiskIsNotSaved();
    void longestNameGetsNewSuffix();
    void absentItemsNotedOncePerFile();
    void summaryAddsUpToListedFiles_data();
    void summaryAddsUpToListedFiles();
    void workersGiveOneWorkersResults_data();
    void workersGiveOneWorkersResults();
    void threadsThatCannotStart_data();
    void threadsThatCannotStart();
    void sourceChangedDuringCopyIsRefused_data();
    void sourceChangedDuringCopyIsRefused();
    void groupsStayWithinOpenFileLimit();
    void writtenLineComesWithCopyInPlace();
    void copiesLeaveNoCacheBehind();

private:
    QString source(const QString &name, const QString &seriesInItem = QString());
    BatchSummary run(const QStringList &paths, const QList<AttributeEdit> &edits,
                     const BatchProgress &beforeFile = BatchProgress(), int workers = 1,
                     bool besideSources = false);
    QStringList modFiles() const;
    int logCount(const QString &text) const;

    QTemporaryDir *m_dir = nullptr;
    QStringList m_log;
    QList<FileOutcome> m_outcomes; // of each listed file, in the order they were handed over
    QList<int> m_handedOver;       // the positions of the files, in the same order
    int m_groupFiles = 0;          // the batch's own group size unless set
};

namespace {

// Every value that dcmdump prints for tag, each prefixed by its nesting depth: "0:" at top level, "2:" for
// an element in an item of a top-level sequence.
QStringList dumpedValues(const QString &dump, const QString &tag)
{
    QStringList values;
    const QRegularExpression line("^( *)" + QRegularExpression::escape(tag) + " .. \\[([^\\]]*)\\]",
                                  QRegularExpression::MultilineOption);
    auto match = line.globalMatch(dump);
    while (match.hasNext()) {
        const QRegularExpressionMatch m = match.next();
        values << QString::number(m.captured(1).size() / 2) + ":" + m.captured(2);
    }
    return values;
}

// The data set part of a dump, without the meta header.
QString dataSetPart(const QString &dump)
{
    return dump.mid(dump.indexOf("# Dicom-Data-Set"));
}

// dcmdump with UIDs as numbers.
QString dumpOf(const QString &path)
{
    return fixtures::dcmdump(path, {"-Un"});
}

QByteArray checksum(const QString &path)
{
    return QCryptographicHash::hash(fixtures::readAll(path), QCryptographicHash::Sha1);
}

} // namespace

void TestBatchRun::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("src"));
    m_log.clear();
    m_outcomes.clear();
    m_handedOver.clear();
    m_groupFiles = 0;
}

void TestBatchRun::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

// A small image file in src/; with seriesInItem it also holds a Referenced Series Sequence whose one item
// carries that Series Instance UID.
QString TestBatchRun::source(const QString &name, const QString &seriesInItem)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 64, 64);
    if (!seriesInItem.isEmpty()) {
        DcmItem *item = nullptr;
        dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item, 0);
        item->putAndInsertString(DCM_SeriesInstanceUID, seriesInItem.toLatin1().constData());
    }
    const QString path = m_dir->filePath("src/" + name);
    const QString status = fixtures::writeFile(path, *dataset);
    if (status != "Normal")
        qWarning() << "fixture not written:" << status;
    return path;
}

// The batch with its copies in out/mod, or in "mod" beside each source.
BatchSummary TestBatchRun::run(const QStringList &paths, const QList<AttributeEdit> &edits,
                               const BatchProgress &beforeFile, int workers, bool besideSources)
{
    const OutputChoice choice = besideSources ? OutputChoice() : OutputChoice{true, m_dir->filePath("out")};
    return runBatch(
        paths, edits, choice, workers, beforeFile,
        [this](int index, const FileResult &file) {
            m_log << file.logLines;
            m_outcomes << file.outcome;
            m_handedOver << index;
        },
        m_groupFiles);
}

QStringList TestBatchRun::modFiles() const
{
    return QDir(m_dir->filePath("out/mod")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

int TestBatchRun::logCount(const QString &text) const
{
    return m_log.filter(text).size();
}

void TestBatchRun::threeFilesTwoEdits()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QStringList paths{source("one.dcm"), source("two.dcm"), source("three.dcm")};
    QList<QByteArray> before;
    for (const QString &path : paths)
        before << checksum(path);

    const BatchSummary summary = run(paths, {{"(0010,0010)", "Roe^Jane"}, {"(0008,0080)", "Clinic"}});

    QCOMPARE(summary.written, 3);
    QVERIFY(summary.closingLines().isEmpty());
    QCOMPARE(modFiles(), (QStringList{"one.dcm", "three.dcm", "two.dcm"}));
    const QStringList saved = m_log.filter("<b>Saved to: </b>");
    QCOMPARE(saved.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString copy = m_dir->filePath("out/mod/" + QFileInfo(paths[i]).fileName());
        QVERIFY2(saved[i].endsWith(copy), qPrintable(saved[i]));
        const QString dump = dumpOf(copy);
        QCOMPARE(dumpedValues(dump, "(0010,0010)"), QStringList{"0:Roe^Jane"});
        QCOMPARE(dumpedValues(dump, "(0008,0080)"), QStringList{"0:Clinic"});
        QCOMPARE(checksum(paths[i]), before[i]);
    }
}

void TestBatchRun::unreadableFilesAreNamedAndSkipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("not DICOM") << "text";
    QTest::newRow("empty") << "empty";
}

void TestBatchRun::unreadableFilesAreNamedAndSkipped()
{
    QFETCH(QString, kind);
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString bad = m_dir->filePath("src/bad <" + kind + ">.dcm");
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(bad));
    } else if (kind != "missing") {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "text")
            file.write("This is a letter, not an image.\n");
    }

    const BatchSummary summary = run({source("first.dcm"), bad, source("last.dcm")}, {{"(0010,0010)", "X"}});

    QCOMPARE(summary.written, 2);
    QCOMPARE(summary.notRead, 1);
    QCOMPARE(summary.notSaved, 0);
    QCOMPARE(modFiles(), (QStringList{"first.dcm", "last.dcm"}));
    const QStringList skipped = m_log.filter(bad.toHtmlEscaped());
    QCOMPARE(skipped.size(), 1);
    // The library's reason follows the name.
    QVERIFY2(QRegularExpression("&gt;\\.dcm: \\S").match(skipped[0]).hasMatch(), qPrintable(skipped[0]));
    QVERIFY2(skipped[0].startsWith("<b>Not read: </b>"), qPrintable(skipped[0]));
    if (kind == "text")
        QVERIFY2(skipped[0].endsWith(".dcm: not a DICOM file"), qPrintable(skipped[0]));
    QCOMPARE(summary.summaryLine(), QString("Save All: 2 written, 0 not saved, 1 not read, 0 left undone"));
}

void TestBatchRun::sameFileTwiceGetsNewSuffix()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString path = source("twice.dcm");
    const BatchSummary summary = run({path, path}, {{"(0010,0010)", "Twice"}});
    QCOMPARE(summary.written, 2);
    QCOMPARE(modFiles(), (QStringList{"twice.dcm", "twice.dcm.new"}));
    QCOMPARE(dumpedValues(dumpOf(m_dir->filePath("out/mod/twice.dcm.new")), "(0010,0010)"),
             QStringList{"0:Twice"});
}

void TestBatchRun::bareDatasetGetsMetaHeader()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    auto dataset = fixtures::basicDataset();
    const QString path = m_dir->filePath("src/bare");
    QCOMPARE(fixtures::writeFile(path, *dataset, EXS_LittleEndianImplicit, false), QString("Normal"));
    QVERIFY(!dumpOf(path).contains("(0002,0010)"));

    QCOMPARE(run({path}, {{"(0010,0010)", "Bare"}}).written, 1);
    const QString dump = dumpOf(m_dir->filePath("out/mod/bare"));
    QCOMPARE(dumpedValues(dump, "(0002,0010)"), QStringList{"0:1.2.840.10008.1.2"});
    QCOMPARE(dumpedValues(dump, "(0010,0010)"), QStringList{"0:Bare"});
}

void TestBatchRun::nestedPathSetWhereItExists()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString with = source("with.dcm", "1.2.3.4");
    const QString without = source("without.dcm");
    const QString topSeries =
        dumpedValues(dumpOf(with), "(0020,000e)").filter(QRegularExpression("^0:")).value(0);

    const BatchSummary summary = run({with, without}, {{"(0008,1115)[0].(0020,000e)", "1.2.3.5"}});

    // A file without the item is written with its other edits: one table serves files of different content.
    QCOMPARE(summary.written, 2);
    QCOMPARE(summary.notSaved, 0);
    // Set inside the item; the top-level Series Instance UID stays.
    QCOMPARE(dumpedValues(dumpOf(m_dir->filePath("out/mod/with.dcm")), "(0020,000e)"),
             (QStringList{"2:1.2.3.5", topSeries}));
    // Where the path is missing, nothing is added, and the log notes it for that file.
    const QString otherDump = dumpOf(m_dir->filePath("out/mod/without.dcm"));
    QVERIFY(!otherDump.contains("(0008,1115)"));
    QCOMPARE(dumpedValues(otherDump, "(0020,000e)").size(), 1);
    const int withoutSaved = m_log.indexOf(QRegularExpression(".*Saved to: .*without\\.dcm$"));
    QVERIFY(withoutSaved > 0);
    QVERIFY2(m_log[withoutSaved - 1].startsWith("<b>Not present: </b>" + without.toHtmlEscaped()) &&
                 m_log[withoutSaved - 1].contains("(0008,1115)[0].(0020,000e)"),
             qPrintable(m_log.join('\n')));
    QCOMPARE(logCount("(0008,1115)[0].(0020,000e)"), 1);
}

void TestBatchRun::rowsWithoutValueAreNotSet()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QStringList paths{source("a.dcm", "1.2.3.4"), source("b.dcm", "1.2.3.4")};
    const QList<AttributeEdit> edits{{"(0002,0013)", "FAKE_NAME"},
                                     {"(0008,1115)", ""},
                                     {"(0008,1115)[0]", ""},
                                     {"(0010,0010)", "Set^Anyway"}};

    const BatchSummary summary = run(paths, edits);

    // A meta, sequence or item row cannot be set, so no file gets a copy without what the user asked for.
    QCOMPARE(summary.notSaved, 2);
    QCOMPARE(summary.summaryLine(), QString("Save All: 0 written, 2 not saved, 0 not read, 0 left undone"));
    // Once per row and file, and each file is named as not saved.
    QCOMPARE(logCount("(0002,0013)"), 2);
    QCOMPARE(logCount("(0008,1115)[0]"), 2);
    QCOMPARE(m_log.filter(QRegularExpression("\\(0008,1115\\)(?!\\[)")).size(), 2);
    QCOMPARE(logCount("<b>Saved to: </b>"), 0);
    for (const QString &path : paths)
        QVERIFY(m_log.contains("<b>Not saved: </b>" + path + ": 3 values could not be set"));
    QVERIFY(modFiles().isEmpty());
}

void TestBatchRun::editNotSetIsReported_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::newRow("words") << "Patient name"
                           << "Value";
    QTest::newRow("not hexadecimal") << "(00zz,0010)"
                                     << "Value";
    QTest::newRow("empty tag") << ""
                               << "Value";
    QTest::newRow("refused value") << "(0028,0010)"
                                   << "70000";
    QTest::newRow("not a number") << "(0028,0010)"
                                  << "64x";
    QTest::newRow("not in the declared character set") << "(0010,0010)"
                                                       << "Ελληνικά";
    QTest::newRow("no sequence on the path") << "(0010,0010)[0].(0010,0020)"
                                             << "Value";
    QTest::newRow("pixel data from its first word") << "(7fe0,0010)"
                                                    << "0000";
}

// All or nothing: a value that cannot be set keeps the whole file from being written, even when the other
// edits could be.
void TestBatchRun::editNotSetIsReported()
{
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    fixtures::addMonochromeImage(*dataset, 64, 64);
    const QString path = m_dir->filePath("src/tagged.dcm");
    QCOMPARE(fixtures::writeFile(path, *dataset), QString("Normal"));
    const QByteArray sourceSum = checksum(path);

    const BatchSummary summary = run({path}, {{tag, value}, {"(0010,0020)", "ID77"}});

    // The edit's own line comes before the file's outcome.
    QCOMPARE(summary.notSaved, 1);
    QCOMPARE(summary.written, 0);
    QCOMPARE(m_log.size(), 2);
    QVERIFY2(m_log[0].startsWith(QString("<b>Not set: </b>%1 = \"%2\": ").arg(tag.toHtmlEscaped(), value)),
             qPrintable(m_log[0]));
    QCOMPARE(m_log[1], "<b>Not saved: </b>" + path + ": a value could not be set");
    QVERIFY(modFiles().isEmpty());
    QCOMPARE(checksum(path), sourceSum);
}

void TestBatchRun::truncatedFileLeavesNoCopy()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString path = source("cut.dcm");
    QFile file(path);
    QVERIFY(file.resize(file.size() - 3000));

    const BatchSummary summary = run({path, source("whole.dcm")}, {{"(0010,0010)", "X"}});

    QCOMPARE(summary.written, 1);
    QCOMPARE(summary.notRead + summary.notSaved, 1);
    QCOMPARE(modFiles(), QStringList{"whole.dcm"});
    QCOMPARE(logCount("cut.dcm"), 1);
}

void TestBatchRun::outputFolderVanishingHalfWay_data()
{
    QTest::addColumn<int>("groupFiles");
    QTest::addColumn<int>("written");
    // Committed one by one, the first copy has its name before the folder goes; committed together, none
    // has, and none is said to be saved.
    QTest::newRow("each file committed alone") << 1 << 1;
    QTest::newRow("files committed together") << 0 << 0;
}

void TestBatchRun::outputFolderVanishingHalfWay()
{
    QFETCH(int, groupFiles);
    QFETCH(int, written);
    m_groupFiles = groupFiles;
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QStringList paths{source("a.dcm"), source("b.dcm"), source("c.dcm")};
    const BatchSummary summary = run(paths, {{"(0010,0010)", "Gone"}}, [this](int index, const QString &) {
        if (index == 1)
            QDir(m_dir->filePath("out")).removeRecursively();
        return true;
    });

    QCOMPARE(summary.written, written);
    QCOMPARE(summary.notSaved, 3 - written);
    QVERIFY(!QFileInfo::exists(m_dir->filePath("out")));
    QCOMPARE(logCount("<b>Saved to: </b>"), written);
    // Each failed file is named in the log.
    QCOMPARE(logCount("b.dcm"), 1);
    QCOMPARE(logCount("c.dcm"), 1);
}

void TestBatchRun::emptyListAndEmptyTable()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    BatchSummary summary = run({}, {{"(0010,0010)", "Nobody"}});
    QCOMPARE(summary.total(), 0);
    QVERIFY(m_log.isEmpty());
    QVERIFY(modFiles().isEmpty());

    // Without edits every file is still copied, its values unchanged.
    const QString path = source("plain.dcm");
    summary = run({path}, {});
    QCOMPARE(summary.written, 1);
    QCOMPARE(m_log.size(), 1);
    QCOMPARE(dataSetPart(dumpOf(m_dir->filePath("out/mod/plain.dcm"))), dataSetPart(dumpOf(path)));
}

void TestBatchRun::stoppedBatchCountsLeftUndone_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("three workers") << 3;
}

void TestBatchRun::stoppedBatchCountsLeftUndone()
{
    QFETCH(int, workers);
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QStringList paths{source("1.dcm"), source("2.dcm"), source("3.dcm"), source("4.dcm")};
    QStringList offered;
    const BatchSummary summary = run(
        paths, {},
        [&offered](int index, const QString &path) {
            offered << QString::number(index) + ":" + QFileInfo(path).fileName();
            return index < 2;
        },
        workers);
    QCOMPARE(offered, (QStringList{"0:1.dcm", "1:2.dcm", "2:3.dcm"}));
    QCOMPARE(summary.written, 2);
    QCOMPARE(summary.leftUndone, 2);
    QCOMPARE(modFiles(), (QStringList{"1.dcm", "2.dcm"}));
    QCOMPARE(summary.closingLines(),
             (QStringList{"<b>Save All cancelled: </b>2 of 4 files left undone",
                          "Save All: 2 written, 0 not saved, 0 not read, 2 left undone"}));
    QCOMPARE(m_handedOver, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(m_outcomes, (QList<FileOutcome>{FileOutcome::Written, FileOutcome::Written,
                                             FileOutcome::LeftUndone, FileOutcome::LeftUndone}));
}

// The output folder's disk has room for one copy: the next ones are not saved, with the system's reason,
// and leave nothing behind.
void TestBatchRun::fullOutputDiskIsNotSaved()
{
    const QStringList paths{source("a.dcm"), source("b.dcm"), source("c.dcm")};
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 copyPages = (QFileInfo(paths[0]).size() + page) / page; // a page more for the new name
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const testutil::ScopedTmpfs disk(m_dir->filePath("out"), (copyPages + 1) * page);
    KESTRIN_REQUIRE_TMPFS(disk);

    const BatchSummary summary = run(paths, {{"(0010,0010)", "Roe^Jane"}});

    QCOMPARE(summary.written, 1);
    QCOMPARE(summary.notSaved, 2);
    QCOMPARE(modFiles(), QStringList{"a.dcm"});
    QCOMPARE(dumpedValues(dumpOf(m_dir->filePath("out/mod/a.dcm")), "(0010,0010)"),
             QStringList{"0:Roe^Jane"});
    for (const QString &name : {"b.dcm", "c.dcm"}) {
        const QStringList lines = m_log.filter(name);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0],
                 "<b>Not saved: </b>" + m_dir->filePath("out/mod/" + name) + ": No space left on device");
    }
}

// A copy named like its 251-byte source, and the second one with ".new": 255 bytes, as long as a name gets.
void TestBatchRun::longestNameGetsNewSuffix()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString name = QString(247, 'n') + ".dcm";
    const QString path = source(name);

    const BatchSummary summary = run({path, path}, {{"(0010,0010)", "Long^Name"}});

    QCOMPARE(summary.written, 2);
    QCOMPARE(modFiles(), (QStringList{name, name + ".new"}));
    QCOMPARE(dumpedValues(dumpOf(m_dir->filePath("out/mod/" + name + ".new")), "(0010,0010)"),
             QStringList{"0:Long^Name"});
}

// Rows for items a file does not have are left out of that file's copy, noted in one line for the file;
// the file's other edits are written.
void TestBatchRun::absentItemsNotedOncePerFile()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString plain = source("plain.dcm");
    const QString with = source("with.dcm", "1.2.3.4");
    const QList<AttributeEdit> edits{{"(0008,1115)[0].(0020,000e)", "1.2.3.5"},
                                     {"(0008,1115)[3].(0020,000e)", "1.2.3.6"},
                                     {"(0008,1140)[0].(0008,1155)", "1.2.3.7"},
                                     {"(0010,0010)", "Roe^Jane"}};

    const BatchSummary summary = run({plain, with}, edits);

    QCOMPARE(summary.written, 2);
    QVERIFY(summary.closingLines().isEmpty());
    QCOMPARE(m_log,
             (QStringList{"<b>Not present: </b>" + plain +
                              " has no item for (0008,1115)[0].(0020,000e), (0008,1115)[3].(0020,000e), "
                              "(0008,1140)[0].(0008,1155); its other values are set",
                          "<b>Saved to: </b>" + m_dir->filePath("out/mod/plain.dcm"),
                          "<b>Not present: </b>" + with +
                              " has no item for (0008,1115)[3].(0020,000e), (0008,1140)[0].(0008,1155); its "
                              "other values are set",
                          "<b>Saved to: </b>" + m_dir->filePath("out/mod/with.dcm")}));
    const QString plainDump = dumpOf(m_dir->filePath("out/mod/plain.dcm"));
    QCOMPARE(dumpedValues(plainDump, "(0010,0010)"), QStringList{"0:Roe^Jane"});
    QVERIFY(!plainDump.contains("(0008,1115)") && !plainDump.contains("(0008,1140)"));
    const QString withDump = dumpOf(m_dir->filePath("out/mod/with.dcm"));
    QVERIFY(dumpedValues(withDump, "(0020,000e)").contains("2:1.2.3.5"));
    QCOMPARE(dumpedValues(withDump, "(0010,0010)"), QStringList{"0:Roe^Jane"});
}

void TestBatchRun::summaryAddsUpToListedFiles_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("four workers") << 4;
}

// Written, not saved, not read and left undone: every listed file in exactly one.
void TestBatchRun::summaryAddsUpToListedFiles()
{
    QFETCH(int, workers);
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    auto latin1 = fixtures::basicDataset();
    latin1->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    const QString refusing = m_dir->filePath("src/latin1.dcm");
    QCOMPARE(fixtures::writeFile(refusing, *latin1), QString("Normal"));
    const QStringList paths{source("a.dcm"), refusing, m_dir->filePath("src/missing.dcm"), source("b.dcm"),
                            source("c.dcm")};

    const BatchSummary summary = run(
        paths, {{"(0010,0010)", "Ελληνικά"}}, [](int index, const QString &) { return index < 4; }, workers);

    QCOMPARE(summary.summaryLine(), QString("Save All: 2 written, 1 not saved, 1 not read, 1 left undone"));
    QCOMPARE(summary.total(), paths.size());
    QCOMPARE(modFiles(), (QStringList{"a.dcm", "b.dcm"}));
}

void TestBatchRun::workersGiveOneWorkersResults_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("besideSources");
    QTest::newRow("two workers, output directory") << 2 << false;
    QTest::newRow("four workers, output directory") << 4 << false;
    QTest::newRow("four workers, beside the sources") << 4 << true;
}

// Several workers give the log, the outcomes and the copies of one worker, over a list with a refused
// value, a damaged file, a file that is not DICOM, one file listed twice, a source named as the second copy
// of another would be, and sources of one name from two folders.
void TestBatchRun::workersGiveOneWorkersResults()
{
    QFETCH(int, workers);
    QFETCH(bool, besideSources);
    QVERIFY(QDir(m_dir->path()).mkpath("out") && QDir(m_dir->path()).mkpath("other"));
    auto latin1 = fixtures::basicDataset();
    latin1->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    const QString refusing = m_dir->filePath("src/latin1.dcm");
    QCOMPARE(fixtures::writeFile(refusing, *latin1), QString("Normal"));
    const QString cut = source("cut.dcm");
    QFile cutFile(cut);
    QVERIFY(cutFile.resize(cutFile.size() - 3000));
    const QString text = m_dir->filePath("src/notes.txt");
    QFile textFile(text);
    QVERIFY(textFile.open(QIODevice::WriteOnly) && textFile.write("not an image\n") > 0);
    textFile.close();
    const QString a = source("a.dcm");
    QVERIFY(QFile::copy(a, m_dir->filePath("other/a.dcm")));
    QStringList paths{a,
                      refusing,
                      source("c0.dcm"),
                      cut,
                      source("c1.dcm"),
                      text,
                      a,
                      source("c2.dcm"),
                      source("a.dcm.new"),
                      m_dir->filePath("other/a.dcm"),
                      source("b.dcm")};
    for (int i = 3; i < 12; ++i)
        paths << source(QString("c%1.dcm").arg(i));
    const QList<AttributeEdit> edits{{"(0010,0010)", "Ελληνικά"}, {"(0010,0020)", "ID7"}};
    // Every copy below the temporary folder with the checksum of its bytes, the copies then removed.
    const auto takeCopies = [this]() {
        QMap<QString, QByteArray> copies;
        QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains("/mod/"))
                copies.insert(QDir(m_dir->path()).relativeFilePath(file), checksum(file));
        }
        for (const QString &folder : {"out/mod", "src/mod", "other/mod"})
            QDir(m_dir->filePath(folder)).removeRecursively();
        return copies;
    };

    const BatchSummary one = run(paths, edits, BatchProgress(), 1, besideSources);
    const QStringList oneLog = m_log;
    const QList<FileOutcome> oneOutcomes = m_outcomes;
    const QMap<QString, QByteArray> oneCopies = takeCopies();
    m_log.clear();
    m_outcomes.clear();
    m_handedOver.clear();
    const BatchSummary several = run(paths, edits, BatchProgress(), workers, besideSources);

    QCOMPARE(oneOutcomes.mid(0, 6),
             (QList<FileOutcome>{FileOutcome::Written, FileOutcome::NotSaved, FileOutcome::Written,
                                 oneOutcomes.at(3), FileOutcome::Written, FileOutcome::NotRead}));
    QVERIFY(oneOutcomes.at(3) != FileOutcome::Written);
    QCOMPARE(one.written, paths.size() - 3);
    QCOMPARE(oneCopies.size(), paths.size() - 3);
    QVERIFY(oneLog.contains("<b>Saved to: </b>" +
                            m_dir->filePath(besideSources ? "other/mod/a.dcm" : "out/mod/a.dcm.new2")));
    QList<int> listOrder;
    for (int i = 0; i < paths.size(); ++i)
        listOrder << i;
    QCOMPARE(m_handedOver, listOrder);
    QCOMPARE(m_log, oneLog);
    QCOMPARE(m_outcomes, oneOutcomes);
    QCOMPARE(several.summaryLine(), one.summaryLine());
    const QMap<QString, QByteArray> severalCopies = takeCopies();
    QCOMPARE(severalCopies.keys(), oneCopies.keys());
    QCOMPARE(severalCopies, oneCopies);
}

void TestBatchRun::sourceChangedDuringCopyIsRefused_data()
{
    QTest::addColumn<bool>("timeSetBack");
    // Rewritten in place (same file, same size) right after it was read, within the same tick of the clock
    // that stamps files; and with its modification time then set back to what it was.
    QTest::newRow("rewritten at once") << false;
    QTest::newRow("rewritten, time set back") << true;
}

// A source rewritten in place between its read and the copy's commit would give a copy mixed from two
// versions (its pixel data is read from the file while the copy is written): no copy is written.
void TestBatchRun::sourceChangedDuringCopyIsRefused()
{
    QFETCH(bool, timeSetBack);
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    const QString path = source("a.dcm");
    const SourceStamp stamp = SourceStamp::of(path);
    const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(path).constData()));
    QVERIFY(loaded.fileFormat && loaded.status.good());
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QByteArray bytes = fixtures::readAll(path);
    for (int i = 1; i <= 100; ++i)
        bytes[bytes.size() - i] = char(0x5a); // pixel values of another version
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite)); // in place: no new file, no new size
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    if (timeSetBack) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    const CopyResult result = writeEditedCopy(*loaded.fileFormat, path, stamp, {{"(0010,0010)", "Mixed"}},
                                              OutputChoice{true, m_dir->filePath("out")});

    QVERIFY(!result.written);
    QVERIFY2(result.logLines.join('\n').contains("the file changed on disk since it was read"),
             qPrintable(result.logLines.join('\n')));
    QCOMPARE(modFiles(), QStringList()); // nor a temporary file
}

// Copies waiting for their group's commit keep a descriptor open each: the groups shrink to what the
// process may open, rather than copies failing for want of descriptors.
void TestBatchRun::groupsStayWithinOpenFileLimit()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    QStringList paths{source("f000.dcm")};
    for (int i = 1; i < 200; ++i) {
        paths << m_dir->filePath(QString("src/f%1.dcm").arg(i, 3, 10, QChar('0')));
        QVERIFY(QFile::copy(paths.first(), paths.last()));
    }
    rlimit previous = {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = qMin<rlim_t>(128, previous.rlim_cur);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limited), 0);

    const BatchSummary summary = run(paths, {{"(0010,0010)", "Many"}}, BatchProgress(), 4);

    setrlimit(RLIMIT_NOFILE, &previous);
    QCOMPARE(summary.written, 200);
    QCOMPARE(modFiles().size(), 200);
}

// A "Saved to" line is handed over only once its copy is complete under its name, whatever the group.
void TestBatchRun::writtenLineComesWithCopyInPlace()
{
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << source(QString("g%1.dcm").arg(i));
    QStringList seen;

    const BatchSummary summary = runBatch(
        paths, {{"(0010,0010)", "In^Place"}}, OutputChoice{true, m_dir->filePath("out")}, 2, BatchProgress(),
        [&seen](int, const FileResult &file) {
            DcmFileFormat copy;
            OFString name;
            if (file.outcome == FileOutcome::Written &&
                copy.loadFile(OFFilename(QFile::encodeName(file.copyPath).constData())).good() &&
                copy.getDataset()->findAndGetOFString(DCM_PatientName, name).good())
                seen << QString::fromLatin1(name.c_str());
        });

    QCOMPARE(summary.written, paths.size());
    QCOMPARE(seen.size(), paths.size());
    QCOMPARE(seen.filter("In^Place").size(), paths.size());
}

namespace {

// The pages of path's file in the page cache, or -1 when they cannot be counted.
int cachedPages(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0)
        return -1;
    void *mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return -1;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(size_t((info.st_size + pageSize - 1) / pageSize));
    int count = -1;
    if (::mincore(mapped, size_t(info.st_size), resident.data()) == 0)
        count =
            int(std::count_if(resident.begin(), resident.end(), [](unsigned char page) { return page & 1; }));
    ::munmap(mapped, size_t(info.st_size));
    return count;
}

} // namespace

// A batch holds the memory of a few groups, not of every copy it wrote: once a group is on disk the cache of
// its copies goes, so that ten thousand copies neither fill the memory nor push the user's files out of it.
void TestBatchRun::copiesLeaveNoCacheBehind()
{
    struct statfs fileSystem = {};
    QCOMPARE(::statfs(QFile::encodeName(m_dir->path()).constData(), &fileSystem), 0);
    if (fileSystem.f_type == 0x01021994) // tmpfs: the cache is the file
        QSKIP("the temporary folder is in memory");
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths << source(QString("c%1.dcm").arg(i));
    m_groupFiles = 8;

    const BatchSummary summary = run(paths, {{"(0010,0010)", "Not^Cached"}}, BatchProgress(), 2);

    QCOMPARE(summary.written, paths.size());
    const QStringList copies = modFiles();
    QCOMPARE(copies.size(), paths.size());
    for (const QString &copy : copies)
        QVERIFY2(cachedPages(m_dir->filePath("out/mod/" + copy)) == 0, qPrintable(copy));
    QVERIFY(cachedPages(paths.first()) > 0); // the sources' cache stays
}

QTEST_MAIN(TestBatchRun)
#include "tst_batchrun.moc"

void TestBatchRun::threadsThatCannotStart_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("four workers") << 4;
}

// With its address space all but used up, the system starts no thread with a stack of any size: every file
// is not read with the reason, and the batch neither crashes nor waits for a worker that never started.
void TestBatchRun::threadsThatCannotStart()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's shadow memory does not run under an address-space limit");
#endif
    QFETCH(int, workers);
    const QStringList paths{source("a.dcm"), source("b.dcm"), source("c.dcm")};
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    QFile statm("/proc/self/statm");
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const qint64 inUse = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
    rlimit saved = {};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    const rlimit lowered = {rlim_t(inUse + (4 << 20)), saved.rlim_max};

    QCOMPARE(setrlimit(RLIMIT_AS, &lowered), 0);
    const BatchSummary summary = run(paths, {{"(0010,0010)", "Roe^Jane"}}, BatchProgress(), workers);
    QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);

    QCOMPARE(summary.notRead, paths.size());
    QCOMPARE(logCount(": cannot start a reader: "), paths.size());
    QCOMPARE(m_handedOver, (QList<int>{0, 1, 2}));
    QVERIFY(modFiles().isEmpty());
}

