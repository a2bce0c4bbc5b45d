// Qt
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

// Kestrin
#include "window/mainwindow.h"
#include "window/qkestrintreeview.h"
#include "engine/attributes/treelayout.h"
#include "tests/attributerows.h"
#include "tests/windowtestcase.h"

// The search field above the attribute tree: which cells it highlights and what it counts.
class TestSearch : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findsEveryMatchingCellOnce_data();
    void findsEveryMatchingCellOnce();
    void shortTextClears_data();
    void shortTextClears();
    void markedCellKeepsItsYellow();
    void searchLeavesSelectionAndDeletionColours();
    void typingIntoTreeClearsButKeepsCount();
    void reloadForgetsHits();

private:
    // The tree's item model, looked up again on each call so that it always refers to the window
    // the current test opened.
    QStandardItemModel *model() const { return attributerows::model(m_window); }
    QStandardItem *cell(const QString &path, int column) const
    {
        return attributerows::rowAt(model(), path).value(column);
    }
    QSet<QStandardItem *> expectedHits(const QString &search) const;
    QSet<QStandardItem *> redCells() const;
    void type(const QString &text);

    // Set in init to the current window's search field and count label; both are null until init
    // runs.
    QLineEdit *m_search = nullptr;
    QLabel *m_count = nullptr;
};

namespace {

// Opaque red: the exact background a search hit gets. redCells matches on it, so a hit that is
// shown in another colour is not counted as red.
const QBrush hitBrush(QColor(255, 0, 0, 255), Qt::SolidPattern);
// The tree's own dark background, which a hit gets back explicitly when it is cleared.
// shortTextClears compares a former hit against it.
const QBrush clearingBrush(QColor(43, 43, 43, 255), Qt::SolidPattern);

} // namespace

void TestSearch::init()
{
    QVERIFY(makeFolder());
    QVERIFY(openWindow(false));
    // Each test starts from a fresh folder and window with rich.dcm shown, so hits and colours
    // never carry over from one test to the next.
    QVERIFY(attributerows::showWithRichFile(m_window, m_dir->filePath("rich.dcm")));
    m_search = m_window->findChild<QLineEdit *>("editSearch");
    m_count = m_window->findChild<QLabel *>("labelSearchCount");
}

void TestSearch::cleanup()
{
    tearDown();
}

// Replaces the search text keystroke by keystroke, as a user does.
void TestSearch::type(const QString &text)
{
    m_search->setFocus();
    // Select-all and Backspace empty the field first, so each call replaces the text rather than
    // adding to it. keyClicks then types one character at a time, so "Doe" passes through "D" and
    // "Do" on the way.
    QTest::keyClick(m_search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_search, Qt::Key_Backspace);
    QTest::keyClicks(m_search, text);
}

// Every cell at every depth whose text contains search, ignoring case, found through the model's indexes.
QSet<QStandardItem *> TestSearch::expectedHits(const QString &search) const
{
    QSet<QStandardItem *> hits;
    // A std::function lets the lambda call itself. Each row's columns are tested first, and then
    // the walk descends only through column 0 of that row, where its child rows hang.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < model()->rowCount(parent); ++row) {
            for (int column = 0; column < model()->columnCount(parent); ++column) {
                const QModelIndex index = model()->index(row, column, parent);
                // An empty search is contained in every string, so it collects every cell;
                // redCells relies on this.
                if (index.data().toString().contains(search, Qt::CaseInsensitive))
                    hits.insert(model()->itemFromIndex(index));
            }
            walk(model()->index(row, 0, parent));
        }
    };
    walk(QModelIndex());
    return hits;
}

QSet<QStandardItem *> TestSearch::redCells() const
{
    QSet<QStandardItem *> red;
    // Only an exact brush match counts, so a hit repainted yellow or in a deletion colour is left
    // out.
    for (QStandardItem *hit : expectedHits(QString())) // the empty text is in every cell
        if (hit->background() == hitBrush)
            red.insert(hit);
    return red;
}

void TestSearch::findsEveryMatchingCellOnce_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("mustFind"); // "path|column"
    QTest::addColumn<int>("count");            // -1: as many as the model holds

    // A count of -1 skips the size check, but the found list must still equal the model walk's
    // set.
    QTest::newRow("patient, any case") << "patient" << QStringList{"(0010,0010)|3", "(0010,0020)|3"} << -1;
    QTest::newRow("group 0010") << "0010" << QStringList{"(0010,0010)|0", "(0010,0020)|0"} << -1;
    QTest::newRow("nested value") << "1.2.3"
                                  << QStringList{"(0008,1115)/0/(0008,1140)/0/(0008,1155)|5",
                                                 "(0008,1115)/0/(0020,000e)|5"}
                                  << -1;
    // Mixed case checks that matching ignores case. The three hits are the top-level row plus the
    // same tag inside items 0 and 1.
    QTest::newRow("three cells") << "seriesINSTANCEuid"
                                 << QStringList{"(0020,000e)|3", "(0008,1115)/0/(0020,000e)|3",
                                                "(0008,1115)/1/(0020,000e)|3"}
                                 << 3;
    QTest::newRow("meta note") << "Read-only" << QStringList{"(0002,0000)|4", "(0002,0010)|4"} << -1;
    // Item rows show this text in column 0. Two of the three hits are named here; the walk must
    // find the third.
    QTest::newRow("item rows") << "fffe,e000"
                               << QStringList{"(0008,1115)/0|0", "(0008,1115)/0/(0008,1140)/0|0"} << 3;
    QTest::newRow("nothing") << "no such text" << QStringList{} << 0;
}

void TestSearch::findsEveryMatchingCellOnce()
{
    QFETCH(QString, search);
    QFETCH(QStringList, mustFind);
    QFETCH(int, count);

    type(search);
    const QSet<QStandardItem *> expected = expectedHits(search);
    // The count is checked only when the row gives one; -1 leaves the walk's set as the only
    // reference.
    if (count >= 0)
        QCOMPARE(expected.size(), count);
    const QList<QStandardItem *> found = attributerows::tree(m_window)->foundItems();
    // The set drops duplicates, so comparing the list's size with it catches a cell listed twice.
    QCOMPARE(found.size(), expected.size()); // each cell once
    QCOMPARE(QSet<QStandardItem *>(found.begin(), found.end()), expected);
    QCOMPARE(redCells(), expected);
    for (const QString &place : mustFind) {
        const QStringList parts = place.split('|');
        QVERIFY2(expected.contains(cell(parts[0], parts[1].toInt())), qPrintable(place));
    }
    // The label is empty when nothing matches; otherwise it reads, for example, "3 found." for
    // three cells.
    QCOMPARE(m_count->text(), expected.isEmpty() ? QString() : QString("%1 found.").arg(expected.size()));
}

void TestSearch::shortTextClears_data()
{
    QTest::addColumn<QString>("shorter");
    QTest::newRow("one character") << "D";
    QTest::newRow("empty") << "";
}

void TestSearch::shortTextClears()
{
    QFETCH(QString, shorter);
    type("Doe");
    QCOMPARE(m_count->text(), QStringLiteral("1 found."));
    // "Doe" matches only column 5 of the patient name row, so this is the single hit.
    QStandardItem *hit = cell("(0010,0010)", 5);
    QCOMPARE(hit->background(), hitBrush);
    type(shorter);
    // One character or none counts as too short: the count, the red and the found list must all
    // go.
    QVERIFY(m_count->text().isEmpty());
    QVERIFY(redCells().isEmpty());
    QVERIFY(attributerows::tree(m_window)->foundItems().isEmpty());
    // A cleared hit gets the tree's background explicitly; cells never hit keep none.
    QCOMPARE(hit->background(), clearingBrush);
    QCOMPARE(cell("(0010,0020)", 5)->data(Qt::BackgroundRole), QVariant());
}

void TestSearch::markedCellKeepsItsYellow()
{
    QStandardItem *value = cell("(0008,1115)/0/(0008,1140)/0/(0008,1155)", 5);
    // The edit marks the value yellow. Searching for it, for part of it, or for something else
    // must never replace the yellow with the hit red.
    QVERIFY(attributerows::editCell(attributerows::tree(m_window), value->index(), "7.7.7"));
    QCOMPARE(value->background().color(), QColor(Qt::yellow));
    type("7.7.7");
    QCOMPARE(m_count->text(), QStringLiteral("1 found."));
    QCOMPARE(value->background().color(), QColor(Qt::yellow));
    type("7.7");
    QCOMPARE(value->background().color(), QColor(Qt::yellow));
    type("nothing like it");
    QCOMPARE(value->background().color(), QColor(Qt::yellow));
    // The edit's red text also survives the searches.
    QCOMPARE(value->foreground().color(), QColor(Qt::red));
}

// Typing and F3 show the hits without touching the user's selection (">>" copies what is selected), and a
// row marked for deletion keeps its mark's colours; Enter takes the keys to the hit shown.
void TestSearch::searchLeavesSelectionAndDeletionColours()
{
    QKestrinTreeView *tree = attributerows::tree(m_window);
    const QModelIndex first = cell("(0010,0010)", 0)->index();
    tree->setCurrentIndex(first);
    // Three rows are selected with the first as current, so it can be checked that searching
    // changes neither.
    for (const QString path : {"(0010,0010)", "(0008,0008)", "(0018,1310)"})
        tree->selectionModel()->select(cell(path, 0)->index(),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QModelIndexList selected = tree->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 3);
    const QModelIndex date = cell("(0008,0020)", 0)->index();
    // Marks the date row as deleted. Its column 3 background is kept so it can be compared after
    // the search.
    RowEditState deleted = rowEditState(date);
    deleted.deleted = true;
    applyRowEditState(*model(), date, deleted);
    const QBrush deletionColour = cell("(0008,0020)", 3)->background();

    type("Date");
    QVERIFY(m_count->text().endsWith(" found."));
    // Steps to a hit as F3 does; only the highlight moves, not the selection or the current index.
    tree->goToFoundItem(1); // F3
    QCOMPARE(tree->selectionModel()->selectedRows(), selected);
    QCOMPARE(tree->currentIndex(), first);
    QCOMPARE(cell("(0008,0020)", 3)->background(), deletionColour);

    // Return in the field is what moves the current index to a hit containing "Date".
    QTest::keyClick(m_search, Qt::Key_Return);
    QVERIFY(tree->currentIndex() != first);
    QVERIFY(tree->currentIndex().data().toString().contains("Date", Qt::CaseInsensitive));
}

void TestSearch::typingIntoTreeClearsButKeepsCount()
{
    type("Doe");
    QCOMPARE(m_count->text(), QStringLiteral("1 found."));
    QKestrinTreeView *tree = attributerows::tree(m_window);
    tree->setFocus();
    // A key typed into the tree clears the highlights and the found list, but the label still
    // reads "1 found.".
    QTest::keyClick(tree, Qt::Key_X);
    QVERIFY(redCells().isEmpty());
    QVERIFY(tree->foundItems().isEmpty());
    QCOMPARE(m_count->text(), QStringLiteral("1 found."));
}

// Opening a file without the file click (as the tests and the fuzzer do) drops the hits with the rows.
void TestSearch::reloadForgetsHits()
{
    type("1.2.3");
    QVERIFY(!attributerows::tree(m_window)->foundItems().isEmpty());
    // Reloads without the file click; the old hits must go with the rows they pointed to.
    m_window->parseFile(m_dir->filePath("rich.dcm"));
    QVERIFY(attributerows::tree(m_window)->foundItems().isEmpty());
    type("1.2.");
    // A new search finds exactly what the reloaded model holds, so no item from the old rows
    // remains in the list.
    QCOMPARE(attributerows::tree(m_window)->foundItems().size(), expectedHits("1.2.").size());
}

// Runs each private slot as a test, with init before it and cleanup after it.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
