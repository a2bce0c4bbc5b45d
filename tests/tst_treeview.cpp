// Qt
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

// Kestrin
#include "window/mainwindow.h"
#include "window/qkestrintreeview.h"
#include "tests/attributerows.h"
#include "tests/windowtestcase.h"

// Editing Value cells in the attribute tree as a user does, and the marks it leaves.
class TestTreeView : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editing_data();
    void editing();
    void sequenceAndItemValuesOpenNoEditor();
    void metaValueOpensNoEditor();
    void laterChangesKeepTheFilesText();
    void searchNeverMarks_data();
    void searchNeverMarks();

private:
    // Paths alternate tags and item numbers, as in "(0008,1115)/0/(0008,1140)"; edit treats an
    // empty list as a path with no row.
    QList<QStandardItem *> rowAt(const QString &path) const
    {
        return attributerows::rowAt(attributerows::model(m_window), path);
    }
    QKestrinTreeView *tree() const { return attributerows::tree(m_window); }
    bool edit(const QString &path, const QString &text, Qt::Key finish = Qt::Key_Return);
    static bool isMarked(const QList<QStandardItem *> &row);
};

// Each test function starts from a new folder and window with rich.dcm loaded, so marks and
// pending edits from one test never reach the next; a failed QVERIFY here skips the test function.
void TestTreeView::init()
{
    QVERIFY(makeFolder());
    QVERIFY(openWindow(false));
    QVERIFY(attributerows::showWithRichFile(m_window, m_dir->filePath("rich.dcm")));
}

void TestTreeView::cleanup()
{
    tearDown();
}

// Edits column 5, the Value cell, and ends the editor with the given key; false means no row was
// found or the editing helper reported failure, which the tests below read as no editor having
// opened.
bool TestTreeView::edit(const QString &path, const QString &text, Qt::Key finish)
{
    const QList<QStandardItem *> row = rowAt(path);
    return !row.isEmpty() && attributerows::editCell(tree(), row[5]->index(), text, finish);
}

// The mark: yellow background and the solid red text that saving looks for, on the Value cell.
bool TestTreeView::isMarked(const QList<QStandardItem *> &row)
{
    const bool yellow = row[5]->data(Qt::BackgroundRole).value<QColor>() == QColor(Qt::yellow);
    const bool red = row[5]->foreground() == QBrush(QColor(Qt::red), Qt::SolidPattern);
    // A half mark is logged but still counts as unmarked, so a test that expects a mark fails on
    // it, while one that expects none passes with the warning.
    if (yellow != red)
        qWarning("half a mark: background %d, foreground %d", yellow, red);
    return yellow && red;
}

void TestTreeView::editing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("typed");
    // The finishing key is stored as an int and cast back to Qt::Key in editing.
    QTest::addColumn<int>("finish");
    QTest::addColumn<bool>("marked");
    // original is the expected Original Value text; it stays empty on rows whose edit leaves no
    // mark, such as retyping the current text or pressing Escape.
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("value");

    const int enter = Qt::Key_Return;
    QTest::newRow("dataset row changed") << "(0010,0010)"
                                         << "Roe^Jane" << enter << true << "Doe^John"
                                         << "Roe^Jane";
    QTest::newRow("same text") << "(0010,0010)"
                               << "Doe^John" << enter << false << ""
                               << "Doe^John";
    QTest::newRow("escape") << "(0010,0010)"
                            << "Roe^Jane" << int(Qt::Key_Escape) << false << ""
                            << "Doe^John";
    QTest::newRow("multi-valued") << "(0008,0008)"
                                  << "A/B" << enter << true << "ONE/TWO/THREE"
                                  << "A/B";
    // The path goes down through item 0 of two nested sequences.
    QTest::newRow("element two levels deep") << "(0008,1115)/0/(0008,1140)/0/(0008,1155)"
                                             << "9.9" << enter << true << "1.2.3"
                                             << "9.9";
    // Clearing the value still counts as a change: the empty text is kept and marked, and Original
    // Value holds ID42.
    QTest::newRow("emptied value") << "(0010,0020)"
                                   << "" << enter << true << "ID42"
                                   << "";
}

void TestTreeView::editing()
{
    QFETCH(QString, path);
    QFETCH(QString, typed);
    QFETCH(int, finish);
    QFETCH(bool, marked);
    QFETCH(QString, original);
    QFETCH(QString, value);

    QVERIFY(edit(path, typed, Qt::Key(finish)));
    const QList<QStandardItem *> row = rowAt(path);
    QCOMPARE(row[5]->text(), value);
    QCOMPARE(isMarked(row), marked);
    // Checked against the file's text, or against an empty cell for the unmarked rows.
    QCOMPARE(row[4]->text(), original);
    // The Original Value cell must stay read-only after every kind of edit.
    QVERIFY(!row[4]->isEditable());
    // Only that row carries a mark.
    QVERIFY(!isMarked(rowAt("(0008,0060)")));
}

// Sequences and items hold no value of their own: their Value cells open no editor and take no mark.
void TestTreeView::sequenceAndItemValuesOpenNoEditor()
{
    // Checks both the sequence row itself and the row of its second item (index 1).
    for (const QString path : {"(0008,1115)", "(0008,1115)/1"}) {
        QVERIFY2(!edit(path, "typed"), qPrintable(path));
        const QList<QStandardItem *> row = rowAt(path);
        QCOMPARE(row[5]->text(), QString());
        QVERIFY(!isMarked(row));
    }
}

void TestTreeView::metaValueOpensNoEditor()
{
    // The row is fetched before the refused edit; the typed text differs from the stored value, so
    // any stored change would show in the comparison below.
    const QList<QStandardItem *> row = rowAt("(0002,0010)");
    QVERIFY(!edit("(0002,0010)", "1.2.840.10008.1.2"));
    QCOMPARE(row[5]->index().data(Qt::ToolTipRole).toString(),
             QStringLiteral("Attributes in File Meta Elements should not be edited"));
    QCOMPARE(row[5]->text(), QStringLiteral("1.2.840.10008.1.2.1"));
    // For file meta rows, Original Value holds a read-only note instead of a value.
    QCOMPARE(row[4]->text(), QStringLiteral("Read-only (File Meta Elements)"));
    QVERIFY(!isMarked(row));
}

void TestTreeView::laterChangesKeepTheFilesText()
{
    QVERIFY(edit("(0010,0020)", "SECOND"));
    // This second change must not overwrite Original Value with SECOND.
    QVERIFY(edit("(0010,0020)", "THIRD"));
    const QList<QStandardItem *> row = rowAt("(0010,0020)");
    // "Original Value" holds the file's text through every change.
    QCOMPARE(row[4]->text(), QStringLiteral("ID42"));
    // Back to the loaded text: still marked.
    QVERIFY(edit("(0010,0020)", "ID42"));
    // row was taken before the third edit, so these checks need the edit to change the same items
    // rather than replace the row.
    QCOMPARE(row[5]->text(), QStringLiteral("ID42"));
    QCOMPARE(row[4]->text(), QStringLiteral("ID42"));
    QVERIFY(isMarked(row));
}

void TestTreeView::searchNeverMarks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finish");
    // Both rows end the editor on (0010,0010) without a change: either by retyping the current
    // Doe^John or by typing and then pressing Escape.
    QTest::newRow("after an unchanged commit") << "Doe^John" << int(Qt::Key_Return);
    QTest::newRow("after an escape") << "Roe^Jane" << int(Qt::Key_Escape);
}

// An editor that ends without changing its cell leaves no commit pending: the highlights and their removal
// on Value cells that follow mark nothing.
void TestTreeView::searchNeverMarks()
{
    QFETCH(QString, typed);
    QFETCH(int, finish);

    QVERIFY(edit("(0010,0010)", typed, Qt::Key(finish)));
    auto *search = m_window->findChild<QLineEdit *>("editSearch");
    QTest::keyClicks(search, "1.2.3");
    const QList<QStandardItem *> nested = rowAt("(0008,1115)/0/(0008,1140)/0/(0008,1155)");
    // The nested Value 1.2.3 (see editing_data) gets a red search background, unlike the mark's
    // yellow one.
    QCOMPARE(nested[5]->background().color(), QColor(255, 0, 0));
    // Backspace and "Doe" turn the search text into "1.2.Doe", so the search runs again on changed
    // text.
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClicks(search, "Doe");
    for (const QString &path :
         {"(0010,0010)", "(0008,1115)/0/(0008,1140)/0/(0008,1155)", "(0008,1115)/0/(0020,000e)"}) {
        const QList<QStandardItem *> row = rowAt(path);
        QVERIFY2(!isMarked(row), qPrintable(path));
        // Neither the search nor a leftover commit may leave a foreground brush, and Original
        // Value stays empty because nothing was committed.
        QCOMPARE(row[5]->foreground().style(), Qt::NoBrush);
        QCOMPARE(row[4]->text(), QString());
    }
}

QTEST_MAIN(TestTreeView)
#include "tst_treeview.moc"
