// Qt
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest>

// Kestrin
#include "window/mainwindow.h"
#include "engine/batch/batchoutcomes.h"
#include "engine/batch/batchrun.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowtestcase.h"

// Registers FileOutcome as a Qt metatype so that outcomes can be test data columns and QFETCH
// values. The tests then check the batch list's outcome texts, per-file reporting after a stopped
// batch, the window after "Save All", and the file count label. The formatting helpers
// outcomeToolTip and batchCountText are checked directly. runBatch's per-file callback is checked
// without a window. The other tests drive a MainWindow opened fresh by init and closed by cleanup,
// over a temporary folder holding src, blocked and out.
Q_DECLARE_METATYPE(FileOutcome)

// What the batch list shows after "Save All": each entry's outcome as an icon and a tool tip with its log
// line, the number of files, and the context action that takes the written entries off the list.
class TestFileOutcomes : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outcomeTexts_data();
    void outcomeTexts();
    void everyFileReportedOnceAfterStop();
    void entriesShowOutcomesAfterSaveAll();
    void countFollowsTheList();

private:
    QString source(const QString &relative);
    QStandardItemModel *batchModel() const;
    QString countText() const;
};

// The blocked folder is where entriesShowOutcomesAfterSaveAll puts a file named "mod", so its
// source's copy cannot be written.
void TestFileOutcomes::init()
{
    QVERIFY(makeFolder({"src", "blocked", "out"}));
    QVERIFY(openWindow());
}

void TestFileOutcomes::cleanup()
{
    tearDown();
}

// Writes a 16×16 monochrome image at the path. A failed write only warns and still returns the
// path, so the test goes on and fails at its own comparisons.
QString TestFileOutcomes::source(const QString &relative)
{
    const QString path = m_dir->filePath(relative);
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 16, 16);
    const QString status = fixtures::writeFile(path, *dataset);
    if (status != "Normal")
        qWarning() << "fixture not written:" << status;
    return path;
}

QStandardItemModel *TestFileOutcomes::batchModel() const
{
    // Relies on the list being named listAddedFiles and backed by a QStandardItemModel; otherwise
    // qobject_cast gives null.
    return qobject_cast<QStandardItemModel *>(m_window->findChild<QListView *>("listAddedFiles")->model());
}

QString TestFileOutcomes::countText() const
{
    return m_window->findChild<QLabel *>("labelBatchCount")->text();
}

void TestFileOutcomes::outcomeTexts_data()
{
    QTest::addColumn<FileOutcome>("outcome");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("written") << FileOutcome::Written << "<b>Written</b><br>line one<br>line two";
    QTest::newRow("not saved") << FileOutcome::NotSaved << "<b>Not saved</b><br>line one<br>line two";
    QTest::newRow("not read") << FileOutcome::NotRead << "<b>Not read</b><br>line one<br>line two";
    QTest::newRow("left undone") << FileOutcome::LeftUndone
                                 << "<b>Left undone</b><br>Save All was cancelled before this file";
}

void TestFileOutcomes::outcomeTexts()
{
    QFETCH(FileOutcome, outcome);
    QFETCH(QString, toolTip);
    // A LeftUndone file was never processed, so it has no log lines. Its tip is the bold title
    // plus a fixed sentence. Every other outcome joins its lines with <br> after the title.
    const QStringList lines =
        outcome == FileOutcome::LeftUndone ? QStringList() : QStringList{"line one", "line two"};
    QCOMPARE(outcomeToolTip(outcome, lines), toolTip);
    // The count text does not depend on the outcome row. It is "No files" at zero, singular at
    // one, and plural from two, e.g. 48.
    QCOMPARE(batchCountText(0), QString("No files"));
    QCOMPARE(batchCountText(1), QString("1 file"));
    QCOMPARE(batchCountText(48), QString("48 files"));
}

void TestFileOutcomes::everyFileReportedOnceAfterStop()
{
    const QStringList paths{source("src/a.dcm"), m_dir->filePath("src/missing.dcm"), source("src/b.dcm"),
                            source("src/c.dcm")};
    QList<FileOutcome> outcomes;
    QList<int> indexes;
    // With one worker and a progress callback that accepts only indexes 0 and 1, file 0 is written
    // and the missing file 1 is not read. File 2 is offered and refused. File 3 is never offered,
    // yet it is still handed to the result callback as LeftUndone. Every index comes back once, in
    // list order.
    const BatchSummary summary = runBatch(
        paths, {{"(0010,0010)", "Roe^Jane"}}, OutputChoice{}, 1,
        [](int index, const QString &) { return index < 2; },
        [&](int index, const FileResult &file) {
            indexes << index;
            outcomes << file.outcome;
        });
    QCOMPARE(indexes, QList<int>({0, 1, 2, 3}));
    QCOMPARE(outcomes, QList<FileOutcome>({FileOutcome::Written, FileOutcome::NotRead,
                                           FileOutcome::LeftUndone, FileOutcome::LeftUndone}));
    QCOMPARE(summary.leftUndone, 2);
}

void TestFileOutcomes::entriesShowOutcomesAfterSaveAll()
{
    // "mod" already a file beside the blocked source: its copy cannot be written.
    QFile blocker(m_dir->filePath("blocked/mod"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile garbage(m_dir->filePath("src/garbage.dcm"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a DICOM file at all");
    garbage.close();
    const QStringList paths{source("src/a.dcm"), garbage.fileName(), source("blocked/b.dcm"),
                            source("src/c.dcm")};
    m_window->addToBatchList(paths);
    QStandardItemModel *model = batchModel();
    auto *tags = qobject_cast<QStandardItemModel *>(
        m_window->findChild<QAbstractItemView *>("tableModifyTags")->model());
    tags->appendRow({new QStandardItem("(0010,0010)"), new QStandardItem("Roe^Jane")});

    // The spy is attached before the click, so every dataChanged that Save All emits on the batch
    // model is counted.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnApplyAll"), Qt::LeftButton);

    // The list heard of every entry's mark, so it shows them.
    QSet<int> toldRows;
    // Each dataChanged carries a top-left and a bottom-right index. Every row in that range is
    // collected, so one signal over rows 0–3 passes as well as four single-row signals.
    for (const QList<QVariant> &arguments : changed)
        for (int row = arguments.at(0).toModelIndex().row(); row <= arguments.at(1).toModelIndex().row(); ++row)
            toldRows << row;
    QCOMPARE(toldRows, QSet<int>({0, 1, 2, 3}));
    const QList<FileOutcome> expected{FileOutcome::Written, FileOutcome::NotRead, FileOutcome::NotSaved,
                                      FileOutcome::Written};
    // An empty entry means the NotSaved row's log text is not checked; it is checked only for its
    // title and file name.
    const QStringList logged{"Saved to: ", "Not read: ", "", "Saved to: "};
    QList<QImage> icons;
    for (int row = 0; row < paths.size(); ++row) {
        const QStandardItem *entry = model->item(row);
        QCOMPARE(entry->data(BatchOutcomeRole).toInt(), static_cast<int>(expected.at(row)));
        QVERIFY(!entry->icon().isNull());
        // Icons are compared as 16-pixel images. Rows 0 and 3, both Written, must render alike,
        // and the three different outcomes must render differently.
        icons << entry->icon().pixmap(16).toImage();
        const QString tip = entry->toolTip();
        QVERIFY2(tip.startsWith("<b>" + outcomeTitle(expected.at(row)) + "</b><br>"), qPrintable(tip));
        QVERIFY2(tip.contains(QFileInfo(paths.at(row)).fileName()), qPrintable(tip));
        if (!logged.at(row).isEmpty())
            QVERIFY2(QTextDocumentFragment::fromHtml(tip).toPlainText().contains(logged.at(row)),
                     qPrintable(tip));
    }
    QCOMPARE(icons.at(0), icons.at(3));
    QVERIFY(icons.at(0) != icons.at(1) && icons.at(1) != icons.at(2) && icons.at(0) != icons.at(2));
    QCOMPARE(countText(), QString("4 files"));
    QVERIFY(testutil::photograph(*m_window, "batch-outcomes.png"));

    // A right-click on the viewport is expected to offer exactly this one action. Choosing it
    // removes rows 0 and 3, the Written entries. The not read and not saved entries stay in their
    // order, and the label drops from 4 to 2 files.
    QCOMPARE(
        testutil::chooseFromContextMenu(m_window->findChild<QListView *>("listAddedFiles")->viewport(), 0),
        QStringList({"Remove Written Files"}));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->item(0)->text(), paths.at(1));
    QCOMPARE(model->item(1)->text(), paths.at(2));
    QCOMPARE(countText(), QString("2 files"));
}

void TestFileOutcomes::countFollowsTheList()
{
    QCOMPARE(countText(), QString("No files"));
    m_window->addToBatchList({source("src/a.dcm")});
    QCOMPARE(countText(), QString("1 file"));
    m_window->addToBatchList({source("src/b.dcm"), source("src/c.dcm")});
    QCOMPARE(countText(), QString("3 files"));
    auto *list = m_window->findChild<QListView *>("listAddedFiles");
    // Row 1 is made current so that Remove takes out one entry, 3 → 2 files; Remove All then
    // brings the label back to "No files".
    list->setCurrentIndex(batchModel()->index(1, 0));
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnRemove"), Qt::LeftButton);
    QCOMPARE(countText(), QString("2 files"));
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnRemoveAll"), Qt::LeftButton);
    QCOMPARE(countText(), QString("No files"));
}

QTEST_MAIN(TestFileOutcomes)
#include "tst_batchoutcomes.moc"
