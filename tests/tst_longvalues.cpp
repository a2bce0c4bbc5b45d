// Qt
#include <QDir>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"

// Kestrin
#include "window/mainwindow.h"
#include "engine/attributes/attributetexts.h"
#include "tests/attributerows.h"
#include "tests/dicomfixtures.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

#include <vector>

// Long values in the window: a value whose text would be too long shows its start, cut, in a read-only
// cell that ">>" does not copy, so the cut text is never stored; "Save" still writes the whole value; a
// large binary value stays in the file while the tree shows it.
class TestLongValues : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cutValueIsShownReadOnly();
    void cutValueIsNotCopiedToTable();
    void saveWritesWholeValue();
    void largeBinaryValueStaysInFile();
    void valueShownByItsStartIsNotCopied();

private:
    void openLongFile();
    QList<QStandardItem *> row(const QString &path) const;
    QStringList copyToTable(const QStringList &paths);

    QString m_source;
};

namespace {

const unsigned long UsCount = 2000000;
const unsigned long ObSize = 1 << 20;

// The element's bytes as the library reads them.
QByteArray valueBytes(const QString &path, const DcmTagKey &tag)
{
    DcmFileFormat file;
    DcmElement *element = nullptr;
    Uint8 *bytes = nullptr;
    if (file.loadFile(OFFilename(path.toUtf8().constData())).bad() ||
        file.getDataset()->findAndGetElement(tag, element).bad())
        return QByteArray();
    if (element->ident() == EVR_US) {
        Uint16 *words = nullptr;
        element->getUint16Array(words);
        bytes = reinterpret_cast<Uint8 *>(words);
    } else {
        element->getUint8Array(bytes);
    }
    return bytes ? QByteArray(reinterpret_cast<const char *>(bytes), int(element->getLength()))
                 : QByteArray();
}

} // namespace

void TestLongValues::init()
{
    QVERIFY(makeFolder({"src"}, "src"));

    // 2 million US values (a text of about 13 million characters) and an OB value of 1 MiB, in implicit VR,
    // where a US value can be that long.
    auto dataset = fixtures::basicDataset();
    std::vector<Uint16> numbers(UsCount);
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = Uint16(i * 7);
    dataset->putAndInsertUint16Array(DCM_AcquisitionMatrix, numbers.data(), UsCount);
    std::vector<Uint8> document(ObSize, 0x5a);
    document[0] = 0xab;
    dataset->putAndInsertUint8Array(DCM_EncapsulatedDocument, document.data(), ObSize);
    m_source = m_dir->filePath("src/long.dcm");
    QCOMPARE(fixtures::writeFile(m_source, *dataset, EXS_LittleEndianImplicit), QString("Normal"));

    QVERIFY(openWindow());
}

void TestLongValues::cleanup()
{
    tearDown();
}

void TestLongValues::openLongFile()
{
    QVERIFY(windowactions::openByClick(m_window, m_source));
}

QList<QStandardItem *> TestLongValues::row(const QString &path) const
{
    return attributerows::rowAt(attributerows::model(m_window), path);
}

// Selects the rows at paths, presses ">>" and returns the Tag texts the table then holds.
QStringList TestLongValues::copyToTable(const QStringList &paths)
{
    QTreeView *tree = attributerows::tree(m_window);
    for (const QString &path : paths)
        tree->selectionModel()->select(row(path).first()->index(),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_window->findChild<QPushButton *>("btnAddTags")->click();
    const QAbstractItemModel *table = m_window->findChild<QTableView *>("tableModifyTags")->model();
    QStringList tags;
    for (int i = 0; i < table->rowCount(); ++i)
        tags << table->index(i, 0).data().toString();
    return tags;
}

void TestLongValues::cutValueIsShownReadOnly()
{
    openLongFile();
    const QList<QStandardItem *> cut = row("(0018,1310)");
    QCOMPARE(cut.size(), 6);
    const QString text = cut[5]->text();
    QVERIFY(text.startsWith("0/7/14/21/"));
    QVERIFY(text.endsWith(QChar(0x2026)));
    QVERIFY(text.size() <= MaxValueTextLength + 1);
    QVERIFY(!cut[5]->isEditable());
    QCOMPARE(cut[5]->toolTip(), cutValueToolTip(UsCount));
    QVERIFY(cut[5]->toolTip().contains("2000000 values"));
    QVERIFY(!attributerows::editCell(attributerows::tree(m_window), cut[5]->index(), "1/2/3"));
    QCOMPARE(cut[5]->text(), text);

    // The other rows are as before: whole and editable.
    const QList<QStandardItem *> name = row("(0010,0010)");
    QCOMPARE(name[5]->text(), QString("Doe^John"));
    QVERIFY(name[5]->isEditable());
    QVERIFY(name[5]->toolTip().isEmpty());
}

void TestLongValues::cutValueIsNotCopiedToTable()
{
    openLongFile();
    QCOMPARE(copyToTable({"(0018,1310)", "(0010,0010)"}), QStringList{"(0010,0010)"});
    QCOMPARE(windowactions::logLines(m_window),
             QStringList{"Not added: (0018,1310): the value is too long to show in full"});
}

// The copy holds all 2 million values, whatever the tree showed of them.
void TestLongValues::saveWritesWholeValue()
{
    openLongFile();
    m_window->findChild<QPushButton *>("btnApply")->click();

    const QString copy = m_dir->filePath("src/mod/long.dcm");
    QCOMPARE(windowactions::logLines(m_window), QStringList{"Saved to: " + copy});
    const QByteArray written = valueBytes(copy, DCM_AcquisitionMatrix);
    QCOMPARE(written.size(), int(UsCount * 2));
    QVERIFY(written == valueBytes(m_source, DCM_AcquisitionMatrix));
    QVERIFY(valueBytes(copy, DCM_EncapsulatedDocument) == valueBytes(m_source, DCM_EncapsulatedDocument));
}

// Opening shows the first byte of the OB value without reading the value into memory.
void TestLongValues::largeBinaryValueStaysInFile()
{
    openLongFile();
    QCOMPARE(row("(0042,0011)").value(5)->text(), QString("ab"));
    DcmElement *document = nullptr;
    QVERIFY(
        m_window->fileFormat()->getDataset()->findAndGetElement(DCM_EncapsulatedDocument, document).good());
    QVERIFY(!document->valueLoaded());
    DcmElement *numbers = nullptr;
    QVERIFY(m_window->fileFormat()->getDataset()->findAndGetElement(DCM_AcquisitionMatrix, numbers).good());
    QVERIFY(!numbers->valueLoaded());
}

// Pixel data and an OF value show their first word and number: read-only cells that ">>" does not copy,
// so "Save All" cannot turn the whole value into that start.
void TestLongValues::valueShownByItsStartIsNotCopied()
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 64, 64);
    const Float32 grid[] = {0.5f, 0.25f, 0.125f};
    dataset->putAndInsertFloat32Array(DCM_VectorGridData, grid, 3);
    const QString source = m_dir->filePath("src/image.dcm");
    QCOMPARE(fixtures::writeFile(source, *dataset), QString("Normal"));
    QVERIFY(windowactions::openByClick(m_window, source));

    for (const QString &path : {"(0064,0009)", "(7fe0,0010)"}) {
        QStandardItem *value = row(path).value(5);
        QVERIFY(!value->isEditable());
        QVERIFY(!attributerows::editCell(attributerows::tree(m_window), value->index(), "1"));
    }
    QCOMPARE(row("(7fe0,0010)").value(5)->text(), QString("0000"));
    QCOMPARE(copyToTable({"(0010,0010)", "(0064,0009)", "(7fe0,0010)"}), QStringList{"(0010,0010)"});
    QCOMPARE(windowactions::logLines(m_window),
             (QStringList{"Not added: (0064,0009): only the start of the value is shown",
                          "Not added: (7fe0,0010): only the start of the value is shown"}));
}

QTEST_MAIN(TestLongValues)
#include "tst_longvalues.moc"
