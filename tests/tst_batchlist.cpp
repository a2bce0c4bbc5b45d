// Qt
#include <QDir>
#include <QTreeView>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Kestrin
#include "window/mainwindow.h"
#include "tests/dicomfixtures.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

// The batch list: files go in from the file list with "+" or a double-click and leave with "Remove" and
// "Remove All".
class TestBatchList : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addTakesSelectionInOrder();
    void addingTwiceListsTwice();
    void doubleClickAddsTheFile();
    void everyGestureAddsEachFileOnce_data();
    void everyGestureAddsEachFileOnce();
    void fileListShowsFilesOnly();
    void removeTakesSelectedRows_data();
    void removeTakesSelectedRows();
    void removeAllEmptiesTheList();
    void entriesCannotBeTyped();
    void folderWithEverythingBelow();

private:
    void selectFiles(const QStringList &names);
    void click(const char *button);
    QStringList listed() const;
    void browseIntoModAndBack();
    QStringList shownNames() const;
    QString pathOf(const QString &name) const { return QDir::currentPath() + "/" + name; }

    QListView *m_listFile = nullptr;
    QListView *m_listAdded = nullptr;
};

// Runs before each test function, so every test starts with a fresh folder holding the five
// fixture files a.dcm to e.dcm. The file list's model fills its rows after the window opens, so
// QTRY_COMPARE polls until the list's root folder holds all five rows; counting rows under
// rootIndex rather than the model root matters because the model holds the whole path above it.
void TestBatchList::init()
{
    QVERIFY(makeFolder({}, "."));
    for (const QString &name : {"a.dcm", "b.dcm", "c.dcm", "d.dcm", "e.dcm"})
        QCOMPARE(fixtures::writeBasicFile(m_dir->filePath(name)), QString("Normal"));
    QVERIFY(openWindow());
    m_listFile = m_window->findChild<QListView *>("listFile");
    m_listAdded = m_window->findChild<QListView *>("listAddedFiles");
    QTRY_COMPARE(m_listFile->model()->rowCount(m_listFile->rootIndex()), 5);
}

// Runs after each test function, so no window or batch entry carries over into the next test.
void TestBatchList::cleanup()
{
    tearDown();
}

// Clears the old selection first, so the names given replace it rather than add to it. Each name
// is turned into a path with pathOf, which joins QDir::currentPath() and the name, so the index is
// valid only while the current directory is the folder the list shows. A failing QVERIFY here
// returns from this helper only; the calling test records the failure and then keeps running.
void TestBatchList::selectFiles(const QStringList &names)
{
    auto *model = qobject_cast<QFileSystemModel *>(m_listFile->model());
    QVERIFY(model);
    m_listFile->selectionModel()->clearSelection();
    for (const QString &name : names) {
        const QModelIndex index = model->index(pathOf(name));
        QVERIFY(index.isValid());
        m_listFile->selectionModel()->select(index, QItemSelectionModel::Select);
    }
}

// Finds the button by its object name. QPushButton::click emits its signal directly, so callers
// check the batch list straight after without waiting.
void TestBatchList::click(const char *button)
{
    auto *widget = m_window->findChild<QPushButton *>(button);
    QVERIFY(widget);
    widget->click();
}

// Reads the display text of column 0 in each top-level row of the batch list, so the entries
// compare as the full paths that pathOf builds.
QStringList TestBatchList::listed() const
{
    QStringList paths;
    for (int row = 0; row < m_listAdded->model()->rowCount(); ++row)
        paths << m_listAdded->model()->index(row, 0).data().toString();
    return paths;
}

// The rows follow the order of the selection, d then a then c, not the order of the names in the
// folder.
void TestBatchList::addTakesSelectionInOrder()
{
    selectFiles({"d.dcm", "a.dcm", "c.dcm"});
    click("btnAddFiles");
    QCOMPARE(listed(), (QStringList{pathOf("d.dcm"), pathOf("a.dcm"), pathOf("c.dcm")}));

    // Added rows go after the ones already listed; an empty selection adds nothing.
    selectFiles({"b.dcm"});
    click("btnAddFiles");
    // The empty list only clears the selection, so this click tests "+" with nothing selected.
    selectFiles({});
    click("btnAddFiles");
    QCOMPARE(listed(), (QStringList{pathOf("d.dcm"), pathOf("a.dcm"), pathOf("c.dcm"), pathOf("b.dcm")}));
}

// Adding does not drop duplicates, and the selection survives the first click, so the second click
// lists b.dcm a second time.
void TestBatchList::addingTwiceListsTwice()
{
    selectFiles({"b.dcm"});
    click("btnAddFiles");
    click("btnAddFiles");
    QCOMPARE(listed(), (QStringList{pathOf("b.dcm"), pathOf("b.dcm")}));
}

void TestBatchList::doubleClickAddsTheFile()
{
    // visualRect only gives a usable point once the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *model = qobject_cast<QFileSystemModel *>(m_listFile->model());
    const QModelIndex index = model->index(pathOf("c.dcm"));
    m_listFile->scrollTo(index);
    const QPoint point = m_listFile->visualRect(index).center();
    QTest::mouseClick(m_listFile->viewport(), Qt::LeftButton, {}, point);
    // The single click before the double-click plays the press and release that come before a real
    // double-click.
    QTest::mouseDClick(m_listFile->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(listed(), QStringList{pathOf("c.dcm")});
}

// The copies' folder "mod" in the listed folder, visited and left again: the file model then holds its row.
void TestBatchList::browseIntoModAndBack()
{
    // Makes the "mod" folder that browseIntoModAndBack visits, with one file in it, so the listing
    // inside it settles at exactly one row.
    QVERIFY(QDir(m_dir->path()).mkdir("mod"));
    QCOMPARE(fixtures::writeBasicFile(m_dir->filePath("mod/copy.dcm")), QString("Normal"));
    m_window->showFolder(m_dir->filePath("mod"));
    QTRY_COMPARE(m_listFile->model()->rowCount(m_listFile->rootIndex()), 1);
    m_window->showFolder(m_dir->path());
    // Back in the parent, the count may be five or six, since the model can now also hold the row
    // for "mod".
    QTRY_VERIFY(m_listFile->model()->rowCount(m_listFile->rootIndex()) >= 5);
    QTest::qWait(100); // the list's own updates, which come queued
}

// The names the file list shows, in its order.
QStringList TestBatchList::shownNames() const
{
    // Rows that the view hides are skipped, so the result is what a user sees, even if the model
    // also holds "mod".
    QStringList names;
    for (int row = 0; row < m_listFile->model()->rowCount(m_listFile->rootIndex()); ++row)
        if (!m_listFile->isRowHidden(row))
            names << m_listFile->model()->index(row, 0, m_listFile->rootIndex()).data().toString();
    return names;
}

void TestBatchList::everyGestureAddsEachFileOnce_data()
{
    // "gesture" picks the branch in the test, and "added" names the files that should end up
    // listed. Each list is in alphabetical order because the test sorts the listed paths before
    // comparing.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QStringList>("added");
    const QStringList all{"a.dcm", "b.dcm", "c.dcm", "d.dcm", "e.dcm"};
    QTest::newRow("Ctrl+A") << "select all" << all;
    // Selects each row with the Rows flag, which selects every column of the row, so "+" must not
    // list a file once for each column.
    QTest::newRow("whole rows") << "rows" << QStringList{"b.dcm", "d.dcm"};
    // A click on a.dcm and a Shift+click on c.dcm select the range a, b, c.
    QTest::newRow("Shift+click") << "range" << QStringList{"a.dcm", "b.dcm", "c.dcm"};
}

// However the files were selected, "+" lists each selected file once (not once per column of the file
// model) and never the folder "mod", which the model holds after a visit.
void TestBatchList::everyGestureAddsEachFileOnce()
{
    QFETCH(QString, gesture);
    QFETCH(QStringList, added);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    browseIntoModAndBack();
    auto *model = qobject_cast<QFileSystemModel *>(m_listFile->model());
    if (gesture == "select all") {
        m_listFile->setFocus();
        QTest::keyClick(m_listFile, Qt::Key_A, Qt::ControlModifier);
    } else if (gesture == "rows") {
        for (const QString &name : added)
            m_listFile->selectionModel()->select(model->index(pathOf(name)),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
        const auto pointOf = [this, model](const QString &name) {
            const QModelIndex index = model->index(pathOf(name));
            m_listFile->scrollTo(index);
            return m_listFile->visualRect(index).center();
        };
        QTest::mouseClick(m_listFile->viewport(), Qt::LeftButton, {}, pointOf("a.dcm"));
        QTest::mouseClick(m_listFile->viewport(), Qt::LeftButton, Qt::ShiftModifier, pointOf("c.dcm"));
    }
    // Checks that the gesture really selected something before "+" is clicked.
    QVERIFY(!m_listFile->selectionModel()->selectedIndexes().isEmpty());

    click("btnAddFiles");

    QStringList expected;
    for (const QString &name : added)
        expected << pathOf(name);
    // Sorted because the order of the selection differs between gestures. All paths share one
    // prefix, so sorting them sorts them by file name, the same order as "added".
    QStringList actual = listed();
    actual.sort();
    QCOMPARE(actual, expected);
}

// The file list shows files, also the folder it was just in ("mod") after going back to its parent.
void TestBatchList::fileListShowsFilesOnly()
{
    browseIntoModAndBack();
    // The folder "mod" is in the model after the visit, but the expected names hold only the five
    // files.
    QCOMPARE(shownNames(), (QStringList{"a.dcm", "b.dcm", "c.dcm", "d.dcm", "e.dcm"}));
}

void TestBatchList::removeTakesSelectedRows_data()
{
    // Every row first adds a.dcm to e.dcm in that order, so the selected row n names the nth
    // letter.
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("none") << QList<int>{} << QStringList{"a.dcm", "b.dcm", "c.dcm", "d.dcm", "e.dcm"};
    QTest::newRow("first") << QList<int>{0} << QStringList{"b.dcm", "c.dcm", "d.dcm", "e.dcm"};
    QTest::newRow("last") << QList<int>{4} << QStringList{"a.dcm", "b.dcm", "c.dcm", "d.dcm"};
    // The rows are selected out of order, 3, 0 and 2, which removes d, a and c; the rows that stay
    // keep their order.
    QTest::newRow("non-adjacent") << QList<int>{3, 0, 2} << QStringList{"b.dcm", "e.dcm"};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << QStringList{};
}

void TestBatchList::removeTakesSelectedRows()
{
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, remaining);

    selectFiles({"a.dcm", "b.dcm", "c.dcm", "d.dcm", "e.dcm"});
    click("btnAddFiles");
    // Adding does not touch the batch list's own selection; clearing it makes sure only the rows
    // from the data are selected.
    m_listAdded->selectionModel()->clearSelection();
    for (int row : selectedRows)
        m_listAdded->selectionModel()->select(m_listAdded->model()->index(row, 0),
                                              QItemSelectionModel::Select);
    click("btnRemove");

    QStringList expected;
    for (const QString &name : remaining)
        expected << pathOf(name);
    QCOMPARE(listed(), expected);
}

void TestBatchList::removeAllEmptiesTheList()
{
    // "Remove All" on an empty list leaves it empty.
    click("btnRemoveAll");
    QVERIFY(listed().isEmpty());

    selectFiles({"a.dcm", "b.dcm"});
    click("btnAddFiles");
    click("btnRemoveAll");
    QVERIFY(listed().isEmpty());

    // A new list starts at row 0.
    selectFiles({"e.dcm"});
    click("btnAddFiles");
    // After "Remove All", the next entry takes row 0.
    QCOMPARE(m_listAdded->model()->index(0, 0).data().toString(), pathOf("e.dcm"));
    QCOMPARE(listed().size(), 1);
}

// An entry names a file to save; typing into it would list a file nobody chose.
void TestBatchList::entriesCannotBeTyped()
{
    // Fills the batch list through the window itself, not through the buttons.
    m_window->addToBatchList({pathOf("a.dcm")});
    const QModelIndex entry = m_listAdded->model()->index(0, 0);
    // Besides the flag, both F2 and a double-click try to open an editor; with no QLineEdit in the
    // viewport no editor opened, and the entry stays as added.
    QVERIFY(!(entry.flags() & Qt::ItemIsEditable));
    m_listAdded->setFocus();
    m_listAdded->setCurrentIndex(entry);
    QTest::keyClick(m_listAdded, Qt::Key_F2);
    QTest::mouseDClick(m_listAdded->viewport(), Qt::LeftButton, {}, m_listAdded->visualRect(entry).center());
    QVERIFY(!m_listAdded->viewport()->findChild<QLineEdit *>());
    QCOMPARE(listed(), QStringList{pathOf("a.dcm")});
}

// The folder tree's "Add Folder and Everything Below to Batch List": every file below the folder, the copies
// of earlier runs in "mod" folders left out, as kestrin-batch takes them.
void TestBatchList::folderWithEverythingBelow()
{
    // Builds study/z.dcm, study/s1/x.dcm, study/s1/mod/x.dcm and study/s2/y.dcm; with the copy in
    // "mod" left out, three files are expected.
    QVERIFY(QDir(m_dir->path()).mkpath("study/s1/mod") && QDir(m_dir->path()).mkpath("study/s2"));
    for (const QString &name : {"study/s1/x.dcm", "study/s1/mod/x.dcm", "study/s2/y.dcm", "study/z.dcm"})
        QCOMPARE(fixtures::writeBasicFile(m_dir->filePath(name)), QString("Normal"));
    auto *tree = m_window->findChild<QTreeView *>("treeDir");
    auto *folders = qobject_cast<QFileSystemModel *>(tree->model());
    QVERIFY(folders);
    const QModelIndex study = folders->index(m_dir->filePath("study"));
    QVERIFY(study.isValid());

    // The menu choice is set up before the right-click that opens the menu.
    windowactions::chooseFromNextMenu("Add Folder and Everything Below to Batch List");
    windowactions::rightClick(tree, study);

    // Waits, since the entries may arrive after the right-click returns.
    QTRY_COMPARE(m_listAdded->model()->rowCount(), 3);
    QStringList listed;
    // Paths relative to the test folder keep the comparison independent of where the temporary
    // folder lives.
    for (int row = 0; row < 3; ++row)
        listed << QDir(m_dir->path()).relativeFilePath(m_listAdded->model()->index(row, 0).data().toString());
    // The folder's own file comes first, then the files of its subfolders s1 and s2 in turn.
    QCOMPARE(listed, QStringList({"study/z.dcm", "study/s1/x.dcm", "study/s2/y.dcm"}));
}

QTEST_MAIN(TestBatchList)
#include "tst_batchlist.moc"
