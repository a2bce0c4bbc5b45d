// Qt
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcsequen.h"

// Kestrin
#include "window/mainwindow.h"
#include "engine/attributes/attributerows.h"
#include "engine/attributes/treelayout.h"
#include "engine/attributes/valueparts.h"
#include "tests/attributerows.h"
#include "tests/dicomfixtures.h"
#include "tests/windowtestcase.h"

// The rows, texts and editability of the attribute tree after a file is opened.
class TestAttributeTree : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowTexts_data();
    void rowTexts();
    void metaRowsComeFirstAndAreReadOnly();
    void bareDatasetHasNoMetaRows();
    void sequencesNestAndAreExpanded();
    void rowCountMatchesLibrary_data();
    void rowCountMatchesLibrary();
    void reopeningReplacesRows();
    void emptyOriginalValueCellsAreLeftOut();

private:
    QStandardItemModel *model() const;
    QTreeView *tree() const;
    QString writeRichFile(bool withMetaHeader = true);
    QList<QStandardItem *> rowAt(const QString &path) const;
};

// Runs before each test function, so every test starts with a folder of its own and a newly opened
// window, which the helpers below write into and read from.
void TestAttributeTree::init()
{
    QVERIFY(makeFolder());
    QVERIFY(openWindow(false));
}

// Runs after each test function, including one whose checks failed, so tearDown is reached every
// time.
void TestAttributeTree::cleanup()
{
    tearDown();
}

QTreeView *TestAttributeTree::tree() const
{
    return attributerows::tree(m_window);
}

QStandardItemModel *TestAttributeTree::model() const
{
    return attributerows::model(m_window);
}

QString TestAttributeTree::writeRichFile(bool withMetaHeader)
{
    const QString path = m_dir->filePath(withMetaHeader ? "rich.dcm" : "bare.dcm");
    // The writer reports its status as text, and any status but "Normal" becomes an empty path,
    // which rowTexts and bareDatasetHasNoMetaRows check with isEmpty.
    return attributerows::writeRichFile(path, withMetaHeader) == QLatin1String("Normal") ? path : QString();
}

QList<QStandardItem *> TestAttributeTree::rowAt(const QString &path) const
{
    // A path is a top-level tag followed by item numbers and tags joined by "/", as in
    // "(0008,1115)/0/(0020,000e)". A path with no such row gives an empty list, which
    // reopeningReplacesRows relies on.
    return attributerows::rowAt(model(), path);
}

void TestAttributeTree::rowTexts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("whole");    // the Value text is the whole value
    QTest::addColumn<bool>("editable"); // the Value cell can be typed into

    // Value rows pass whole for both flags: a whole value can be typed into, while a binary value
    // shown only in part is neither whole nor editable.
    const auto row = [](const char *name, const char *path, QStringList texts, bool whole = true) {
        QTest::newRow(name) << QString::fromLatin1(path) << texts << whole << whole;
    };
    // Sequences and items hold no value of their own to type.
    const auto container = [](const char *name, const char *path, QStringList texts) {
        // Containers keep whole true, so they get no part-shown mark, yet their Value cell stays
        // read-only.
        QTest::newRow(name) << QString::fromLatin1(path) << texts << true << false;
    };
    // The six texts are tag, VR, length, keyword, Original Value (empty right after loading) and
    // Value. Several values are joined by "/", as in ONE/TWO/THREE.
    row("person name", "(0010,0010)", {"(0010,0010)", "PN", "8", "PatientName", "", "Doe^John"});
    row("multi-valued string", "(0008,0008)", {"(0008,0008)", "CS", "14", "ImageType", "", "ONE/TWO/THREE"});
    // An empty attribute shows length 0 and an empty Value text, and its Value cell stays
    // editable.
    row("empty", "(0008,0020)", {"(0008,0020)", "DA", "0", "StudyDate", "", ""});
    // The length counts bytes: three US values of two bytes each give 6, and the two SS values
    // below give 4.
    row("US", "(0018,1310)", {"(0018,1310)", "US", "6", "AcquisitionMatrix", "", "1/2/3"});
    row("SS", "(0028,9503)", {"(0028,9503)", "SS", "4", "VerticesOfTheRegion", "", "-5/7"});
    // 4000000000 is above the largest signed 32-bit number, so it has to come out unsigned; two UL
    // values of four bytes each give length 8.
    row("UL", "(0008,1161)", {"(0008,1161)", "UL", "8", "SimpleFrameList", "", "4000000000/2"});
    row("SL", "(0040,a162)", {"(0040,a162)", "SL", "8", "RationalNumeratorValue", "", "-70000/12"});
    // Binary VRs from here down to pixel data take whole false, so their Value cell is read-only
    // and carries the part-shown mark and tooltip.
    row("OB", "(0042,0011)", {"(0042,0011)", "OB", "2", "EncapsulatedDocument", "", "ab"}, false);
    row("OW", "(0028,1201)", {"(0028,1201)", "OW", "4", "RedPaletteColorLookupTableData", "", "1234"}, false);
    // The length is 8 while the shown text is five letters long.
    row("UN up to the zero byte", "(0009,1010)",
        {"(0009,1010)", "UN", "8", "Unknown Tag & Data", "", "HELLO"}, false);
    row("unknown private OB", "(0009,1011)", {"(0009,1011)", "OB", "2", "Unknown Tag & Data", "", "ab"},
        false);
    row("pixel data", "(7fe0,0010)", {"(7fe0,0010)", "OW", "32", "PixelData", "", "0000"}, false);
    // A sequence's length takes in its items. An item row shows the tag (fffe,e000) with VR NA,
    // and both kinds of row are containers.
    container("sequence", "(0008,1115)", {"(0008,1115)", "SQ", "104", "ReferencedSeriesSequence", "", ""});
    container("item", "(0008,1115)/0", {"(fffe,e000)", "NA", "60", "Item", "", ""});
    row("element in item", "(0008,1115)/0/(0020,000e)",
        {"(0020,000e)", "UI", "6", "SeriesInstanceUID", "", "1.2.3"});
    container("nested sequence", "(0008,1115)/0/(0008,1140)",
        {"(0008,1140)", "SQ", "30", "ReferencedImageSequence", "", ""});
    container("nested item", "(0008,1115)/0/(0008,1140)/0", {"(fffe,e000)", "NA", "14", "Item", "", ""});
    row("element two levels deep", "(0008,1115)/0/(0008,1140)/0/(0008,1155)",
        {"(0008,1155)", "UI", "6", "ReferencedSOPInstanceUID", "", "1.2.3"});
    // Item numbers count from 0, so /1 reaches the second item, which holds a different value of
    // its own.
    row("second item", "(0008,1115)/1/(0020,000e)",
        {"(0020,000e)", "UI", "4", "SeriesInstanceUID", "", "4.5"});
}

void TestAttributeTree::rowTexts()
{
    QFETCH(QString, path);
    QFETCH(QStringList, texts);
    QFETCH(bool, whole);
    QFETCH(bool, editable);

    // Every data row writes and parses the rich file afresh, so no row carries state from the row
    // before it.
    const QString file = writeRichFile();
    QVERIFY(!file.isEmpty());
    m_window->parseFile(file);
    const QList<QStandardItem *> row = rowAt(path);
    QCOMPARE(row.size(), 6);
    QStringList actual;
    for (QStandardItem *cell : row)
        actual << cell->text();
    QCOMPARE(actual, texts);
    for (int column = 0; column < 5; ++column)
        QVERIFY(!row[column]->isEditable());
    // A text that is only the start of a binary value is read-only: an edit would store the start alone.
    QCOMPARE(row[5]->isEditable(), editable);
    // The part-shown role and the tooltip follow whole: set and filled for a partial value, false
    // and empty for a whole one.
    QCOMPARE(row[5]->data(PartShownRole).toBool(), !whole);
    QCOMPARE(row[5]->toolTip(), whole ? QString() : partShownToolTip());
    // No colours at load: the marks and highlights come later.
    QCOMPARE(row[5]->data(Qt::BackgroundRole), QVariant());
    QCOMPARE(row[5]->data(Qt::ForegroundRole), QVariant());
}

void TestAttributeTree::metaRowsComeFirstAndAreReadOnly()
{
    m_window->parseFile(writeRichFile());
    QStandardItemModel *attributes = model();
    DcmMetaInfo *meta = m_window->fileFormat()->getMetaInfo();
    // The library's own count of meta elements is the number of meta rows expected at the top of
    // the model.
    const int metaCount = static_cast<int>(meta->card());
    QVERIFY(metaCount >= 5);
    QCOMPARE(attributes->item(0, 0)->text(), QStringLiteral("(0002,0000)"));
    // Each meta row is marked read-only in the Original Value column, carries the warning tooltip
    // on its Value cell, has no child rows and has no editable cell.
    for (int row = 0; row < metaCount; ++row) {
        QCOMPARE(attributes->item(row, 0)->text().left(6), QStringLiteral("(0002,"));
        QCOMPARE(attributes->item(row, 4)->text(), QStringLiteral("Read-only (File Meta Elements)"));
        QCOMPARE(attributes->item(row, 5)->toolTip(),
                 QStringLiteral("Attributes in File Meta Elements should not be edited"));
        QVERIFY(!attributes->item(row, 0)->hasChildren());
        for (int column = 0; column < 6; ++column)
            QVERIFY(!attributes->item(row, column)->isEditable());
    }
    QCOMPARE(rowAt("(0002,0010)")[5]->text(), QStringLiteral("1.2.840.10008.1.2.1"));
    QCOMPARE(rowAt("(0002,0010)")[1]->text(), QStringLiteral("UI"));
    // The dataset begins at row metaCount with (0008,0008), and its Original Value cell is empty,
    // unlike the meta rows above it.
    QCOMPARE(attributes->item(metaCount, 0)->text(), QStringLiteral("(0008,0008)"));
    QCOMPARE(attributes->index(metaCount, 4).data().toString(), QString());
}

void TestAttributeTree::bareDatasetHasNoMetaRows()
{
    const QString file = writeRichFile(false);
    QVERIFY(!file.isEmpty());
    // No preamble, no "DICM": the file starts with the first element's tag.
    QVERIFY(fixtures::readAll(file).startsWith(QByteArray("\x08\x00\x08\x00", 4)));
    m_window->parseFile(file);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(model()->item(0, 0)->text(), QStringLiteral("(0008,0008)"));
    // No row of a bare file has text in the Original Value column.
    for (int row = 0; row < model()->rowCount(); ++row)
        QVERIFY(model()->index(row, 4).data().toString().isEmpty());
    // The deepest path still resolves, so nesting is built without a meta header too.
    QCOMPARE(rowAt("(0008,1115)/0/(0008,1140)/0/(0008,1155)")[5]->text(), QStringLiteral("1.2.3"));
}

void TestAttributeTree::sequencesNestAndAreExpanded()
{
    m_window->parseFile(writeRichFile());
    const QList<QStandardItem *> sequence = rowAt("(0008,1115)");
    QCOMPARE(sequence[0]->rowCount(), 2);
    QCOMPARE(sequence[0]->columnCount(), 6);
    // Child rows hang below column 0 only.
    for (int column = 1; column < 6; ++column)
        QVERIFY(!sequence[column]->hasChildren());
    const QList<QStandardItem *> nested = rowAt("(0008,1115)/0/(0008,1140)");
    QCOMPARE(nested[0]->rowCount(), 1);
    // Every sequence and item is expanded after loading; QVERIFY2 names the path that is not.
    for (const QString &path : {"(0008,1115)", "(0008,1115)/0", "(0008,1115)/0/(0008,1140)",
                                "(0008,1115)/0/(0008,1140)/0", "(0008,1115)/1"})
        QVERIFY2(tree()->isExpanded(rowAt(path)[0]->index()), qPrintable(path));
}

namespace {

// Elements and items below an item, counted the way the tree shows them.
int countRows(DcmItem *item)
{
    // Counts one row per element, and a sequence adds one row for each item plus that item's rows.
    // A sequence holding two items of one element each counts 1 + (1 + 1) + (1 + 1) = 5.
    int rows = 0;
    for (unsigned long i = 0; i < item->card(); ++i) {
        DcmElement *element = item->getElement(i);
        ++rows;
        if (element->ident() == EVR_SQ) {
            auto *sequence = static_cast<DcmSequenceOfItems *>(element);
            for (unsigned long k = 0; k < sequence->card(); ++k)
                rows += 1 + countRows(sequence->getItem(k));
        }
    }
    return rows;
}

int countRows(QStandardItem *parent)
{
    // Counts every descendant row below parent by recursing through column 0 only, where child
    // rows hang. Called on the invisible root item, it counts each row of the tree.
    int rows = parent->rowCount();
    for (int row = 0; row < parent->rowCount(); ++row)
        rows += countRows(parent->child(row, 0));
    return rows;
}

} // namespace

void TestAttributeTree::rowCountMatchesLibrary_data()
{
    // The transfer syntax is stored as an int and cast back to E_TransferSyntax when the file is
    // written.
    QTest::addColumn<int>("xfer");
    QTest::newRow("explicit little endian") << int(EXS_LittleEndianExplicit);
    QTest::newRow("implicit little endian") << int(EXS_LittleEndianImplicit);
    QTest::newRow("explicit big endian") << int(EXS_BigEndianExplicit);
    QTest::newRow("deflated") << int(EXS_DeflatedLittleEndianExplicit);
    QTest::newRow("JPEG lossless") << int(EXS_JPEGProcess14SV1);
}

void TestAttributeTree::rowCountMatchesLibrary()
{
    QFETCH(int, xfer);
    // The window registers the codecs, so the compressed fixture can be written now.
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 16, 16);
    DcmItem *item = attributerows::addItem(*dataset, DCM_ReferencedSeriesSequence);
    item->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3");
    const QString file = m_dir->filePath("xfer.dcm");
    QCOMPARE(fixtures::writeFile(file, *dataset, E_TransferSyntax(xfer)), QStringLiteral("Normal"));

    m_window->parseFile(file);
    QVERIFY(!QApplication::activeModalWidget());
    DcmFileFormat *fileFormat = m_window->fileFormat();
    // Whatever the transfer syntax, the tree holds one row per meta element, dataset element and
    // item, as the library counts them after reading.
    QCOMPARE(countRows(model()->invisibleRootItem()),
             countRows(fileFormat->getMetaInfo()) + countRows(fileFormat->getDataset()));
    QCOMPARE(rowAt("(0008,1115)/0/(0020,000e)")[5]->text(), QStringLiteral("1.2.3"));
    // The pixel data row is present for every transfer syntax, the compressed one included.
    QVERIFY(!rowAt("(7fe0,0010)").isEmpty());
}

void TestAttributeTree::reopeningReplacesRows()
{
    const QString rich = writeRichFile();
    const QString basic = m_dir->filePath("basic.dcm");
    QCOMPARE(fixtures::writeBasicFile(basic), QStringLiteral("Normal"));
    m_window->parseFile(rich);
    const int richRows = model()->rowCount();
    m_window->parseFile(basic);
    // Fewer rows after the basic file show that the old rows were dropped rather than kept
    // alongside the new ones.
    QVERIFY(model()->rowCount() < richRows);
    QCOMPARE(model()->columnCount(), 6);
    QCOMPARE(model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Original Value"));
    QVERIFY(rowAt("(0008,1115)").isEmpty());
    m_window->parseFile(rich);
    // Reopening the rich file gives the first count again, so rows are replaced, not appended.
    QCOMPARE(model()->rowCount(), richRows);
}

// A row never edited has no Original Value cell, which is a sixth of the cells of a large file: the index
// reads as an empty read-only cell (no editor opens there), and a write makes a read-only cell.
void TestAttributeTree::emptyOriginalValueCellsAreLeftOut()
{
    const auto dataset = fixtures::basicDataset();
    DcmFileFormat fileFormat(dataset.get()); // a copy
    AttributeModel model;
    // The model is filled straight from a DcmFileFormat, with no window involved.
    appendAttributeRows(model, fileFormat);
    const QList<QStandardItem *> found = model.findItems("(0010,0020)");
    QCOMPARE(found.size(), 1);
    // The index is valid even though the row has no item in that column; the checks below read it
    // through the model.
    const QModelIndex original = model.index(found.first()->row(), OriginalValueColumn);
    QVERIFY(!model.invisibleRootItem()->child(original.row(), OriginalValueColumn));
    QCOMPARE(original.data().toString(), QString());
    // Through flags() the missing cell is selectable but not editable, while the Value cell of the
    // same row is editable.
    QVERIFY(!(model.flags(original) & Qt::ItemIsEditable));
    QVERIFY(model.flags(original) & Qt::ItemIsSelectable);
    QVERIFY(model.flags(original.siblingAtColumn(ValueColumn)) & Qt::ItemIsEditable);

    // Writing to the missing cell creates its item with the given text, and that new item is
    // read-only too.
    QVERIFY(model.setData(original, QStringLiteral("ID42")));
    const QStandardItem *made = model.invisibleRootItem()->child(original.row(), OriginalValueColumn);
    QVERIFY(made);
    QCOMPARE(made->text(), QStringLiteral("ID42"));
    QVERIFY(!made->isEditable());
    QVERIFY(!(model.flags(original) & Qt::ItemIsEditable));
}

QTEST_MAIN(TestAttributeTree)
#include "tst_attributetree.moc"
