// The whole workflow as a user does it, through the form's widgets and real mouse and key events: a folder
// click, a file click, two edits (one nested), "Save", three files to the batch list, ">>" of two rows, a
// value changed in the table, "Save All", "Dump to text file", a drag over the image and a double-click on
// it. Every file written is checked with an independent reader (dcmdump). With KESTRIN_SCREENSHOTS set to a
// folder, the window is photographed at three moments (scripts/screenshots.sh runs it so under Xvfb).

// Qt
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"

// Kestrin
#include "window/mainwindow.h"
#include "window/qkestringraphicsview.h"
#include "tests/windowtestcase.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"

namespace {

// A study of three files, each with an image and a Referenced Series Sequence of one item.
void writeStudy(const QString &folder)
{
    const char *names[] = {"a.dcm", "b.dcm", "c.dcm"};
    for (int i = 0; i < 3; ++i) {
        auto dataset = fixtures::basicDataset();
        dataset->putAndInsertString(DCM_PatientName,
                                    QByteArray("Patient^").append(char('A' + i)).constData());
        DcmItem *item = nullptr;
        dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item, -2);
        item->putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.1");
        dataset->putAndInsertString(DCM_WindowCenter, "100");
        dataset->putAndInsertString(DCM_WindowWidth, "200");
        fixtures::addMonochromeImage(*dataset, 64, 64, 8);
        QCOMPARE(fixtures::writeFile(QDir(folder).filePath(names[i]), *dataset), QStringLiteral("Normal"));
    }
}

// The first row below parent (at any depth) whose Tag cell reads tag.
QModelIndex findRow(const QAbstractItemModel *model, const QString &tag, const QModelIndex &parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == tag)
            return index;
        const QModelIndex below = findRow(model, tag, index);
        if (below.isValid())
            return below;
    }
    return {};
}

// Clicks the cell as a user does, with the given keyboard modifiers.
void clickCell(QAbstractItemView *view, const QModelIndex &index, Qt::KeyboardModifiers modifiers = {})
{
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      QPoint(rect.left() + 4, rect.center().y()));
}

// Double-clicks the cell, types the text into the editor that opens and presses Enter.
void typeIntoCell(QAbstractItemView *view, const QModelIndex &index, const QString &text)
{
    view->scrollTo(index);
    const QPoint point = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = view->viewport()->findChild<QLineEdit *>()) != nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor through a queued call.
    QTRY_VERIFY(view->viewport()->findChild<QLineEdit *>() == nullptr);
}

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QString dump(const QString &path)
{
    return fixtures::dcmdump(path);
}

} // namespace

class TestWorkflow : public WindowTestCase
{
    Q_OBJECT

private slots:
    void cleanup();
    void wholeWorkflow();

private:
    void photograph(MainWindow &window, const QString &name);
};

void TestWorkflow::photograph(MainWindow &window, const QString &name)
{
    QVERIFY(testutil::photograph(window, name));
}

void TestWorkflow::cleanup()
{
    tearDown();
}

void TestWorkflow::wholeWorkflow()
{
    QVERIFY(makeFolder({"study"}, "."));
    const QString study = QDir(m_dir->path()).canonicalPath() + "/study";
    writeStudy(study);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(openWindow(false));
    MainWindow &window = *m_window;
    window.resize(1280, 860);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // A folder click shows the study's files and points the output field at it.
    QVERIFY(windowactions::clickFolder(&window, study));
    QCOMPARE(window.findChild<QLineEdit *>("editSaveDir")->text(), study);

    // A file click opens a.dcm.
    QVERIFY(windowactions::openByClick(&window, study + "/a.dcm"));
    auto *tree = window.findChild<QTreeView *>("treeParse");
    QAbstractItemModel *attributes = tree->model();
    QVERIFY(attributes->rowCount() > 10);

    // Two edits: Patient's Name at top level, the Series Instance UID inside the sequence item.
    const QModelIndex name = findRow(attributes, "(0010,0010)");
    const QModelIndex nested = findRow(attributes, "(0020,000e)");
    QVERIFY(name.isValid() && nested.isValid() && nested.parent().isValid());
    typeIntoCell(tree, name.siblingAtColumn(5), "Workflow^Edited");
    typeIntoCell(tree, nested.siblingAtColumn(5), "1.2.3.4.5");
    QCOMPARE(name.siblingAtColumn(4).data().toString(), QStringLiteral("Patient^A"));
    QCOMPARE(nested.siblingAtColumn(5).data().toString(), QStringLiteral("1.2.3.4.5"));
    QCOMPARE(nested.siblingAtColumn(5).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
    photograph(window, "workflow-edited.png");

    // "Save" writes the edited copy into study/mod.
    QTest::mouseClick(window.findChild<QPushButton *>("btnApply"), Qt::LeftButton);
    const QString saved = study + "/mod/a.dcm";
    QVERIFY(QFileInfo::exists(saved));
    QVERIFY(windowactions::logLines(&window).last().startsWith("Saved to: " + saved));
    const QString savedDump = dump(saved);
    QVERIFY(savedDump.contains("(0010,0010) PN [Workflow^Edited]"));
    QVERIFY(savedDump.contains("(0020,000e) UI [1.2.3.4.5]"));

    // Three files to the batch list: click, Shift-click, "+".
    auto *list = window.findChild<QListView *>("listFile");
    const auto listIndex = [list](const QString &file) {
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            if (list->model()->index(row, 0, list->rootIndex()).data().toString() == file)
                return list->model()->index(row, 0, list->rootIndex());
        return QModelIndex();
    };
    clickCell(list, listIndex("a.dcm"));
    clickCell(list, listIndex("b.dcm"), Qt::ControlModifier);
    clickCell(list, listIndex("c.dcm"), Qt::ControlModifier);
    QTest::mouseClick(window.findChild<QPushButton *>("btnAddFiles"), Qt::LeftButton);
    auto *batch = window.findChild<QListView *>("listAddedFiles");
    QCOMPARE(batch->model()->rowCount(), 3);

    // Each click in the file list opened that file: c.dcm is open now, without the edits of a.dcm.
    QCOMPARE(window.currentFile(), study + "/c.dcm");
    // ">>" copies Patient ID and the nested UID.
    const QModelIndex patientId = findRow(attributes, "(0010,0020)");
    const QModelIndex nestedAgain = findRow(attributes, "(0020,000e)");
    clickCell(tree, patientId);
    clickCell(tree, nestedAgain, Qt::ControlModifier);
    QTest::mouseClick(window.findChild<QPushButton *>("btnAddTags"), Qt::LeftButton);
    auto *table = window.findChild<QTableView *>("tableModifyTags");
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("(0010,0020)"));
    QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("(0008,1115)[0].(0020,000e)"));

    // One value changed in the table, then "Save All".
    typeIntoCell(table, table->model()->index(0, 1), "NEWID");
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("NEWID"));
    QTest::mouseClick(window.findChild<QPushButton *>("btnApplyAll"), Qt::LeftButton);
    for (const QString &copy : {study + "/mod/a.dcm.new", study + "/mod/b.dcm", study + "/mod/c.dcm"}) {
        const QString copyDump = dump(copy);
        QVERIFY2(copyDump.contains("(0010,0020) LO [NEWID]"), qPrintable(copy));
        QVERIFY2(copyDump.contains("(0020,000e) UI [1.2.826.0.1.3680043.2.1125.1]"), qPrintable(copy));
        QVERIFY(windowactions::logLines(&window).contains("Saved to: " + copy));
    }
    photograph(window, "workflow-saved.png");

    // "Dump to text file": accept the proposed name.
    QString proposed;
    testutil::answerNextModal([&proposed](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            proposed = dialog->textValue();
            dialog->accept();
        } else {
            modal->close();
        }
    });
    QTest::mouseClick(window.findChild<QPushButton *>("btnDumpToFile"), Qt::LeftButton);
    QCOMPARE(proposed, QStringLiteral("c.dcm.txt"));
    QFile dumpFile(study + "/c.dcm.txt");
    QVERIFY(dumpFile.open(QIODevice::ReadOnly));
    const QString dumpText = QString::fromUtf8(dumpFile.readAll());
    QVERIFY(dumpText.contains("(0010,0010)     | PN    | "));
    QVERIFY(dumpText.contains("| Patient^C\r\n"));

    // A drag over the image: 10 px right and 5 px up raise the centre by 10 steps and the width by 5 (eight
    // units a step, a little less for this image's values of 0 to 126, which 16 such pixels cross).
    auto *view = window.findChild<QKestrinGraphicsView *>("graphicsView");
    QCOMPARE(view->windowCenter(), 100.0);
    QCOMPARE(view->windowWidth(), 200.0);
    const double step = view->dragStep();
    QVERIFY2(step > 7 && step <= 8, qPrintable(QString::number(step)));
    QWidget *viewport = view->viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, {60, 45}, Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, {60, 45}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(view->windowCenter(), 100 + 10 * step);
    QCOMPARE(view->windowWidth(), 200 + 5 * step);
    QStringList overlay;
    for (QLabel *label : view->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        overlay << label->text();
    const QString shown = QString("WW: %1\r\nWC: %2").arg(200 + 5 * step).arg(100 + 10 * step);
    QCOMPARE(overlay, (QStringList{shown, shown}));
    photograph(window, "workflow-image.png");

    // A double-click enlarges the pane over the whole window; another puts it back.
    auto *splitter = window.findChild<QSplitter *>("pixelDataSplitter");
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, {40, 40});
    QCOMPARE(view->parentWidget(), &window);
    QCOMPARE(view->geometry(), QRect(QPoint(0, 0), window.size()));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, {40, 40});
    QCOMPARE(view->parentWidget(), splitter);
    QCOMPARE(splitter->indexOf(view), 0);
}

QTEST_MAIN(TestWorkflow)
#include "tst_workflow.moc"
