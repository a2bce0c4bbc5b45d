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
#include "app/mainwindow.h"
#include "tests/testutil.h"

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
// elements (recalculated on writing) and the spelling of sequence and item lengths (copies use undefined
// lengths).
QStringList datasetDump(const QString &path)
{
    const QString dump = run("dcmdump", {"+L", "-q", "+E", path});
    const int start = dump.indexOf("# Dicom-Data-Set");
    QStringList lines;
    static const QRegularExpression length(R"(\((Sequence|Item) with (explicit|undefined) length)");
    static const QRegularExpression count(R"(#\s*(u/l|\d+),)");
    static const QRegularExpression groupLength(R"(^\s*\([0-9a-f]{4},0000\))");
    for (QString line : dump.mid(start < 0 ? 0 : start).split('\n')) {
        if (line.startsWith("# Used TransferSyntax") || groupLength.match(line).hasMatch())
            continue;
        line.replace(length, "(\\1");
        line.replace(count, "#,");
        line.replace(" for re-encod.", "");
        lines << line.trimmed();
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

bool libraryReads(const QString &path)
{
    DcmFileFormat fileFormat;
    return fileFormat.loadFile(OFFilename(QFile::encodeName(path).constData())).good();
}

} // namespace

class TestRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void unchangedCopyEqualsSource_data();
    void unchangedCopyEqualsSource();
};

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
        if (libraryReads(file))
            QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
    }
}

void TestRoundTrip::unchangedCopyEqualsSource()
{
    if (!QDir(samplesFolder).exists())
        QSKIP("python3-pydicom's sample files are not installed");
    QFETCH(QString, source);

    QTemporaryDir out;
    MainWindow window;
    window.findChild<QRadioButton *>("radioSaveToSubDir")->setChecked(true);
    window.findChild<QLineEdit *>("editSaveDir")->setText(out.path());
    window.parseFile(source);
    QVERIFY(window.fileFormat());
    QMetaObject::invokeMethod(&window, "on_btnApply_clicked");

    const QString copy = QDir(out.path()).filePath("mod/" + QFileInfo(source).fileName());
    QVERIFY2(QFileInfo::exists(copy), qPrintable(window.findChild<QTextEdit *>("textLog")->toPlainText()));

    const QStringList before = datasetDump(source);
    const QStringList after = datasetDump(copy);
    QVERIFY(before.size() > 2);
    for (int i = 0; i < qMax(before.size(), after.size()); ++i)
        QCOMPARE(after.value(i), before.value(i));

    const QSet<QString> newErrors = validatorErrors(copy) - validatorErrors(source);
    QVERIFY2(newErrors.isEmpty(), qPrintable(QStringList(newErrors.values()).join('\n')));
}

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
