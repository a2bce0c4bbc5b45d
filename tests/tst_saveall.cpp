// Qt
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <unistd.h>

// Kestrin
#include "window/mainwindow.h"
#include "tests/attributerows.h"
#include "engine/batch/batchoutcomes.h"
#include "engine/batch/batchrun.h"
#include "engine/batch/statuslog.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowtestcase.h"

// "Save All" in the window: the batch list and the tag table go in, copies and log lines come out, and a
// long batch shows a modal progress dialog whose Cancel stops it.
class TestSaveAll : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appliesTableToListedFiles_data();
    void appliesTableToListedFiles();
    void unreadableFileEndsWithSummary();
    void emptyListWritesNothing();
    void cancelStopsLongBatch();
    void copiedValuesKeepTheirMultiplicity();
    void batchLogMatchesAppend_data();
    void batchLogMatchesAppend();
    void deidentifies_data();
    void deidentifies();

private:
    QString source(const QString &name);
    void listFiles(const QStringList &paths);
    void addTableRow(const QString &tag, const QString &value);
    void clickInWindow(const char *button);
    QStringList logLines() const;
    QStandardItemModel *model(const char *view) const;
};

void TestSaveAll::init()
{
    QVERIFY(makeFolder({"src", "out"}));
    QVERIFY(openWindow());
}

void TestSaveAll::cleanup()
{
    tearDown();
}

QString TestSaveAll::source(const QString &name)
{
    const QString path = m_dir->filePath("src/" + name);
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 32, 32);
    const QString status = fixtures::writeFile(path, *dataset);
    if (status != "Normal")
        qWarning() << "fixture not written:" << status;
    return path;
}

QStandardItemModel *TestSaveAll::model(const char *view) const
{
    return qobject_cast<QStandardItemModel *>(m_window->findChild<QAbstractItemView *>(view)->model());
}

void TestSaveAll::listFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        model("listAddedFiles")->appendRow(new QStandardItem(path));
}

void TestSaveAll::addTableRow(const QString &tag, const QString &value)
{
    model("tableModifyTags")->appendRow({new QStandardItem(tag), new QStandardItem(value)});
}

// A click that goes through the window system, so a modal dialog blocks it as it blocks the user.
void TestSaveAll::clickInWindow(const char *button)
{
    auto *widget = m_window->findChild<QPushButton *>(button);
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(m_window, widget->rect().center()));
}

QStringList TestSaveAll::logLines() const
{
    const QString text = m_window->findChild<QTextEdit *>("textLog")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

void TestSaveAll::appliesTableToListedFiles_data()
{
    QTest::addColumn<bool>("toOutputDirectory");
    QTest::newRow("source's folder") << false;
    QTest::newRow("output directory") << true;
}

void TestSaveAll::appliesTableToListedFiles()
{
    QFETCH(bool, toOutputDirectory);
    m_window->findChild<QRadioButton *>(toOutputDirectory ? "radioSaveToSubDir" : "radioSaveToSameDir")
        ->setChecked(true);
    m_window->findChild<QLineEdit *>("editSaveDir")->setText(m_dir->filePath("out"));
    listFiles({source("a.dcm"), source("b.dcm"), source("c.dcm")});
    addTableRow("(0010,0010)", "Roe^Jane");
    addTableRow("(0010,0020)", "ID77");

    m_window->findChild<QPushButton *>("btnApplyAll")->click();

    const QString mod = m_dir->filePath(toOutputDirectory ? "out/mod/" : "src/mod/");
    QStringList expected;
    for (const QString &name : {"a.dcm", "b.dcm", "c.dcm"}) {
        expected << "Saved to: " + mod + name;
        const QString dump = fixtures::dcmdump(mod + name);
        QVERIFY(dump.contains("(0010,0010) PN [Roe^Jane]"));
        QVERIFY(dump.contains("(0010,0020) LO [ID77]"));
    }
    QCOMPARE(logLines(), expected);
    // The batch list and the table stay as they were.
    QCOMPARE(model("listAddedFiles")->rowCount(), 3);
    QCOMPARE(model("tableModifyTags")->rowCount(), 2);
}

void TestSaveAll::unreadableFileEndsWithSummary()
{
    const QString missing = m_dir->filePath("src/missing.dcm");
    listFiles({source("a.dcm"), missing, source("b.dcm")});
    addTableRow("(0010,0010)", "Roe^Jane");

    m_window->findChild<QPushButton *>("btnApplyAll")->click();

    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("Saved to: "));
    QVERIFY2(lines[1].contains(missing), qPrintable(lines[1]));
    QVERIFY(lines[2].startsWith("Saved to: "));
    QCOMPARE(lines[3], QString("Save All: 2 written, 0 not saved, 1 not read, 0 left undone"));
}

void TestSaveAll::emptyListWritesNothing()
{
    addTableRow("(0010,0010)", "Roe^Jane");
    m_window->findChild<QPushButton *>("btnApplyAll")->click();
    QVERIFY(logLines().isEmpty());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("src/mod")));
}

void TestSaveAll::cancelStopsLongBatch()
{
    // Enough files that the batch would take seconds: more names (hard links) of one small file.
    const int count = 5000;
    const QString first = source("0.dcm");
    QStringList paths{first};
    for (int i = 1; i < count; ++i) {
        paths << m_dir->filePath(QString("src/%1.dcm").arg(i));
        QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(paths.last()).constData()),
                 0);
    }
    listFiles(paths);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // A click through the window system reaches the window when nothing is modal.
    addTableRow("(0010,0020)", "dropped");
    clickInWindow("btnRemoveAllTags");
    QCOMPARE(model("tableModifyTags")->rowCount(), 0);
    addTableRow("(0010,0010)", "Roe^Jane");

    QString label;
    bool windowModal = false;
    testutil::answerNextModal([&](QWidget *modal) {
        auto *progress = qobject_cast<QProgressDialog *>(modal);
        QVERIFY(progress);
        label = progress->labelText();
        windowModal = progress->windowModality() != Qt::NonModal;
        // While it runs the rest of the window takes no input.
        clickInWindow("btnRemoveAll");
        progress->findChild<QPushButton *>()->click();
    });
    m_window->findChild<QPushButton *>("btnApplyAll")->click();

    QVERIFY2(QRegularExpression(QString("^File \\d+ of %1: \\d+\\.dcm$").arg(count)).match(label).hasMatch(),
             qPrintable("label: " + label));
    QVERIFY(windowModal);
    QCOMPARE(model("listAddedFiles")->rowCount(), count);

    const QStringList lines = logLines();
    const QStringList saved = lines.filter(QRegularExpression("^Saved to: "));
    const QRegularExpressionMatch cancelled =
        QRegularExpression(QString("^Save All cancelled: (\\d+) of %1 files left undone$").arg(count))
            .match(lines.value(lines.size() - 2));
    QVERIFY2(cancelled.hasMatch(), qPrintable(lines.mid(lines.size() - 3).join('\n')));
    const int undone = cancelled.captured(1).toInt();
    QVERIFY(undone > 0);
    QCOMPARE(saved.size() + undone, count);
    QCOMPARE(lines.size(), saved.size() + 2);
    QCOMPARE(lines.last(), QString("Save All: %1 written, 0 not saved, 0 not read, %2 left undone")
                               .arg(saved.size())
                               .arg(undone));
    // Exactly the copies that were reported are on disk, nothing half-written beside them.
    QCOMPARE(QDir(m_dir->filePath("src/mod")).entryList(QDir::Files | QDir::Hidden).size(), saved.size());
    // Each entry of the list as its file came out: written with its copy and its "Saved to" (a file that
    // was being written when Cancel was clicked too), or left undone without a copy.
    const QSet<QString> savedLines(saved.begin(), saved.end());
    int writtenEntries = 0;
    for (int row = 0; row < count; ++row) {
        const QString copy = m_dir->filePath(QString("src/mod/%1.dcm").arg(row));
        const auto outcome = FileOutcome(model("listAddedFiles")->item(row)->data(BatchOutcomeRole).toInt());
        QVERIFY2(outcome == FileOutcome::Written || outcome == FileOutcome::LeftUndone, qPrintable(copy));
        QCOMPARE(QFileInfo::exists(copy), outcome == FileOutcome::Written);
        QCOMPARE(savedLines.contains("Saved to: " + copy), outcome == FileOutcome::Written);
        writtenEntries += outcome == FileOutcome::Written ? 1 : 0;
    }
    QCOMPARE(writtenEntries, saved.size());
}

// Software Versions "V1\V2", shown "V1/V2", copied with ">>" and written by "Save All", keeps its two
// values, into its own file and into another; so does a value that holds a "/" itself.
void TestSaveAll::copiedValuesKeepTheirMultiplicity()
{
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_SoftwareVersions, "V1\\V2");
    dataset->putAndInsertString(DCM_AdmittingDiagnosesDescription, "Flu/Cold\\Fever");
    const QString own = m_dir->filePath("src/own.dcm");
    QCOMPARE(fixtures::writeFile(own, *dataset), QString("Normal"));
    m_window->parseFile(own);
    for (const QString &path : {"(0018,1020)", "(0008,1080)"})
        attributerows::tree(m_window)->selectionModel()->select(
            attributerows::rowAt(attributerows::model(m_window), path).first()->index(),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_window->findChild<QPushButton *>("btnAddTags")->click();
    listFiles({own, source("other.dcm")});

    m_window->findChild<QPushButton *>("btnApplyAll")->click();

    const QString ownDump = fixtures::dcmdump(m_dir->filePath("src/mod/own.dcm"));
    // Set to the values it had, the source's copy holds the bytes it held.
    QCOMPARE(ownDump.mid(ownDump.indexOf("# Dicom-Data-Set")),
             fixtures::dcmdump(own).mid(fixtures::dcmdump(own).indexOf("# Dicom-Data-Set")));
    for (const QString &name : {"own.dcm", "other.dcm"}) {
        const QString copy = m_dir->filePath("src/mod/" + name);
        const QString dump = fixtures::dcmdump(copy);
        // Each with its two values, as dcmdump counts them.
        QVERIFY2(QRegularExpression("\\(0018,1020\\) LO \\[V1\\\\V2\\] +# +6, 2 ").match(dump).hasMatch(),
                 qPrintable(dump));
        QVERIFY2(QRegularExpression("\\(0008,1080\\) LO \\[Flu/Cold\\\\Fever\\] +# +14, 2 ")
                     .match(dump)
                     .hasMatch(),
                 qPrintable(dump));
        QProcess pydicom;
        pydicom.start("/usr/bin/python3",
                      {"-c",
                       "import sys, pydicom\n"
                       "ds = pydicom.dcmread(sys.argv[1])\n"
                       "print(list(ds.SoftwareVersions), list(ds.AdmittingDiagnosesDescription))\n",
                       copy});
        QVERIFY(pydicom.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(pydicom.readAllStandardOutput()).trimmed(),
                 QString("['V1', 'V2'] ['Flu/Cold', 'Fever']"));
    }
}

void TestSaveAll::deidentifies_data()
{
    QTest::addColumn<bool>("toOutputDirectory");
    QTest::newRow("output directory") << true;
    QTest::newRow("source's folder: refused") << false;
}

// "De-identify" beside "Save All": the profile, then the table's rows, each copy below the output directory
// under its new UIDs; with the sources' own folders chosen nothing starts and the log says why.
void TestSaveAll::deidentifies()
{
    QFETCH(bool, toOutputDirectory);
    m_window->findChild<QRadioButton *>(toOutputDirectory ? "radioSaveToSubDir" : "radioSaveToSameDir")
        ->setChecked(true);
    m_window->findChild<QLineEdit *>("editSaveDir")->setText(m_dir->filePath("out"));
    listFiles({source("a.dcm"), source("b.dcm")});
    addTableRow("(0010,0010)", "SUBJ-001");
    m_window->findChild<QCheckBox *>("checkDeidentify")->setChecked(true);

    m_window->findChild<QPushButton *>("btnApplyAll")->click();

    QStringList copies;
    QDirIterator it(m_dir->filePath("out"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        copies << it.next();
    if (!toOutputDirectory) {
        QVERIFY(copies.isEmpty());
        QVERIFY2(logLines().join('\n').contains("Not started: De-identify: de-identified copies need an output "
                                                 "directory"),
                 qPrintable(logLines().join('\n')));
        return;
    }
    QCOMPARE(copies.size(), 2);
    for (const QString &copy : qAsConst(copies)) {
        const QString dump = fixtures::dcmdump(copy);
        QVERIFY(dump.contains("(0010,0010) PN [SUBJ-001]"));
        QVERIFY(dump.contains("(0012,0062) CS [YES]"));
        QVERIFY(QFileInfo(copy).fileName().startsWith("2.25."));
    }
    QVERIFY2(logLines().first().contains("a new key for this run only"), qPrintable(logLines().join('\n')));
    QVERIFY(testutil::photograph(*m_window, "deidentify-choice.png"));
}

// The batch's log lines land in the log as QTextEdit::append puts them, one by one: the same document, the
// same cursor, and a line appended afterwards lands the same way too.
void TestSaveAll::batchLogMatchesAppend_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("into an empty log")
        << QString() << QStringList{"<b>Saved to: </b>/a/b.dcm", "<b>Saved to: </b>c"};
    QTest::newRow("after a line") << "<b>Not saved: </b>x" << QStringList{"<b>Saved to: </b>/a &amp; b"};
    QTest::newRow("plain and rich") << "first"
                                    << QStringList{"Save All: 1 written, 0 skipped, 0 with errors",
                                                   "<b>Not read, skipped: </b>y: z", "plain <tail>"};
}

void TestSaveAll::batchLogMatchesAppend()
{
    QFETCH(QString, before);
    QFETCH(QStringList, lines);
    QTextEdit appended;
    QTextEdit batched;
    for (QTextEdit *log : {&appended, &batched})
        if (!before.isEmpty())
            log->append(before);
    for (const QString &line : lines)
        appended.append(line);
    {
        StatusLogBatch batch(batched.document(), batched.textCursor());
        for (const QString &line : lines)
            batch.append(line);
        batched.setTextCursor(batch.logCursor());
    }
    QCOMPARE(batched.toHtml(), appended.toHtml());
    QCOMPARE(batched.textCursor().position(), appended.textCursor().position());
    QCOMPARE(batched.textCursor().charFormat(), appended.textCursor().charFormat());
    for (QTextEdit *log : {&appended, &batched})
        log->append("<b>Save All cancelled: </b>after");
    QCOMPARE(batched.toHtml(), appended.toHtml());
}

QTEST_MAIN(TestSaveAll)
#include "tst_saveall.moc"
