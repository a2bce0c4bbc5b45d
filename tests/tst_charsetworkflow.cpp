// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"

// Kestrin
#include "window/mainwindow.h"
#include "window/qkestrintreeview.h"
#include "tests/attributerows.h"
#include "tests/charsetsamples.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

// Text in a file's Specific Character Set through the window: the tree shows it decoded (and so the search,
// ">>" and the dump see the decoded text), "Save" and "Save All" store typed text in the set of the item it
// goes into or refuse it with a log line, and the values nobody edited keep their bytes. Independent
// readers check the copies: pydicom (python3-pydicom) and dcmdump.
class TestCharsetWorkflow : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void samplesShowDecodedText_data();
    void samplesShowDecodedText();
    void latin1SearchCopyAndDump();
    void saveStoresTextInTheItemsSet_data();
    void saveStoresTextInTheItemsSet();
    void characterOutsideTheSetIsRefused();
    void saveAllIntoFilesOfDifferentSets();
    void uneditedJapaneseValuesKeepTheirBytes_data();
    void uneditedJapaneseValuesKeepTheirBytes();
    void undeclaredBytesAreNotRelabelled();
    void newCharacterSetKeepsEveryValue_data();
    void newCharacterSetKeepsEveryValue();

private:
    QString writeSource(const QString &name, const QByteArray &terms, const QByteArray &patientName,
                        bool withItems = false);
    void open(const QString &path);
    void click(const char *button);
    QString modPath(const QString &name) const { return m_dir->filePath("src/mod/" + name); }
};

namespace {

// The Python that python3-pydicom is installed for, not whatever python3 comes first on the PATH.
const char Python[] = "/usr/bin/python3";

// Steps from a tree row path "(gggg,eeee)/n/(gggg,eeee)" to a pydicom dataset and tag; shared by the
// scripts below.
const char PythonPathSteps[] = "import sys, pydicom\n"
                               "sys.stdout.reconfigure(encoding='utf-8')\n"
                               "def tag_of(step):\n"
                               "    return int(step.strip('()').replace(',', ''), 16)\n"
                               "def text_of(tag):\n"
                               "    return '(%04x,%04x)' % (tag >> 16, tag & 0xffff)\n";

QString runPython(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(Python, QStringList{"-c", script} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return "python failed: " + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// What pydicom sees of one element: its bytes as stored (hexadecimal, trailing padding left out), its text
// decoded in the set pydicom finds for it, and the dataset's Specific Character Set as the file stores it
// ("-" for none).
QStringList pydicomElement(const QString &file, const QString &path)
{
    const QString script = QString::fromLatin1(PythonPathSteps) +
                           "ds = pydicom.dcmread(sys.argv[1])\n"
                           "steps = sys.argv[2].split('/')\n"
                           "item = ds\n"
                           "for i in range(0, len(steps) - 1, 2):\n"
                           "    item = item[tag_of(steps[i])].value[int(steps[i + 1])]\n"
                           "tag = tag_of(steps[-1])\n"
                           "print(item.get_item(tag).value.rstrip(b' ').hex())\n"
                           "print(str(item[tag].value))\n"
                           "terms = ds.get('SpecificCharacterSet', '-')\n"
                           "print(terms if isinstance(terms, str) else '\\\\'.join(terms))\n";
    return runPython(script, {file, path}).split('\n');
}

// Runs report, one line of Python, for every element of the dataset at any depth but sequences and group
// lengths, in tag order; it sees the element's row path as path, its bytes as stored (before pydicom
// decodes them) as raw and the decoded element as element. Returns what it prints.
QStringList pydicomWalk(const QString &file, const char *report)
{
    const QString script = QString::fromLatin1(PythonPathSteps) +
                           "def walk(ds, prefix):\n"
                           "    for tag in sorted(ds.keys()):\n"
                           "        if tag.element == 0:\n"
                           "            continue\n"
                           "        raw = ds.get_item(tag).value\n"
                           "        element = ds[tag]\n"
                           "        if element.VR == 'SQ':\n"
                           "            for i, item in enumerate(element.value):\n"
                           "                walk(item, prefix + text_of(tag) + '/%d/' % i)\n"
                           "        else:\n"
                           "            path = prefix + text_of(tag)\n"
                           "            " +
                           QString::fromLatin1(report) +
                           "\n"
                           "walk(pydicom.dcmread(sys.argv[1]), '')\n";
    return runPython(script, {file}).split('\n');
}

// Every element of the dataset at any depth (group lengths left out), as its row path and its bytes as
// stored, hexadecimal.
QStringList pydicomRawValues(const QString &file)
{
    return pydicomWalk(file, "print(path, raw.hex() if isinstance(raw, bytes) else repr(raw))");
}

// Every text value of PN, SH, LO, ST, LT, UT and UC at any depth as pydicom decodes it, with its row path.
QStringList pydicomTexts(const QString &file)
{
    return pydicomWalk(file, "if element.VR in ('PN', 'SH', 'LO', 'ST', 'LT', 'UT', 'UC'): "
                             "print(path, str(element.value))");
}

// The same values as dcmdump shows them converted to UTF-8 (the file meta information left out): tag, VR
// and value of each, indented by depth.
QStringList dcmdumpTexts(const QString &file)
{
    static const QRegularExpression textLine(
        "^( *\\((?!0002)[0-9a-f]{4},[0-9a-f]{4}\\) (?:PN|SH|LO|ST|LT|UT|UC) \\[.*\\])");
    QStringList texts;
    for (const QString &line : fixtures::dcmdump(file).split('\n')) {
        const QRegularExpressionMatch match = textLine.match(line);
        if (match.hasMatch())
            texts << match.captured(1);
    }
    return texts;
}

// A DCMTK path such as "(0032,1064)[0].(0010,0010)" as a tree row path, "(0032,1064)/0/(0010,0010)".
QString rowPathOf(QString dcmtkPath)
{
    return dcmtkPath.replace(QRegularExpression("\\[(\\d+)\\]\\."), "/\\1/");
}

} // namespace

void TestCharsetWorkflow::init()
{
    if (!QFile::exists(Python) || runPython("import pydicom", {}).startsWith("python failed"))
        QSKIP("python3-pydicom is not installed");
    // The file list shows the working folder at start-up: the sources are opened from there, and the dump
    // goes there.
    QVERIFY(makeFolder({"src"}, "src"));
    QVERIFY(openWindow());
}

void TestCharsetWorkflow::cleanup()
{
    tearDown();
}

// A file in src with the Specific Character Set terms (none when empty) and Patient's Name stored as the
// given bytes. withItems adds a Request Attributes Sequence of two items: the first declares Greek
// (ISO_IR 126) for itself, the second declares nothing; each has a Scheduled Performing Physician's Name.
QString TestCharsetWorkflow::writeSource(const QString &name, const QByteArray &terms,
                                         const QByteArray &patientName, bool withItems)
{
    auto dataset = fixtures::basicDataset();
    if (!terms.isEmpty())
        dataset->putAndInsertString(DCM_SpecificCharacterSet, terms.constData());
    dataset->putAndInsertString(DCM_PatientName, patientName.constData());
    if (withItems) {
        DcmItem *greek = attributerows::addItem(*dataset, DCM_RequestAttributesSequence);
        greek->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 126");
        greek->putAndInsertString(DCM_ScheduledPerformingPhysicianName, "\xc4\xe9");
        attributerows::addItem(*dataset, DCM_RequestAttributesSequence)
            ->putAndInsertString(DCM_ScheduledPerformingPhysicianName, "Roe^Jane");
    }
    const QString path = m_dir->filePath("src/" + name);
    const QString status = fixtures::writeFile(path, *dataset);
    if (status != "Normal")
        qWarning() << "fixture not written:" << status;
    return path;
}

void TestCharsetWorkflow::open(const QString &path)
{
    QVERIFY(windowactions::openByClick(m_window, path));
}

void TestCharsetWorkflow::click(const char *button)
{
    auto *widget = m_window->findChild<QPushButton *>(button);
    QVERIFY(widget);
    widget->click();
}

void TestCharsetWorkflow::samplesShowDecodedText_data()
{
    charsetsamples::addSampleRows();
}

// The names of the Latin-1, Greek, Cyrillic, Hebrew, Arabic, Japanese, Korean, UTF-8 and GB18030 samples,
// and those in items with a set of their own, as the tree shows them: pydicom's decoding, values joined
// by "/".
void TestCharsetWorkflow::samplesShowDecodedText()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString sample = charsetsamples::samplePath(file);
    if (sample.isEmpty())
        QSKIP("python3-pydicom's character-set samples are not installed");

    m_window->parseFile(sample);

    const QList<QStandardItem *> row = attributerows::rowAt(attributerows::model(m_window), rowPathOf(path));
    QVERIFY2(row.size() == 6, qPrintable(path));
    QCOMPARE(row[5]->text(), expected.replace('\\', '/'));
}

// The search finds a Latin-1 name by its letters, ">>" copies the decoded text, and the dump writes it as
// UTF-8.
void TestCharsetWorkflow::latin1SearchCopyAndDump()
{
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    dataset->putAndInsertString(DCM_PatientName, "M\xfcller^J\xfcrgen");
    dataset->putAndInsertString(DCM_InstitutionName, "Klinik S\xfc"
                                                     "d");
    const QString source = m_dir->filePath("src/latin1.dcm");
    QCOMPARE(fixtures::writeFile(source, *dataset), QString("Normal"));
    open(source);
    const QString name = QStringLiteral("M\u00fcller^J\u00fcrgen");
    const QString institution = QStringLiteral("Klinik S\u00fcd");

    // What a user's keyboard or input method types arrives as one edit of the field's text.
    emit m_window->findChild<QLineEdit *>("editSearch")->textEdited(QStringLiteral("\u00fcller"));
    auto *tree = attributerows::tree(m_window);
    QCOMPARE(tree->foundItems().size(), 1);
    QCOMPARE(tree->foundItems().first()->text(), name);
    QCOMPARE(m_window->findChild<QLabel *>("labelSearchCount")->text(), QString("1 found."));

    for (const QString &path : {"(0008,0080)", "(0010,0010)"})
        tree->selectionModel()->select(
            attributerows::rowAt(attributerows::model(m_window), path).first()->index(),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click("btnAddTags");
    const QAbstractItemModel *table = m_window->findChild<QTableView *>("tableModifyTags")->model();
    QStringList copied;
    for (int row = 0; row < table->rowCount(); ++row)
        copied << table->index(row, 1).data().toString();
    copied.sort();
    QCOMPARE(copied, (QStringList{institution, name}));

    testutil::answerNextModal([](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            dialog->setTextValue("latin1.txt");
            dialog->accept();
        }
    });
    click("btnDumpToFile");
    const QByteArray dump = fixtures::readAll(m_dir->filePath("src/latin1.txt"));
    QVERIFY(dump.contains(name.toUtf8()));
    QVERIFY(dump.contains(institution.toUtf8()));
    QVERIFY(!dump.contains("M\xfcller"));
}

void TestCharsetWorkflow::saveStoresTextInTheItemsSet_data()
{
    QTest::addColumn<QByteArray>("terms");
    QTest::addColumn<QByteArray>("patientName");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    // Debian's dcmdump converts no ISO 2022 set, and reads an item in the dataset's set whatever the item
    // declares.
    QTest::addColumn<bool>("dcmdumpReads");

    QTest::newRow("Latin-1") << QByteArray("ISO_IR 100") << QByteArray("M\xfcller^Hans") << "(0010,0010)"
                             << QStringLiteral("J\u00e9r\u00f4me^\u00d6zt\u00fcrk")
                             << QByteArray("J\xe9r\xf4me^\xd6zt\xfcrk") << true;
    QTest::newRow("UTF-8") << QByteArray("ISO_IR 192") << QByteArray("M\xc3\xbcller^Hans") << "(0010,0010)"
                           << QStringLiteral("J\u00e9r\u00f4me^\u738b")
                           << QByteArray("J\xc3\xa9r\xc3\xb4me^\xe7\x8e\x8b") << true;
    QTest::newRow("Japanese") << QByteArray("\\ISO 2022 IR 87") << QByteArray("Yamada^Tarou") << "(0010,0010)"
                              << QStringLiteral("\u5c71\u7530^\u592a\u90ce")
                              << QByteArray("\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B") << false;
    QTest::newRow("item with a set of its own")
        << QByteArray("ISO_IR 100") << QByteArray("M\xfcller^Hans") << "(0040,0275)/0/(0040,0006)"
        << QStringLiteral("\u0394\u03b9\u03bf\u03bd\u03c5\u03c3") << QByteArray("\xc4\xe9\xef\xed\xf5\xf3")
        << false;
    QTest::newRow("item in the dataset's set")
        << QByteArray("ISO_IR 100") << QByteArray("M\xfcller^Hans") << "(0040,0275)/1/(0040,0006)"
        << QStringLiteral("Gr\u00fcn") << QByteArray("Gr\xfcn") << true;
}

// A typed value is stored in the set that applies where it goes; the copy reads back as the typed text, and
// the file's Specific Character Set is kept.
void TestCharsetWorkflow::saveStoresTextInTheItemsSet()
{
    QFETCH(QByteArray, terms);
    QFETCH(QByteArray, patientName);
    QFETCH(QString, row);
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QFETCH(bool, dcmdumpReads);
    open(writeSource("edited.dcm", terms, patientName, row.contains('/')));
    attributerows::typeValue(m_window, row, typed);

    click("btnApply");

    QCOMPARE(windowactions::logLines(m_window), QStringList{"Saved to: " + modPath("edited.dcm")});
    const QStringList facts = pydicomElement(modPath("edited.dcm"), row);
    QCOMPARE(facts.value(0), QString(stored.toHex()));
    QCOMPARE(facts.value(1), typed);
    QCOMPARE(facts.value(2), QString::fromLatin1(terms));
    if (dcmdumpReads) {
        const QString dump = fixtures::dcmdump(modPath("edited.dcm"), {"+U8"});
        QVERIFY2(dump.contains(row.right(11) + " PN [" + typed + "]"), qPrintable(dump));
    }
}

// Chinese typed into a Latin-1 file is not stored, not even as "?": the log names the attribute, the reason
// and the file, and no copy is written.
void TestCharsetWorkflow::characterOutsideTheSetIsRefused()
{
    const QString source = writeSource("latin1.dcm", "ISO_IR 100", "M\xfcller^Hans");
    open(source);
    attributerows::typeValue(m_window, "(0010,0010)", QStringLiteral("Wang^\u738b"));
    // Refused as it is typed, framed red with the reason.
    const QString reason = QStringLiteral("the character set ISO_IR 100 cannot hold \"\u738b\"");
    const QModelIndex value =
        attributerows::rowAt(attributerows::model(m_window), "(0010,0010)").value(ValueColumn)->index();
    QVERIFY2(value.data(ValueProblemRole).toString().startsWith(reason),
             qPrintable(value.data(ValueProblemRole).toString()));

    click("btnApply");

    const QStringList log = windowactions::logLines(m_window);
    QCOMPARE(log.size(), 3);
    QVERIFY2(log[0].startsWith("Refused: (0010,0010): " + reason), qPrintable(log[0]));
    QCOMPARE(
        log.mid(1),
        (QStringList{QStringLiteral("Not set: (0010,0010) = \"Wang^\u738b\": %1 (in %2)").arg(reason, source),
                     "Not saved: " + source + ": a value could not be set"}));
    QVERIFY(!QFileInfo::exists(modPath("latin1.dcm")));
}

// One row of the tag table, copied with ">>" from a Latin-1 file, goes into every listed file in that
// file's own set; a file whose set cannot hold it gets no copy and is named in the log.
void TestCharsetWorkflow::saveAllIntoFilesOfDifferentSets()
{
    open(writeSource("from.dcm", "ISO_IR 100", "M\xfcller^J\xfcrgen"));
    attributerows::tree(m_window)->selectionModel()->select(
        attributerows::rowAt(attributerows::model(m_window), "(0010,0010)").first()->index(),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click("btnAddTags");
    const struct
    {
        const char *name;
        QByteArray terms;
        QByteArray stored; // the Patient's Name in the copy
        const char *termsInCopy;
    } files[] = {{"latin1.dcm", "ISO_IR 100", "M\xfcller^J\xfcrgen", "ISO_IR 100"},
                 {"utf8.dcm", "ISO_IR 192", "M\xc3\xbcller^J\xc3\xbcrgen", "ISO_IR 192"},
                 {"none.dcm", "", "M\xc3\xbcller^J\xc3\xbcrgen", "ISO_IR 192"},
                 {"greek.dcm", "ISO_IR 126", "", ""}};
    auto *list = qobject_cast<QStandardItemModel *>(
        m_window->findChild<QAbstractItemView *>("listAddedFiles")->model());
    for (const auto &file : files)
        list->appendRow(new QStandardItem(writeSource(file.name, file.terms, "Doe^John")));

    click("btnApplyAll");

    const QString name = QStringLiteral("M\u00fcller^J\u00fcrgen");
    const QStringList log = windowactions::logLines(m_window);
    QVERIFY2(
        log.contains(QStringLiteral("Not set: (0010,0010) = \"%1\": the character set ISO_IR 126 cannot hold "
                                    "\"\u00fc\" (in %2)")
                         .arg(name, m_dir->filePath("src/greek.dcm"))),
        qPrintable(log.join('\n')));
    QVERIFY(log.contains("Not saved: " + m_dir->filePath("src/greek.dcm") + ": a value could not be set"));
    QVERIFY(!QFileInfo::exists(modPath("greek.dcm")));
    for (const auto &file : files) {
        if (file.stored.isEmpty())
            continue;
        const QStringList facts = pydicomElement(modPath(file.name), "(0010,0010)");
        QCOMPARE(facts.value(0), QString(file.stored.toHex()));
        QCOMPARE(facts.value(2), QString(file.termsInCopy));
    }
}

void TestCharsetWorkflow::uneditedJapaneseValuesKeepTheirBytes_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("JIS X 0208 name typed") << "chrJapMulti"
                                           << "(0010,0010)" << QStringLiteral("\u5c71\u7530^\u592a\u90ce")
                                           << QByteArray("\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B");
    QTest::newRow("ASCII typed") << "chrH31"
                                 << "(0010,0020)"
                                 << "EDITED" << QByteArray("EDITED");
    QTest::newRow("katakana into an item of its own set")
        << "chrSQEncoding"
        << "(0032,1064)/0/(0010,0010)" << QStringLiteral("\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73")
        << QByteArray("\xd4\xcf\xc0\xde^\xc0\xdb\xb3");
}

// "Save" of a Japanese file with one edit: every other element of the copy holds the bytes of the source.
void TestCharsetWorkflow::uneditedJapaneseValuesKeepTheirBytes()
{
    QFETCH(QString, sample);
    QFETCH(QString, row);
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    const QString samplePath = charsetsamples::samplePath(sample);
    if (samplePath.isEmpty())
        QSKIP("python3-pydicom's character-set samples are not installed");
    const QString source = m_dir->filePath("src/" + sample + ".dcm");
    QVERIFY(QFile::copy(samplePath, source));
    open(source);
    attributerows::typeValue(m_window, row, typed);

    click("btnApply");

    QByteArray padded = stored; // to an even length
    if (padded.size() % 2)
        padded += ' ';
    const QString copy = modPath(sample + ".dcm");
    QCOMPARE(windowactions::logLines(m_window), QStringList{"Saved to: " + copy});
    const QStringList before = pydicomRawValues(source);
    const QStringList after = pydicomRawValues(copy);
    QVERIFY2(before.size() > 5, qPrintable(before.join('\n')));
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        if (before[i].startsWith(row + ' '))
            QCOMPARE(after[i], row + ' ' + padded.toHex());
        else
            QCOMPARE(after[i], before[i]);
    }
}

// A file that declares no set but holds Latin-1 bytes, as old systems write: text beyond ASCII typed into
// it would need ISO_IR 192 declared, and the Latin-1 value would then read as UTF-8. "Save" refuses it and
// writes nothing; an ASCII edit is saved, and the Latin-1 value reads in the copy as in the source.
void TestCharsetWorkflow::undeclaredBytesAreNotRelabelled()
{
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_InstitutionName, "Klinikum N\xfcrnberg");
    const QString source = m_dir->filePath("src/undeclared.dcm");
    QCOMPARE(fixtures::writeFile(source, *dataset), QString("Normal"));
    open(source);
    attributerows::typeValue(m_window, "(0010,0010)", QStringLiteral("M\u00fcller^J\u00f6rg"));

    click("btnApply");

    // Refused as it was typed, and again by "Save".
    QStringList log = windowactions::logLines(m_window);
    QCOMPARE(log.size(), 3);
    QVERIFY2(log[0].startsWith("Refused: (0010,0010): ") && log[0].contains("(0008,0080)"),
             qPrintable(log[0]));
    QVERIFY2(log[1].startsWith("Not set: (0010,0010) = ") && log[1].contains("(0008,0080)"),
             qPrintable(log[1]));
    QCOMPARE(log[2], "Not saved: " + source + ": a value could not be set");
    QVERIFY(!QFileInfo::exists(modPath("undeclared.dcm")));

    attributerows::typeValue(m_window, "(0010,0010)", "Mueller^Joerg");
    click("btnApply");

    QCOMPARE(windowactions::logLines(m_window).last(), "Saved to: " + modPath("undeclared.dcm"));
    QCOMPARE(pydicomElement(modPath("undeclared.dcm"), "(0008,0080)"), pydicomElement(source, "(0008,0080)"));
    QCOMPARE(dcmdumpTexts(modPath("undeclared.dcm")).filter("(0008,0080)"),
             dcmdumpTexts(source).filter("(0008,0080)"));
}

void TestCharsetWorkflow::newCharacterSetKeepsEveryValue_data()
{
    QTest::addColumn<QByteArray>("terms"); // empty for none
    QTest::addColumn<QByteArray>("institution");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("newSet");
    QTest::addColumn<bool>("saved");

    QTest::newRow("Latin-1 to UTF-8") << QByteArray("ISO_IR 100") << QByteArray("Klinikum N\xfcrnberg")
                                      << QByteArray("M\xfcller^J\xfcrgen") << "ISO_IR 192" << true;
    QTest::newRow("UTF-8 to Latin-1") << QByteArray("ISO_IR 192") << QByteArray("Klinikum N\xc3\xbcrnberg")
                                      << QByteArray("M\xc3\xbcller^J\xc3\xbcrgen") << "ISO_IR 100" << true;
    QTest::newRow("Latin-1 to Greek, ASCII only") << QByteArray("ISO_IR 100") << QByteArray("Klinikum")
                                                  << QByteArray("Doe^John") << "ISO_IR 126" << true;
    QTest::newRow("a character Latin-1 lacks") << QByteArray("ISO_IR 192") << QByteArray("\xe7\x8e\x8b")
                                               << QByteArray("Doe^John") << "ISO_IR 100" << false;
    QTest::newRow("undeclared bytes") << QByteArray() << QByteArray("Klinikum N\xfcrnberg")
                                      << QByteArray("Doe^John") << "ISO_IR 100" << false;
}

// A table row for (0008,0005) makes "Save All" convert the file's text into the new set: pydicom and
// dcmdump read every value that was not edited, at any depth, as in the source. Where a value cannot be
// converted, or the source's bytes declare no set to convert from, no copy is written.
void TestCharsetWorkflow::newCharacterSetKeepsEveryValue()
{
    QFETCH(QByteArray, terms);
    QFETCH(QByteArray, institution);
    QFETCH(QByteArray, name);
    QFETCH(QString, newSet);
    QFETCH(bool, saved);
    auto dataset = fixtures::basicDataset();
    if (!terms.isEmpty())
        dataset->putAndInsertString(DCM_SpecificCharacterSet, terms.constData());
    dataset->putAndInsertString(DCM_InstitutionName, institution.constData());
    dataset->putAndInsertString(DCM_PatientName, name.constData());
    attributerows::addItem(*dataset, DCM_RequestAttributesSequence)
        ->putAndInsertString(DCM_ScheduledPerformingPhysicianName, name.constData());
    const QString source = m_dir->filePath("src/source.dcm");
    QCOMPARE(fixtures::writeFile(source, *dataset), QString("Normal"));
    auto *table = qobject_cast<QStandardItemModel *>(
        m_window->findChild<QAbstractItemView *>("tableModifyTags")->model());
    table->appendRow({new QStandardItem("(0008,0005)"), new QStandardItem(newSet)});
    table->appendRow({new QStandardItem("(0010,0020)"), new QStandardItem("ID77")});
    qobject_cast<QStandardItemModel *>(m_window->findChild<QAbstractItemView *>("listAddedFiles")->model())
        ->appendRow(new QStandardItem(source));

    click("btnApplyAll");

    const QString copy = modPath("source.dcm");
    QCOMPARE(QFileInfo::exists(copy), saved);
    if (!saved) {
        QVERIFY(windowactions::logLines(m_window).contains("Not saved: " + source +
                                                           ": a value could not be set"));
        return;
    }
    QCOMPARE(pydicomElement(copy, "(0010,0020)").value(2), newSet);
    // Every value but the edited Patient ID.
    const auto unedited = [](const QStringList &texts) {
        return texts.filter(QRegularExpression("^(?!\\(0010,0020\\) )"));
    };
    QCOMPARE(unedited(pydicomTexts(source)).size(), 3);
    QCOMPARE(unedited(pydicomTexts(copy)), unedited(pydicomTexts(source)));
    QCOMPARE(unedited(dcmdumpTexts(source)).size(), 3);
    QCOMPARE(unedited(dcmdumpTexts(copy)), unedited(dcmdumpTexts(source)));
}

QTEST_MAIN(TestCharsetWorkflow)
#include "tst_charsetworkflow.moc"
