// Qt
#include <QStandardItemModel>
#include <QtTest>

// Kestrin
#include "engine/attributes/attributepath.h"
#include "engine/attributes/treelayout.h"
#include "tests/attributerows.h"

// What a row of the attribute tree stands for and its path in the dataset, from its place in the tree.
class TestAttributePath : public QObject
{
    Q_OBJECT

private slots:
    // Builds the tree once; every data row of kindAndPath reads the same model.
    void initTestCase();
    void kindAndPath_data();
    void kindAndPath();

private:
    // Six columns, matching the six cells that row() makes for each row.
    QStandardItemModel m_model;
};

namespace {

// A row as the tree builds it; a meta row carries the meta note and the role that marks it.
QList<QStandardItem *> row(const QString &tag, const QString &vr, bool meta = false)
{
    // Only the tag cell carries the meta role; the test also asks from column 5, so the kind has
    // to follow from the row, not from the cell asked.
    auto *tagCell = new QStandardItem(tag);
    if (meta)
        tagCell->setData(true, MetaRowRole);
    // Six cells, one per model column; the meta note goes in the fifth cell and stays empty for
    // every other row.
    return {tagCell,
            new QStandardItem(vr),
            new QStandardItem("0"),
            new QStandardItem("Description"),
            new QStandardItem(meta ? metaRowNote() : QString()),
            new QStandardItem()};
}

} // namespace

// A meta row, an element, and (0008,1115) with two items; the second item holds a nested sequence
// (0008,1140) of one item.
void TestAttributePath::initTestCase()
{
    // Set before any row is added, so the six-cell rows fit the model's columns.
    m_model.setColumnCount(6);
    m_model.appendRow(row("(0002,0010)", "UI", true));
    m_model.appendRow(row("(0010,0010)", "PN"));
    const QList<QStandardItem *> sequence = row("(0008,1115)", "SQ");
    m_model.appendRow(sequence);
    // Both items get (0020,000e); only the second (i == 1) also gets the nested sequence, so every
    // path below it carries the index [1].
    for (int i = 0; i < 2; ++i) {
        const QList<QStandardItem *> item = row("(fffe,e000)", "NA");
        // Children hang on the first cell of their parent row, as they do for the nested sequence
        // and its item.
        sequence[0]->appendRow(item);
        item[0]->appendRow(row("(0020,000e)", "UI"));
        if (i == 1) {
            const QList<QStandardItem *> nested = row("(0008,1140)", "SQ");
            item[0]->appendRow(nested);
            const QList<QStandardItem *> nestedItem = row("(fffe,e000)", "NA");
            nested[0]->appendRow(nestedItem);
            nestedItem[0]->appendRow(row("(0008,1155)", "UI"));
        }
    }
}

void TestAttributePath::kindAndPath_data()
{
    // Segments are joined by '/': a tag picks the child with that tag, a number the item at that
    // position, as the rows below use it.
    QTest::addColumn<QString>("rowPath"); // as attributerows::rowAt takes it
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");

    const int meta = int(AttributeRowKind::Meta);
    const int element = int(AttributeRowKind::Element);
    const int sequence = int(AttributeRowKind::Sequence);
    const int item = int(AttributeRowKind::Item);
    // The expected path text joins levels with '.' and gives items their zero-based index in
    // brackets: "(0008,1115)/1/(0020,000e)" becomes "(0008,1115)[1].(0020,000e)".
    QTest::newRow("meta") << "(0002,0010)" << 0 << meta << "(0002,0010)";
    QTest::newRow("top-level element") << "(0010,0010)" << 0 << element << "(0010,0010)";
    QTest::newRow("any column of the row") << "(0010,0010)" << 5 << element << "(0010,0010)";
    QTest::newRow("sequence") << "(0008,1115)" << 0 << sequence << "(0008,1115)";
    QTest::newRow("first item") << "(0008,1115)/0" << 0 << item << "(0008,1115)[0]";
    QTest::newRow("second item") << "(0008,1115)/1" << 5 << item << "(0008,1115)[1]";
    QTest::newRow("element in an item")
        << "(0008,1115)/1/(0020,000e)" << 5 << element << "(0008,1115)[1].(0020,000e)";
    QTest::newRow("nested sequence") << "(0008,1115)/1/(0008,1140)" << 0 << sequence
                                     << "(0008,1115)[1].(0008,1140)";
    QTest::newRow("nested item") << "(0008,1115)/1/(0008,1140)/0" << 0 << item
                                 << "(0008,1115)[1].(0008,1140)[0]";
    QTest::newRow("element two levels down") << "(0008,1115)/1/(0008,1140)/0/(0008,1155)" << 5 << element
                                             << "(0008,1115)[1].(0008,1140)[0].(0008,1155)";
}

void TestAttributePath::kindAndPath()
{
    QFETCH(QString, rowPath);
    QFETCH(int, column);
    QFETCH(int, kind);
    QFETCH(QString, path);

    const QList<QStandardItem *> cells = attributerows::rowAt(&m_model, rowPath);
    // A row short of six cells would leave cells[5] out of range for the rows that ask from column
    // 5.
    QCOMPARE(cells.size(), 6);
    const QModelIndex index = cells[column]->index();

    // Compared as int, because the data column holds the enum cast to int.
    QCOMPARE(int(attributeRowKind(index)), kind);
    QCOMPARE(attributePathText(index), path);
}

QTEST_MAIN(TestAttributePath)
#include "tst_attributepath.moc"
