// Qt
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtEndian>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcddirif.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcrleerg.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "window/mainwindow.h"
#include "engine/attributes/treelayout.h"
#include "engine/batch/editedcopy.h"
#include "tests/attributerows.h"
#include "engine/attributes/safeload.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

// "Save" in the window: the marked values go into an edited copy in the "mod" folder, in the transfer
// syntax the file was read in, with everything else as it was; the source is never touched, a copy is
// never written from a source that changed, and every failure has its line in the status log.
class TestSave : public WindowTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void savesOnlyMarkedRows();
    void keepsTransferSyntaxAndPixelData_data();
    void keepsTransferSyntaxAndPixelData();
    void keepsOtherMetaAttributes();
    void savesJpegAfterDisplay_data();
    void savesJpegAfterDisplay();
    void storesValues_data();
    void storesValues();
    void textTypedBackKeepsTheValues();
    void nextSaveNeverReplaces();
    void dicomDirIsNotSaved_data();
    void dicomDirIsNotSaved();
    void failedReadIsNotSaved_data();
    void failedReadIsNotSaved();
    void changedSourceIsNotCopied_data();
    void changedSourceIsNotCopied();
    void unreadableValuesAreNotCopied_data();
    void unreadableValuesAreNotCopied();
    void refusedValueLeavesNoCopyAndKeepsMarks();
    void sequenceAndItemRowsHaveNoValue();
    void nothingWrittenWithoutPlaceToWrite_data();
    void nothingWrittenWithoutPlaceToWrite();
    void noFileLoaded();
    void logEscapesPaths();
    void folderChooser_data();
    void folderChooser();

private:
    QString writeSource(const QString &name, DcmDataset &dataset,
                        E_TransferSyntax xfer = EXS_LittleEndianExplicit);
    QString writeImageSource(const QString &name, E_TransferSyntax xfer = EXS_LittleEndianExplicit);
    void open(const QString &path);
    void editValue(const QString &rowPath, const QString &text);
    void save();
    QStringList logLines() const;
    QStringList modFiles() const;
    QString modPath(const QString &name) const;
    template <typename T> T *widget(const char *name) const { return m_window->findChild<T *>(name); }
};

namespace {

QByteArray sha1Of(const QString &path)
{
    return QCryptographicHash::hash(fixtures::readAll(path), QCryptographicHash::Sha1).toHex();
}

// Facts about a file as pydicom, a reader of its own, sees them: the transfer syntax, the checksum of the
// Pixel Data value's bytes as stored (the fragments with their item headers for encapsulated data), the
// Patient's Name bytes and the Specific Character Set. (dcmdump +U8 shows every file as ISO_IR 192.)
QStringList pydicomFacts(const QString &path)
{
    const char *const script = "import sys, hashlib, pydicom\n"
                               "ds = pydicom.dcmread(sys.argv[1])\n"
                               "print(ds.file_meta.TransferSyntaxUID)\n"
                               "print(hashlib.sha1(ds.PixelData).hexdigest() if 'PixelData' in ds else '-')\n"
                               "print(ds['PatientName'].value.original_string.hex() if 'PatientName' in ds "
                               "else '-')\n"
                               "print(ds.get('SpecificCharacterSet', '-'))\n";
    QProcess process;
    process.start("/usr/bin/python3", {"-c", script, path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {QString::fromUtf8(process.readAllStandardError())};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
}

// The dump's lines without the file meta information, the header and the dump's own comments.
QStringList datasetLines(const QString &path)
{
    QStringList lines;
    for (const QString &line : fixtures::dcmdump(path).split('\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#') && !trimmed.startsWith("(0002,"))
            lines << line;
    }
    return lines;
}

} // namespace

void TestSave::initTestCase()
{
    // The fixtures in RLE need an encoder; the window registers only the decoder.
    DcmRLEEncoderRegistration::registerCodecs();
}

void TestSave::cleanupTestCase()
{
    DcmRLEEncoderRegistration::cleanup();
}

void TestSave::init()
{
    // The file list shows the working folder at start-up: the sources are opened from there.
    QVERIFY(makeFolder({"src"}, "src"));
    QVERIFY(openWindow()); // registers the JPEG encoders the fixtures need
}

void TestSave::cleanup()
{
    tearDown();
}

QString TestSave::writeSource(const QString &name, DcmDataset &dataset, E_TransferSyntax xfer)
{
    const QString path = m_dir->filePath("src/" + name);
    const QString status = fixtures::writeFile(path, dataset, xfer);
    if (status != "Normal")
        qWarning() << "fixture not written:" << status;
    return path;
}

// A 64 x 64 image of 8 bits (so that every codec takes it), over the 4096 bytes the loader reads at once,
// and a sequence of two items, the second with a nested sequence.
QString TestSave::writeImageSource(const QString &name, E_TransferSyntax xfer)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 64, 96, 8);
    dataset->putAndInsertString(DCM_PixelSpacing, "0.5\\0.5");
    dataset->putAndInsertString(DCM_StudyDescription, "Head");
    dataset->putAndInsertString(DCM_SoftwareVersions, "V1\\V2");
    dataset->putAndInsertString(DCM_AdmittingDiagnosesDescription, "Flu/Cold\\Fever");
    DcmItem *first = attributerows::addItem(*dataset, DCM_ReferencedSeriesSequence);
    first->putAndInsertString(DCM_SeriesInstanceUID, "1.2.40.0");
    DcmItem *second = attributerows::addItem(*dataset, DCM_ReferencedSeriesSequence);
    second->putAndInsertString(DCM_SeriesInstanceUID, "1.2.40.1");
    attributerows::addItem(*second, DCM_ReferencedImageSequence)
        ->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.40.1.7");
    return writeSource(name, *dataset, xfer);
}

void TestSave::open(const QString &path)
{
    QVERIFY(windowactions::openByClick(m_window, path));
    QVERIFY(attributerows::model(m_window)->rowCount() > 0);
}

// Edits a Value cell as the user does: opens the editor, types, presses Return. rowPath as for
// attributerows::rowAt.
void TestSave::editValue(const QString &rowPath, const QString &text)
{
    attributerows::typeValue(m_window, rowPath, text);
}

void TestSave::save()
{
    QTest::mouseClick(widget<QPushButton>("btnApply"), Qt::LeftButton);
}

QStringList TestSave::logLines() const
{
    return windowactions::logLines(m_window);
}

QStringList TestSave::modFiles() const
{
    return QDir(m_dir->filePath("src/mod")).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QString TestSave::modPath(const QString &name) const
{
    return m_dir->filePath("src/mod/" + name);
}

void TestSave::savesOnlyMarkedRows()
{
    const QString source = writeImageSource("ct.dcm");
    const QByteArray sourceSum = sha1Of(source);
    open(source);
    editValue("(0010,0010)", "Roe^Jane");
    editValue("(0008,1115)/1/(0020,000e)", "1.2.99");

    save();

    QCOMPARE(logLines(), QStringList{"Saved to: " + modPath("ct.dcm")});
    QCOMPARE(sha1Of(source), sourceSum);
    QStringList expected = datasetLines(source);
    QStringList written = datasetLines(modPath("ct.dcm"));
    QVERIFY(expected.size() > 10);
    QCOMPARE(written.size(), expected.size());
    int changed = 0;
    for (int i = 0; i < expected.size(); ++i) {
        if (written[i] == expected[i])
            continue;
        ++changed;
        QVERIFY2(written[i].contains("[Roe^Jane]") || written[i].contains("[1.2.99]"),
                 qPrintable(written[i]));
    }
    QCOMPARE(changed, 2);
    // the first item and the top level keep their series UIDs
    QVERIFY(written.join('\n').contains("[1.2.40.0]"));
    QCOMPARE(pydicomFacts(modPath("ct.dcm")).value(1), pydicomFacts(source).value(1));
}

void TestSave::keepsTransferSyntaxAndPixelData_data()
{
    QTest::addColumn<int>("xfer");
    QTest::newRow("explicit little endian") << int(EXS_LittleEndianExplicit);
    QTest::newRow("implicit little endian") << int(EXS_LittleEndianImplicit);
    QTest::newRow("explicit big endian") << int(EXS_BigEndianExplicit);
    QTest::newRow("deflated") << int(EXS_DeflatedLittleEndianExplicit);
    QTest::newRow("RLE") << int(EXS_RLELossless);
    QTest::newRow("JPEG baseline") << int(EXS_JPEGProcess1);
    QTest::newRow("JPEG lossless") << int(EXS_JPEGProcess14SV1);
}

void TestSave::keepsTransferSyntaxAndPixelData()
{
    QFETCH(int, xfer);
    const QString source = writeImageSource("ct.dcm", E_TransferSyntax(xfer));
    const QByteArray sourceSum = sha1Of(source);
    const QStringList before = pydicomFacts(source);
    QCOMPARE(before.size(), 4);
    open(source);
    editValue("(0010,0010)", "Roe^Jane");

    save();

    QCOMPARE(logLines(), QStringList{"Saved to: " + modPath("ct.dcm")});
    const QStringList after = pydicomFacts(modPath("ct.dcm"));
    QCOMPARE(after.value(0), before.value(0));                         // transfer syntax
    QCOMPARE(after.value(1), before.value(1));                         // pixel data bytes
    QCOMPARE(after.value(2), QString(QByteArray("Roe^Jane").toHex())); // the edit
    QCOMPARE(sha1Of(source), sourceSum);
}

// The copy is written as a DICOM file with meta information that the library brings up to date; what else
// the source's meta information holds stays.
void TestSave::keepsOtherMetaAttributes()
{
    // Source Application Entity Title goes at the end of the meta information the library wrote, which
    // grows by its 18 bytes: the group length after the 128-byte preamble, "DICM" and the length's header.
    const QString source = writeImageSource("ct.dcm");
    QByteArray bytes = fixtures::readAll(source);
    const int lengthAt = 128 + 4 + 8;
    quint32 groupLength = qFromLittleEndian<quint32>(bytes.constData() + lengthAt);
    bytes.insert(lengthAt + 4 + int(groupLength), QByteArray("\x02\x00\x16\x00"
                                                             "AE\x0a\x00"
                                                             "SOURCE_AE ",
                                                             18));
    groupLength += 18;
    char length[4];
    qToLittleEndian<quint32>(groupLength, length);
    bytes.replace(lengthAt, 4, length, 4);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(fixtures::dcmdump(source).contains("(0002,0016) AE [SOURCE_AE]"));
    open(source);

    save();

    const QString dump = fixtures::dcmdump(modPath("ct.dcm"));
    QVERIFY(dump.contains("(0002,0016) AE [SOURCE_AE]"));
    QVERIFY(dump.contains("(0002,0010) UI =LittleEndianExplicit"));
}

// Showing a compressed image must leave the loaded pixel data as read, or the copy cannot be written in
// the file's own transfer syntax.
void TestSave::savesJpegAfterDisplay_data()
{
    QTest::addColumn<int>("xfer");
    QTest::newRow("JPEG baseline") << int(EXS_JPEGProcess1);
    QTest::newRow("JPEG lossless") << int(EXS_JPEGProcess14SV1);
}

void TestSave::savesJpegAfterDisplay()
{
    QFETCH(int, xfer);
    const QString source = writeImageSource("ct.dcm", E_TransferSyntax(xfer));
    const QStringList before = pydicomFacts(source);
    open(source);
    QVERIFY(m_window->dicomImage());
    QCOMPARE(m_window->dicomImage()->getStatus(), EIS_Normal);

    save();
    save();

    QCOMPARE(logLines(),
             (QStringList{"Saved to: " + modPath("ct.dcm"), "Saved to: " + modPath("ct.dcm.new")}));
    for (const QString &copy : {modPath("ct.dcm"), modPath("ct.dcm.new")}) {
        const QStringList after = pydicomFacts(copy);
        QCOMPARE(after.value(0), before.value(0));
        QCOMPARE(after.value(1), before.value(1));
    }
}

void TestSave::storesValues_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("dumped"); // a part of the copy's dump line

    QTest::newRow("non-ASCII name as UTF-8")
        << "(0010,0010)" << QString::fromUtf8("M\xc3\xbcller^J\xc3\xb6rg")
        << QString::fromUtf8("PN [M\xc3\xbcller^J\xc3\xb6rg]");
    QTest::newRow("typed backslash gives two values") << "(0028,0030)"
                                                      << "1\\3"
                                                      << "DS [1\\3]";
    QTest::newRow("slash between values gives two") << "(0028,0030)"
                                                    << "1/3"
                                                    << "DS [1\\3]";
    QTest::newRow("slash in a description stays") << "(0008,1030)"
                                                  << "CT/MR"
                                                  << "LO [CT/MR]";
    QTest::newRow("slash between typed values of several") << "(0018,1020)"
                                                           << "V1/V3"
                                                           << "LO [V1\\V3]";
    QTest::newRow("every slash separates in several values") << "(0008,1080)"
                                                             << "Flu/Cold/Cough"
                                                             << "LO [Flu\\Cold\\Cough]";
    QTest::newRow("cleared value kept, empty") << "(0008,1030)"
                                               << ""
                                               << "LO (no value available)";
}

void TestSave::storesValues()
{
    QFETCH(QString, row);
    QFETCH(QString, typed);
    QFETCH(QString, dumped);
    open(writeImageSource("ct.dcm"));
    editValue(row, typed);

    save();

    const QString dump = fixtures::dcmdump(modPath("ct.dcm"));
    QVERIFY2(dump.contains(row + " " + dumped), qPrintable(dump));
    const bool ascii = typed.contains(QRegularExpression("^[ -~]*$"));
    const QStringList facts = pydicomFacts(modPath("ct.dcm"));
    QCOMPARE(facts.value(3), QString(ascii ? "-" : "ISO_IR 192"));
    if (row == "(0010,0010)")
        QCOMPARE(facts.value(2), QString(typed.toUtf8().toHex()));
}

// The tree shows "Flu/Cold\Fever" as "Flu/Cold/Fever": typed back after another edit, that text stands for
// the two values it shows, not for three.
void TestSave::textTypedBackKeepsTheValues()
{
    open(writeImageSource("ct.dcm"));
    editValue("(0008,1080)", "Measles");
    editValue("(0008,1080)", "Flu/Cold/Fever");

    save();

    const QString dump = fixtures::dcmdump(modPath("ct.dcm"));
    QVERIFY2(
        QRegularExpression("\\(0008,1080\\) LO \\[Flu/Cold\\\\Fever\\] +# +14, 2 ").match(dump).hasMatch(),
        qPrintable(dump));
}

void TestSave::nextSaveNeverReplaces()
{
    open(writeImageSource("ct.dcm"));
    editValue("(0010,0010)", "First");
    save();
    editValue("(0010,0010)", "Second");
    save();
    editValue("(0010,0010)", "Third");
    save();

    QCOMPARE(modFiles(), (QStringList{"ct.dcm", "ct.dcm.new", "ct.dcm.new2"}));
    QVERIFY(fixtures::dcmdump(modPath("ct.dcm")).contains("[First]"));
    QVERIFY(fixtures::dcmdump(modPath("ct.dcm.new")).contains("[Second]"));
    QVERIFY(fixtures::dcmdump(modPath("ct.dcm.new2")).contains("[Third]"));
}

void TestSave::dicomDirIsNotSaved_data()
{
    QTest::addColumn<QString>("sample"); // empty: made here with the library
    QTest::newRow("made with the library") << QString();
    QTest::newRow("pydicom's sample")
        << "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/DICOMDIR";
}

// A DICOMDIR finds its records by byte offsets, which a copy would not keep: "Save" refuses it, unedited
// or edited, and says why.
void TestSave::dicomDirIsNotSaved()
{
    QFETCH(QString, sample);
    const QString dicomDir = m_dir->filePath("src/DICOMDIR");
    if (sample.isEmpty()) {
        QVERIFY(QDir(m_dir->filePath("src")).mkdir("IMAGES"));
        auto dataset = fixtures::basicDataset();
        fixtures::addMonochromeImage(*dataset, 16, 16);
        QCOMPARE(fixtures::writeFile(m_dir->filePath("src/IMAGES/IM1"), *dataset), QString("Normal"));
        DicomDirInterface directory;
        directory.enableInventMode(OFTrue);
        QVERIFY(directory
                    .createNewDicomDir(DicomDirInterface::AP_GeneralPurpose,
                                       QFile::encodeName(dicomDir).constData(), "KESTRIN")
                    .good());
        QVERIFY(directory.addDicomFile("IMAGES/IM1", QFile::encodeName(m_dir->filePath("src")).constData())
                    .good());
        QVERIFY(directory.writeDicomDir().good());
    } else if (!QFile::copy(sample, dicomDir)) {
        QSKIP("python3-pydicom's DICOMDIR sample is not installed");
    }
    const QByteArray sourceSum = sha1Of(dicomDir);
    open(dicomDir);
    save();
    editValue("(0004,1130)", "EDITED");
    save();

    const QString line =
        "Not saved: " + dicomDir +
        ": it is a DICOMDIR, whose records are found by byte offsets that a copy does not keep";
    QCOMPARE(logLines(), (QStringList{line, line}));
    QCOMPARE(modFiles(), QStringList());
    QCOMPARE(sha1Of(dicomDir), sourceSum);
}

void TestSave::failedReadIsNotSaved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("goOn");
    for (const char *kind : {"truncated", "preamble without marker"}) {
        QTest::newRow(qPrintable(QString("%1, Yes").arg(kind))) << QString(kind) << true;
        QTest::newRow(qPrintable(QString("%1, No").arg(kind))) << QString(kind) << false;
    }
}

// A file that did not read cleanly is never copied, whatever the answer to the read-error question: the
// copy would hold only what was read before the failure, or bytes read as a dataset where there is none.
void TestSave::failedReadIsNotSaved()
{
    QFETCH(QString, kind);
    QFETCH(bool, goOn);
    const QString source = writeImageSource("ct.dcm");
    QByteArray bytes = fixtures::readAll(source);
    if (kind == "truncated")
        bytes.truncate(bytes.indexOf("Head") +
                       2); // in the middle of Study Description, long before the image
    else
        bytes.replace(128, 4, "XXXX"); // the preamble stays, the "DICM" after it goes
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    const QString reason = loadFileSafely(OFFilename(QFile::encodeName(source).constData())).readProblem;
    QVERIFY(!reason.isEmpty());

    testutil::answerNextModal([goOn](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box)
            box->button(goOn ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    QVERIFY(windowactions::openByClick(m_window, source));
    QVERIFY(!QApplication::activeModalWidget());
    if (goOn && kind == "truncated")
        editValue("(0008,0060)", "MR"); // read before the damage

    save();

    // The line of the open, in the same words, then the refusal.
    QCOMPARE(logLines(),
             QStringList({(goOn ? "Opened in part: " : "Not opened: ") + source + ": " + reason,
                          "Not saved: " + source + ": it did not read cleanly (" + reason + ")"}));
    QCOMPARE(modFiles(), QStringList());
    QCOMPARE(sha1Of(source), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

void TestSave::changedSourceIsNotCopied_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("replaced by a file of the same size") << "replaced";
}

// The pixel data (over 4096 bytes) is still in the source when Save runs; from a changed source the
// library would write other or empty pixel data and report success.
void TestSave::changedSourceIsNotCopied()
{
    QFETCH(QString, change);
    const QString source = writeImageSource("ct.dcm");
    open(source);
    editValue("(0010,0010)", "Roe^Jane");

    if (change == "deleted") {
        QVERIFY(QFile::remove(source));
    } else if (change == "truncated") {
        QVERIFY(QFile::resize(source, QFileInfo(source).size() / 2));
    } else {
        QByteArray bytes = fixtures::readAll(source);
        bytes.replace("Doe^John", "Doe^Jack");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }

    save();

    QCOMPARE(modFiles(), QStringList());
    QCOMPARE(logLines().size(), 1);
    QVERIFY2(logLines().first().startsWith("Not saved: " + source), qPrintable(logLines().first()));
    QVERIFY(logLines().first().contains("open it again"));
}

void TestSave::unreadableValuesAreNotCopied_data()
{
    QTest::addColumn<bool>("truncate");
    QTest::newRow("deleted") << false;
    QTest::newRow("truncated") << true;
}

// The last guard under the stamp: the stamp given here is taken after the change, as when a file changes
// between its read and the check; reading every value then fails, and nothing is written.
void TestSave::unreadableValuesAreNotCopied()
{
    QFETCH(bool, truncate);
    const QString source = writeImageSource("ct.dcm");
    DcmFileFormat fileFormat;
    QVERIFY(fileFormat.loadFile(OFFilename(QFile::encodeName(source).constData(), OFFalse)).good());
    if (truncate)
        QVERIFY(QFile::resize(source, QFileInfo(source).size() - 1000));
    else
        QVERIFY(QFile::remove(source));

    const CopyResult result = writeEditedCopy(fileFormat, source, SourceStamp::of(source),
                                              {{"(0010,0010)", "Roe^Jane"}}, OutputChoice());

    QVERIFY(!result.written);
    QCOMPARE(result.logLines.size(), 1);
    QVERIFY2(result.logLines.first().contains("can no longer be read"), qPrintable(result.logLines.first()));
    QCOMPARE(modFiles(), QStringList());
}

// All or nothing: one refused value keeps the whole copy from being written, and the marks stay so that
// the user can correct the value and save again.
void TestSave::refusedValueLeavesNoCopyAndKeepsMarks()
{
    const QString source = writeImageSource("ct.dcm");
    const QByteArray sourceSum = sha1Of(source);
    open(source);
    editValue("(0028,0010)", "70000");
    editValue("(0010,0010)", "<Roe> & Jane");

    save();

    // The number beyond US is refused as it is typed, and again by "Save".
    QStringList lines = logLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("Refused: (0028,0010): \"70000\" is no US value"), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("Not set: (0028,0010) = \"70000\": "), qPrintable(lines[1]));
    QVERIFY(lines[1].contains("no US value"));
    QCOMPARE(lines[2], "Not saved: " + source + ": a value could not be set");
    QCOMPARE(modFiles(), QStringList());
    QCOMPARE(sha1Of(source), sourceSum);
    QStandardItemModel *model = attributerows::model(m_window);
    QVERIFY(isEdited(attributerows::rowAt(model, "(0028,0010)").value(ValueColumn)->index()));
    QVERIFY(isEdited(attributerows::rowAt(model, "(0010,0010)").value(ValueColumn)->index()));

    editValue("(0028,0010)", "80");
    save();

    lines = logLines();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[3], "Saved to: " + modPath("ct.dcm"));
    const QString dump = fixtures::dcmdump(modPath("ct.dcm"));
    QVERIFY(dump.contains("(0028,0010) US 80"));
    QVERIFY(dump.contains("(0010,0010) PN [<Roe> & Jane]"));
}

void TestSave::sequenceAndItemRowsHaveNoValue()
{
    open(writeImageSource("ct.dcm"));
    // Neither holds a value of its own: no editor opens on their Value cells.
    for (const QString path : {"(0008,1115)", "(0008,1115)/1", "(0008,1115)/1/(0008,1140)/0"}) {
        const QModelIndex value = attributerows::rowAt(attributerows::model(m_window), path)[5]->index();
        QVERIFY2(!(value.flags() & Qt::ItemIsEditable), qPrintable(path));
        QTreeView *view = attributerows::tree(m_window);
        view->setCurrentIndex(value);
        static_cast<QAbstractItemView *>(view)->edit(value);
        QVERIFY2(!view->viewport()->findChild<QLineEdit *>(), qPrintable(path));
    }
    editValue("(0008,1115)/1/(0008,1140)/0/(0008,1155)", "1.2.77");

    save();

    QCOMPARE(logLines(), QStringList{"Saved to: " + modPath("ct.dcm")});
    QVERIFY(fixtures::dcmdump(modPath("ct.dcm")).contains("(0008,1155) UI [1.2.77]"));
}

void TestSave::nothingWrittenWithoutPlaceToWrite_data()
{
    QTest::addColumn<QString>("outputDirectory");
    QTest::addColumn<bool>("fileInPlace");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing" << false << "does not exist";
    QTest::newRow("a file in its place") << "plain" << true << "is not a folder";
    QTest::newRow("empty field") << "" << false << "no output directory";
}

void TestSave::nothingWrittenWithoutPlaceToWrite()
{
    QFETCH(QString, outputDirectory);
    QFETCH(bool, fileInPlace);
    QFETCH(QString, reason);
    if (fileInPlace) {
        QFile file(m_dir->filePath(outputDirectory));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString source = writeImageSource("ct.dcm");
    const QByteArray sourceSum = sha1Of(source);
    open(source);
    widget<QRadioButton>("radioSaveToSubDir")->setChecked(true);
    widget<QLineEdit>("editSaveDir")
        ->setText(outputDirectory.isEmpty() ? "" : m_dir->filePath(outputDirectory));
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    save();

    QCOMPARE(logLines().size(), 1);
    QVERIFY2(logLines().first().startsWith("Not saved: " + source + ": "), qPrintable(logLines().first()));
    QVERIFY2(logLines().first().contains(reason), qPrintable(logLines().first()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(modFiles(), QStringList());
    QCOMPARE(sha1Of(source), sourceSum);
}

void TestSave::noFileLoaded()
{
    QDir::setCurrent(m_dir->path());
    save();

    QCOMPARE(logLines(), QStringList{"Not saved: no file is open"});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"src"});
}

// Paths go into the rich-text log escaped: a name with markup characters reads as it is.
void TestSave::logEscapesPaths()
{
    const QString source = writeImageSource("a<b>&c.dcm");
    open(source);

    save();

    QCOMPARE(logLines(), QStringList{"Saved to: " + modPath("a<b>&c.dcm")});
    QVERIFY(QFileInfo::exists(modPath("a<b>&c.dcm")));
}

void TestSave::folderChooser_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void TestSave::folderChooser()
{
    QFETCH(bool, accept);
    QVERIFY(QDir(m_dir->path()).mkpath("chosen"));
    const QString chosen = m_dir->filePath("chosen");
    auto *edit = widget<QLineEdit>("editSaveDir");
    edit->setText("before");
    const bool subDirChecked = widget<QRadioButton>("radioSaveToSubDir")->isChecked();
    bool answered = false;
    testutil::answerNextModal([&](QWidget *modal) {
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        if (!chooser)
            return;
        answered =
            chooser->fileMode() == QFileDialog::Directory && chooser->testOption(QFileDialog::ShowDirsOnly);
        if (accept) {
            // With no name typed, a directory chooser reports the directory it shows.
            chooser->setDirectory(chosen);
            QMetaObject::invokeMethod(chooser, "accept");
        } else {
            chooser->reject();
        }
    });

    QTest::mouseClick(widget<QPushButton>("btnSaveDir"), Qt::LeftButton);

    QVERIFY(answered);
    QCOMPARE(edit->text(), accept ? chosen : QString("before"));
    QCOMPARE(widget<QRadioButton>("radioSaveToSubDir")->isChecked(), subDirChecked);
}

QTEST_MAIN(TestSave)
#include "tst_save.moc"
