// Qt
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcuid.h"

// Kestrin
#include "engine/batch/batchcommand.h"
#include "engine/deid/deidkey.h"
#include "tests/dicomfixtures.h"

// kestrin-batch --deidentify as a script runs it, on a study of two patients made by the test: the copies'
// names and references, what is left of the sources in them, shards and keys, the refusals.
class TestDeidCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deidentifiesAStudy();
    void copiesPassTheValidator_data();
    void copiesPassTheValidator();
    void shardsWithOneKeyGiveOneRunsCopies();
    void keysDecideTheUids();
    void modifiedDatesKeepIntervals();
    void pseudonymsAndRows();
    void burnedInAllowed();
    void refusals_data();
    void refusals();
    void usageErrors_data();
    void usageErrors();

private:
    struct Run
    {
        int status = -1;
        QStringList lines;
        QString errors;
    };

    Run run(const QStringList &arguments);
    QString path(const QString &relativePath) const { return m_dir->filePath(relativePath); }
    // The study below "study": patient Smith (two series of two images) and patient Jones (one of two).
    void writeStudy();
    // "burned.dcm": an image of the study whose Burned In Annotation is YES.
    void writeBurnedIn();
    QString writeImage(const QString &relativePath, const QString &patient, int series, int instance,
                       const QString &previousInstance = QString());

    QTemporaryDir *m_dir = nullptr;
    QStringList m_identifying; // every identifying text the sources hold
};

namespace {

struct Patient
{
    const char *name;
    const char *id;
    const char *birthDate;
    const char *accession;
    const char *studyDate;
};

const Patient smith{"Smithfield^Alice^Jane", "PAT-A-1001", "19700315", "ACC-A-77", "20200301"};
const Patient jones{"Jonesworth^Bob", "PAT-B-2002", "19811224", "ACC-B-88", "20210615"};
const char *const institution = "St Mungo Hospital";
const char *const physician = "Welbyton^Marcus";
const char *const privateCreator = "ACME SECRET 1.0";

const Patient &patientOf(const QString &name)
{
    return name == "smith" ? smith : jones;
}

QString uidOf(const QString &text)
{
    return QStringLiteral("1.2.826.0.1.3680043.10.999.") + QString::number(qHash(text) % 100000000u);
}

using fixtures::filesBelow;

QString valueOf(DcmItem &item, const DcmTagKey &tag)
{
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return QString::fromLatin1(value.c_str());
}

// The validator's error lines for a file, the values in them ("= <value>") left out so that errors of one
// kind match.
QSet<QString> validatorErrors(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("dciodvfy"), {file});
    process.waitForFinished(60000);
    QSet<QString> errors;
    const QString output = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    for (const QString &line : output.split('\n')) {
        if (line.startsWith(QLatin1String("Error")))
            errors << QString(line).remove(QRegularExpression(QStringLiteral("= <[^>]*>")));
    }
    return errors;
}

} // namespace

void TestDeidCommand::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    writeStudy();
}

void TestDeidCommand::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
    m_identifying.clear();
}

TestDeidCommand::Run TestDeidCommand::run(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(KESTRIN_BATCH_PROGRAM), arguments);
    Run result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString TestDeidCommand::writeImage(const QString &relativePath, const QString &patientName, int series,
                                    int instance, const QString &previousInstance)
{
    const Patient &patient = patientOf(patientName);
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 16, 16);
    const QString study = uidOf(patientName + "study");
    const QString seriesUid = uidOf(patientName + "series" + QString::number(series));
    const QString sop = uidOf(relativePath);
    const QList<QPair<DcmTagKey, QString>> values = {
        {DCM_SOPInstanceUID, sop},
        {DCM_StudyInstanceUID, study},
        {DCM_SeriesInstanceUID, seriesUid},
        {DCM_FrameOfReferenceUID, uidOf(patientName + "frame")},
        {DCM_PatientName, patient.name},
        {DCM_PatientID, patient.id},
        {DCM_PatientBirthDate, patient.birthDate},
        {DCM_PatientSex, "F"},
        {DCM_AccessionNumber, patient.accession},
        {DCM_StudyDate, patient.studyDate},
        {DCM_StudyTime, "101500"},
        {DCM_ContentDate, patient.studyDate},
        {DCM_ContentTime, "101600"},
        {DCM_StudyID, "S77"},
        {DCM_ReferringPhysicianName, physician},
        {DCM_InstitutionName, institution},
        {DCM_StationName, "CTROOM7"},
        {DCM_SeriesNumber, QString::number(series)},
        {DCM_InstanceNumber, QString::number(instance)},
        {DCM_ConversionType, "WSD"},
        {DCM_PatientOrientation, ""},
        {DCM_StudyDescription, "Head"},
        {DcmTagKey(0x0029, 0x0010), privateCreator},
    };
    for (const auto &value : values)
        dataset->putAndInsertString(value.first, value.second.toLatin1().constData());
    dataset->putAndInsertString(DcmTag(0x0029, 0x1010, EVR_LO), patient.name);
    if (!previousInstance.isEmpty()) {
        DcmItem *item = nullptr;
        dataset->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2);
        item->putAndInsertString(DCM_ReferencedSOPClassUID, UID_SecondaryCaptureImageStorage);
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, previousInstance.toLatin1().constData());
    }
    const QString file = path(relativePath);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (fixtures::writeFile(file, *dataset) != "Normal")
        qWarning() << "fixture not written:" << file;
    m_identifying << sop << study << seriesUid << uidOf(patientName + "frame") << relativePath.section('/', -1);
    return sop;
}

void TestDeidCommand::writeStudy()
{
    const QString first = writeImage("study/smith/series1/IM0001", "smith", 1, 1);
    writeImage("study/smith/series1/IM0002", "smith", 1, 2, first);
    writeImage("study/smith/series2/IM0001.dcm", "smith", 2, 1, first);
    writeImage("study/smith/series2/IM0002.dcm", "smith", 2, 2);
    const QString other = writeImage("study/jones/IM0001", "jones", 1, 1);
    writeImage("study/jones/IM0002", "jones", 1, 2, other);
    for (const Patient &patient : {smith, jones}) {
        m_identifying << patient.id << patient.birthDate << patient.accession;
        m_identifying << QString(patient.name).split('^');
    }
    m_identifying << institution << QString(physician).split('^') << "CTROOM7" << privateCreator << "smith"
                  << "series1" << "jones";
}

// Every file written under its own new UIDs, references pointing at the copies, the meta information in
// step, the marks set; not one identifying byte string of any source, nor its file or folder names.
void TestDeidCommand::deidentifiesAStudy()
{
    const Run result = run({"--deidentify", "--uid-key", "k.key", "--out", "out", "-j", "2", "study"});
    QCOMPARE(result.status, int(EveryFileWritten));
    QCOMPARE(result.lines.size(), 6);

    QSet<QString> instances;
    QStringList references;
    const QMap<QString, QByteArray> copies = filesBelow(path("out"));
    QCOMPARE(copies.size(), 6);
    for (const QString &relative : copies.keys()) {
        DcmFileFormat file;
        QVERIFY(file.loadFile(path("out/" + relative).toLocal8Bit().constData()).good());
        DcmDataset &dataset = *file.getDataset();
        const QString sop = valueOf(dataset, DCM_SOPInstanceUID);
        QCOMPARE(relative, valueOf(dataset, DCM_StudyInstanceUID) + "/" + valueOf(dataset, DCM_SeriesInstanceUID) +
                               "/" + sop + ".dcm");
        QVERIFY(sop.startsWith("2.25."));
        QCOMPARE(valueOf(*file.getMetaInfo(), DCM_MediaStorageSOPInstanceUID), sop);
        QCOMPARE(valueOf(dataset, DCM_PatientIdentityRemoved), QString("YES"));
        instances << sop;
        DcmItem *item = nullptr;
        if (dataset.findAndGetSequenceItem(DCM_ReferencedImageSequence, item, 0).good())
            references << valueOf(*item, DCM_ReferencedSOPInstanceUID);

        const QByteArray bytes = fixtures::readAll(path("out/" + relative)).toLower();
        for (const QString &text : qAsConst(m_identifying))
            QVERIFY2(!bytes.contains(text.toLower().toLatin1()), qPrintable(text + " in " + relative));
    }
    QCOMPARE(references.size(), 3);
    for (const QString &reference : qAsConst(references))
        QVERIFY2(instances.contains(reference), qPrintable(reference));
    // Two series of one study, one of the other.
    QCOMPARE(QDir(path("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    QVERIFY(!result.errors.contains("new key for this run"));
}

void TestDeidCommand::copiesPassTheValidator_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("basic profile") << QStringList();
    QTest::newRow("modified dates") << QStringList{"--retain", "modified-dates"};
    QTest::newRow("every other option")
        << QStringList{"--retain", "uids", "--retain", "device-identity", "--retain", "institution-identity",
                       "--retain", "patient-characteristics", "--retain", "full-dates"};
}

// The validator finds no error in a copy that it did not find in its source.
void TestDeidCommand::copiesPassTheValidator()
{
    QFETCH(QStringList, options);
    if (QStandardPaths::findExecutable("dciodvfy").isEmpty())
        QSKIP("dciodvfy (dicom3tools) is not installed");
    const Run result =
        run(QStringList{"--deidentify", "--out", "out", "study/smith/series1/IM0002"} + options);
    QCOMPARE(result.status, int(EveryFileWritten));
    const QString copy = result.lines.value(0).section('\t', 2);
    const QSet<QString> before = validatorErrors(path("study/smith/series1/IM0002"));
    const QSet<QString> after = validatorErrors(copy);
    QVERIFY2((after - before).isEmpty(), qPrintable(QStringList((after - before).values()).join('\n')));
}

// Each shard makes the same files with the same bytes as one run of them all, under one key.
void TestDeidCommand::shardsWithOneKeyGiveOneRunsCopies()
{
    QVERIFY(QDir(path("out")).mkdir("one") && QDir(path("out")).mkdir("shards"));
    const QStringList options{"--deidentify", "--retain", "modified-dates", "--uid-key", "k.key"};
    QCOMPARE(run(options + QStringList{"--out", "out/one", "study"}).status, int(EveryFileWritten));
    QCOMPARE(run(options + QStringList{"--out", "out/shards", "study/smith/series1", "study/jones"}).status,
             int(EveryFileWritten));
    QCOMPARE(run(options + QStringList{"-j", "1", "--out", "out/shards", "study/smith/series2"}).status,
             int(EveryFileWritten));
    const QMap<QString, QByteArray> one = filesBelow(path("out/one"));
    QCOMPARE(one.size(), 6);
    QCOMPARE(filesBelow(path("out/shards")), one);
}

// Another key, or no key file (a key of the run's own, said so), gives other UIDs for the same sources.
void TestDeidCommand::keysDecideTheUids()
{
    QFile other(path("other.key"));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write(QByteArray(32, 'x')) == 32);
    other.close();
    QVERIFY(QDir(path("out")).mkdir("a") && QDir(path("out")).mkdir("b") && QDir(path("out")).mkdir("c"));
    QCOMPARE(run({"--deidentify", "--uid-key", "k.key", "--out", "out/a", "study"}).status, 0);
    QCOMPARE(run({"--deidentify", "--uid-key", "other.key", "--out", "out/b", "study"}).status, 0);
    const Run fresh = run({"--deidentify", "--out", "out/c", "study"});
    QCOMPARE(fresh.status, 0);
    QVERIFY2(fresh.errors.contains("a new key for this run only"), qPrintable(fresh.errors));

    QSet<QString> seen;
    for (const QString &folder : {"out/a", "out/b", "out/c"}) {
        for (const QString &name : filesBelow(path(folder)).keys()) {
            const QString instance = name.section('/', -1);
            QVERIFY2(!seen.contains(instance), qPrintable(instance));
            seen << instance;
        }
    }
    QCOMPARE(seen.size(), 18);
}

// Modified Dates moves every date of a patient back by the same days, so intervals stay, and the days
// differ between patients.
void TestDeidCommand::modifiedDatesKeepIntervals()
{
    // A key of the test's own: under a fresh one the two patients' shifts, each one of 3286 days, are the
    // same once in some three thousand runs.
    const QByteArray key(deidKeySize, 'k');
    QVERIFY(dateShiftDays(key, smith.id) != dateShiftDays(key, jones.id));
    QFile keyFile(path("k.key"));
    QVERIFY(keyFile.open(QIODevice::WriteOnly) && keyFile.write(key) == key.size());
    keyFile.close();
    const Run result = run({"--deidentify", "--retain", "modified-dates", "--uid-key", "k.key", "--out", "out",
                            "study/smith/series1/IM0001", "study/jones/IM0001"});
    QCOMPARE(result.status, 0);
    QList<qint64> shifts;
    for (int index = 0; index < 2; ++index) {
        DcmFileFormat file;
        QVERIFY(file.loadFile(result.lines.at(index).section('\t', 2).toLocal8Bit().constData()).good());
        const Patient &patient = index == 0 ? smith : jones;
        const QDate original = QDate::fromString(patient.studyDate, "yyyyMMdd");
        const QDate study = QDate::fromString(valueOf(*file.getDataset(), DCM_StudyDate), "yyyyMMdd");
        QCOMPARE(valueOf(*file.getDataset(), DCM_ContentDate), valueOf(*file.getDataset(), DCM_StudyDate));
        QCOMPARE(valueOf(*file.getDataset(), DCM_StudyTime), QString("101500"));
        QCOMPARE(valueOf(*file.getDataset(), DCM_LongitudinalTemporalInformationModified), QString("MODIFIED"));
        shifts << study.daysTo(original);
        QVERIFY(shifts.last() >= 365 && shifts.last() <= 3650);
    }
    QVERIFY(shifts.at(0) != shifts.at(1));
}

// The patients file names each patient; rows of --set and --table apply after the profile and win.
void TestDeidCommand::pseudonymsAndRows()
{
    QFile patients(path("patients.tsv"));
    QVERIFY(patients.open(QIODevice::WriteOnly));
    patients.write("# original\tnew id\tnew name\nPAT-A-1001\tSUBJ-001\tSubject^One\nPAT-B-2002\tSUBJ-002\tSubject^Two\n");
    patients.close();
    const Run result = run({"--deidentify", "--patients", "patients.tsv", "--set", "(0008,1030)=Trial 7",
                            "--out", "out", "study/smith/series1/IM0001", "study/jones/IM0001"});
    QCOMPARE(result.status, 0);
    const QStringList expected{"SUBJ-001|Subject^One|Trial 7", "SUBJ-002|Subject^Two|Trial 7"};
    for (int index = 0; index < 2; ++index) {
        DcmFileFormat file;
        QVERIFY(file.loadFile(result.lines.at(index).section('\t', 2).toLocal8Bit().constData()).good());
        DcmDataset &dataset = *file.getDataset();
        QCOMPARE(QStringList({valueOf(dataset, DCM_PatientID), valueOf(dataset, DCM_PatientName),
                              valueOf(dataset, DCM_StudyDescription)})
                     .join('|'),
                 expected.at(index));
    }
}

void TestDeidCommand::writeBurnedIn()
{
    DcmFileFormat file;
    QVERIFY(file.loadFile(path("study/jones/IM0002").toLocal8Bit().constData()).good());
    file.getDataset()->putAndInsertString(DCM_BurnedInAnnotation, "YES");
    QVERIFY(file.saveFile(path("burned.dcm").toLocal8Bit().constData(), EXS_LittleEndianExplicit).good());
}

// --allow-burned-in lets a file marked with burned-in annotation through.
void TestDeidCommand::burnedInAllowed()
{
    writeBurnedIn();
    const Run result = run({"--deidentify", "--allow-burned-in", "--out", "out", "burned.dcm"});
    QCOMPARE(result.status, int(EveryFileWritten));
    QCOMPARE(filesBelow(path("out")).size(), 1);
}

void TestDeidCommand::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    const QString file = "study/smith/series1/IM0001";
    QTest::newRow("burned-in annotation") << QStringList{"burned.dcm"} << "pixel data may show identity";
    QTest::newRow("identity put back by a row")
        << QStringList{"--set", "(0020,4000)=scan of ALICE", file}
        << "the copy still holds Patient's Name in (0020,4000)";
    QTest::newRow("patient not in the map") << QStringList{"--patients", "jones.tsv", file}
                                            << "its Patient ID is not in the patients file";
    QTest::newRow("copy exists") << QStringList{file, file} << "exists";
    QTest::newRow("copy exists, its twin prepared alongside")
        << QStringList{"-j", "2", file, file} << "exists";
    QTest::newRow("no SOP Instance UID to name the copy")
        << QStringList{"--delete", "(0008,0018)", file}
        << "the copy cannot be named: its SOP Instance UID is missing or no UID";
    QTest::newRow("a refused value") << QStringList{"--set", "(0008,0020)=soon", file} << "could not be set";
}

// A refused file gets no copy and its line says why; the run goes on and exits 1.
void TestDeidCommand::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QFile patients(path("jones.tsv"));
    QVERIFY(patients.open(QIODevice::WriteOnly) && patients.write("PAT-B-2002\tS2\tSubject^Two\n") > 0);
    patients.close();
    writeBurnedIn();

    const Run result = run(QStringList{"--deidentify", "--out", "out", "-j", "1"} + arguments);

    QCOMPARE(result.status, int(SomeFileNotWritten));
    QVERIFY2(result.lines.last().startsWith("not saved\t") && result.lines.last().contains(reason),
             qPrintable(result.lines.join('\n')));
    QCOMPARE(filesBelow(path("out")).size(), result.lines.size() - 1);
}

void TestDeidCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString file = "study/jones/IM0001";
    QTest::newRow("no output folder") << QStringList{"--deidentify", file} << "needs --out";
    QTest::newRow("unknown option") << QStringList{"--deidentify", "--retain", "names", "--out", "out", file}
                                    << "--retain \"names\": no such option";
    QTest::newRow("safe private") << QStringList{"--deidentify", "--retain", "safe-private", "--out", "out", file}
                                  << "Retain Safe Private is not implemented";
    QTest::newRow("clean descriptors")
        << QStringList{"--deidentify", "--clean", "descriptors", "--out", "out", file}
        << "Clean Descriptors is not implemented";
    QTest::newRow("clean pixel data") << QStringList{"--deidentify", "--clean", "pixel-data", "--out", "out", file}
                                      << "Clean Pixel Data is not implemented";
    QTest::newRow("both kinds of dates")
        << QStringList{"--deidentify", "--retain", "full-dates", "--retain", "modified-dates", "--out", "out", file}
        << "exclude each other";
    QTest::newRow("option without --deidentify") << QStringList{"--retain", "uids", file} << "needs --deidentify";
    QTest::newRow("key of another size") << QStringList{"--deidentify", "--uid-key", "short.key", "--out", "out", file}
                                         << "exactly 32 bytes";
    QTest::newRow("patients line without fields")
        << QStringList{"--deidentify", "--patients", "bad.tsv", "--out", "out", file} << "line 2";
}

// A usage error exits 2 with its reason and writes nothing.
void TestDeidCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFile shortKey(path("short.key"));
    QVERIFY(shortKey.open(QIODevice::WriteOnly) && shortKey.write("secret") == 6);
    shortKey.close();
    QFile bad(path("bad.tsv"));
    QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("A\tB\tC\nPAT-B-2002 S2\n") > 0);
    bad.close();

    const Run result = run(arguments);

    QCOMPARE(result.status, int(UsageError));
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
    QVERIFY(result.lines.isEmpty());
    QVERIFY(filesBelow(path("out")).isEmpty());
}

QTEST_GUILESS_MAIN(TestDeidCommand)
#include "tst_deidcommand.moc"
