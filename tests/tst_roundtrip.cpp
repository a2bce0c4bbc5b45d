// "Save" without edits over real sample files: the copy's dataset equals the source's element for element
// (by an independent reader, dcmdump), and the DICOM validator dciodvfy reports no error in the copy that it
// does not report in the source.

// Qt
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "window/attributepane.h"
#include "window/mainwindow.h"
#include "tests/testutil.h"
#include "tests/windowtestcase.h"

namespace {

const char *const samplesFolder = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return QString();
    return QString::fromLatin1(process.readAll());
}

// The data set part of dcmdump's output, with what a faithful copy may change taken out: the group length
// elements (recalculated on writing), meta elements that a damaged source shows in its data set and the
// spelling of sequence and item lengths (copies use undefined lengths).
QStringList datasetDump(const QString &path)
{
    const QString dump = run("dcmdump", {"+L", "-q", path});
    const int start = dump.indexOf("# Dicom-Data-Set");
    QStringList lines;
    static const QRegularExpression length(R"(\((Sequence|Item) with (explicit|undefined) length)");
    static const QRegularExpression count(R"(#\s*(u/l|\d+),)");
    static const QRegularExpression groupLength(R"(^\s*\(([0-9a-f]{4},0000|0002,[0-9a-f]{4})\))");
    static const QRegularExpression reEncoding(R"( for re-encod\w*\.?)");
    for (QString line : dump.mid(start < 0 ? 0 : start).split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith("# ") || groupLength.match(line).hasMatch())
            continue;
        line.replace(length, "(\\1");
        line.replace(count, "#,");
        line.replace(reEncoding, "");
        lines << line.simplified();
    }
    return lines;
}

QSet<QString> validatorErrors(const QString &path)
{
    QSet<QString> errors;
    for (const QString &line : run("dciodvfy", {path}).split('\n'))
        if (line.startsWith("Error"))
            errors.insert(line.trimmed());
    return errors;
}

// Writing a DICOM file with meta information, the library fills in a meta header's Media Storage SOP Class
// and Instance UIDs that the source lacks, with a generic class or a new UID, even when the data set has no
// SOP Class or Instance UID to match; the validator then reports the mismatch. That is the documented
// file-format write, not a value the copy lost.
bool isGeneratedMetaUidMismatch(const QString &error)
{
    static const QRegularExpression mismatch(R"(MediaStorageSOP(Class|Instance)UID but missing SOP\1UID)");
    return mismatch.match(error).hasMatch();
}

bool libraryReads(const QString &path)
{
    DcmFileFormat fileFormat;
    return fileFormat.loadFile(OFFilename(QFile::encodeName(path).constData())).good();
}

} // namespace

class TestRoundTrip : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unchangedCopyEqualsSource_data();
    void unchangedCopyEqualsSource();
};

void TestRoundTrip::init()
{
    QVERIFY(makeFolder());
    QVERIFY(openWindow(false));
}

void TestRoundTrip::cleanup()
{
    tearDown();
}

void TestRoundTrip::unchangedCopyEqualsSource_data()
{
    QTest::addColumn<QString>("source");
    if (!QDir(samplesFolder).exists())
        return;
    QDirIterator it(samplesFolder, {"*.dcm"}, QDir::Files);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &file : files) {
        // Only files that both DCMTK and the independent reader read without error take part.
        if (libraryReads(file) && !datasetDump(file).isEmpty())
            QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
    }
}

void TestRoundTrip::unchangedCopyEqualsSource()
{
    if (!QDir(samplesFolder).exists())
        QSKIP("python3-pydicom's sample files are not installed");
    QFETCH(QString, source);

    MainWindow &window = *m_window;
    window.findChild<QRadioButton *>("radioSaveToSubDir")->setChecked(true);
    window.findChild<QLineEdit *>("editSaveDir")->setText(m_dir->path());
    window.openFile(source);
    QVERIFY(window.fileFormat());
    window.attributePane()->saveOpenFile();

    const QString copy = QDir(m_dir->path()).filePath("mod/" + QFileInfo(source).fileName());
    QVERIFY2(QFileInfo::exists(copy), qPrintable(window.findChild<QTextEdit *>("textLog")->toPlainText()));

    const QStringList before = datasetDump(source);
    const QStringList after = datasetDump(copy);
    QVERIFY(!before.isEmpty());
    for (int i = 0; i < qMax(before.size(), after.size()); ++i)
        QCOMPARE(after.value(i), before.value(i));

    QStringList newErrors;
    for (const QString &error : validatorErrors(copy) - validatorErrors(source))
        if (!isGeneratedMetaUidMismatch(error))
            newErrors << error;
    QVERIFY2(newErrors.isEmpty(), qPrintable(newErrors.join('\n')));
}

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
