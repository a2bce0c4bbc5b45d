// Qt
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcpath.h"
#include "dcmtk/dcmdata/dcvrpn.h"
#include "dcmtk/dcmdata/dcvr.h"

// Kestrin
#include "engine/attributes/dicomcharset.h"
#include "tests/charsetsamples.h"
#include "tests/dicomfixtures.h"

// Reading and writing text in a file's Specific Character Set: the character-set samples of
// python3-pydicom against pydicom's own decoding, the set that applies inside sequence items, the
// bytes written for each kind of set and the texts that a set cannot hold.
class TestDicomCharset : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void samplesDecodeAsPydicom_data();
    void samplesDecodeAsPydicom();
    void itemsInheritOrDeclareTheirSet_data();
    void itemsInheritOrDeclareTheirSet();
    void metaHeaderAndLooseObjectsHaveNoSet();
    void overlongSetValueNotRead();
    void decodeOneValue_data();
    void decodeOneValue();
    void backslashSplitsOnlyAsDelimiter_data();
    void backslashSplitsOnlyAsDelimiter();
    void encodeWritesTheSetsBytes_data();
    void encodeWritesTheSetsBytes();
    void encodeRefused_data();
    void encodeRefused();
    void onlyTextVrsCarryTheSet_data();
    void onlyTextVrsCarryTheSet();

private:
    QTemporaryDir *m_dir = nullptr;
};

namespace {

// The object at a DCMTK path such as "(0032,1064)[0].(0010,0010)" or "(0032,1064)[0]", or null.
DcmObject *objectAt(DcmItem &dataset, const QString &path)
{
    // findOrCreatePath with OFFalse only searches, so a path that is absent from the dataset fails
    // here instead of adding elements to it.
    DcmPathProcessor processor;
    if (processor.findOrCreatePath(&dataset, path.toLatin1().constData(), OFFalse).bad())
        return nullptr;
    OFList<DcmPath *> results;
    processor.getResults(results);
    // Only the first result is used. Each DcmPath lists the objects from the dataset downward, and
    // back() is the one the path ends on. That object is an item when the path ends in "[n]".
    return results.empty() ? nullptr : results.front()->back()->m_obj;
}

// The element's whole string as stored, values separated by backslashes.
QByteArray rawString(DcmObject *object)
{
    char *value = nullptr;
    auto *element = dynamic_cast<DcmElement *>(object);
    // An object that is not an element, such as an item, gives an empty array, and so does a
    // failed or null read. Callers treat that as no value.
    if (!element || element->getString(value).bad() || !value)
        return QByteArray();
    // getLength bounds the copy instead of a terminating zero. trimmed then drops surrounding
    // whitespace, including the space that pads an odd-length value to even length.
    return QByteArray(value, int(element->getLength())).trimmed();
}

DicomCharset charset(const QString &value)
{
    // Builds the set from terms spelt as the attribute would hold them, so the row tables below
    // also check how set names are parsed.
    return DicomCharset::fromAttributeValue(value);
}

} // namespace

void TestDicomCharset::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestDicomCharset::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestDicomCharset::samplesDecodeAsPydicom_data()
{
    // The rows, and the columns file, path, terms and expected, come from charsetsamples.
    charsetsamples::addSampleRows();
}

void TestDicomCharset::samplesDecodeAsPydicom()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, terms);
    QFETCH(QString, expected);
    const QString samplePath = charsetsamples::samplePath(file);
    // An empty sample path means the samples are absent on this system, so the row is skipped
    // rather than failed.
    if (samplePath.isEmpty())
        QSKIP("python3-pydicom's character-set samples are not installed");

    DcmFileFormat fileFormat;
    QVERIFY(fileFormat.loadFile(samplePath.toUtf8().constData()).good());
    DcmObject *element = objectAt(*fileFormat.getDataset(), path);
    QVERIFY(element);
    // The set is looked up from the element itself, so this checks which Specific Character Set
    // governs that position in the file, spelt as terms.
    const DicomCharset applying = DicomCharset::applyingTo(element);
    QCOMPARE(applying.name(), terms);

    const QByteArray raw = rawString(element);
    // Multi-valued elements are compared with their values joined by backslashes, the same form
    // the expected column uses.
    QCOMPARE(decodeValues(raw, applying).join('\\'), expected);
    // decodeText is compared as well only for rows that hold a single value.
    if (!expected.contains('\\'))
        QCOMPARE(decodeText(raw, applying), expected);

    // What reads back as the text is written again, and reads back the same.
    QByteArray encoded;
    QString reason;
    // QVERIFY2 shows encodeText's reason when it refuses the text.
    QVERIFY2(encodeText(expected, applying, &encoded, &reason), qPrintable(reason));
    // The encoded bytes are not compared with raw; only the text they decode to is checked.
    QCOMPARE(decodeValues(encoded, applying).join('\\'), expected);
}

void TestDicomCharset::itemsInheritOrDeclareTheirSet_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dataset element") << "(0010,0010)"
                                     << "ISO_IR 100" << QStringLiteral("M\u00fcller^Hans");
    QTest::newRow("item without its own set") << "(0032,1064)[1].(0008,0104)"
                                              << "ISO_IR 100" << QStringLiteral("Gr\u00fcn");
    // An item has no text of its own. Its expected is null, so only the set that applies to the
    // item is checked: the set the item itself declares.
    QTest::newRow("the item itself") << "(0032,1064)[0]"
                                     << "\\ISO 2022 IR 87" << QString();
    QTest::newRow("item declaring its own set") << "(0032,1064)[0].(0008,0104)"
                                                << "\\ISO 2022 IR 87" << QStringLiteral("\u5c71\u7530");
    // This nested item declares nothing. It must get the set of its parent item, not the dataset's
    // Latin-1.
    QTest::newRow("nested item inheriting from its item")
        << "(0032,1064)[0].(0040,a043)[0].(0008,0104)"
        << "\\ISO 2022 IR 87" << QStringLiteral("\u592a\u90ce");
    // An item that declares an empty Specific Character Set reports an empty name instead of
    // inheriting the dataset's ISO_IR 100. Its UTF-8 bytes then decode to the same text that item
    // 1 gives from Latin-1.
    QTest::newRow("item declaring an empty set: default repertoire") << "(0032,1064)[2].(0008,0104)"
                                                                     << "" << QStringLiteral("Gr\u00fcn");
}

// A file written by DCMTK: a Latin-1 dataset whose sequence has a Japanese item (with a nested item), an
// item that declares nothing, and an item that declares an empty set and holds UTF-8.
void TestDicomCharset::itemsInheritOrDeclareTheirSet()
{
    QFETCH(QString, path);
    QFETCH(QString, terms);
    QFETCH(QString, expected);

    auto dataset = fixtures::basicDataset();
    // The dataset declares Latin-1, which the patient name and item 1 inherit.
    dataset->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    dataset->putAndInsertString(DCM_PatientName, "M\xfcller^Hans");
    DcmItem *japanese = nullptr;
    DcmItem *plain = nullptr;
    DcmItem *empty = nullptr;
    DcmItem *nested = nullptr;
    // Items 0, 1 and 2 of the sequence are created in order, and each must exist before text is
    // put into it.
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_RequestedProcedureCodeSequence, japanese, 0).good());
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_RequestedProcedureCodeSequence, plain, 1).good());
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_RequestedProcedureCodeSequence, empty, 2).good());
    // The value starts with a backslash, so value 1 is empty and value 2 names the kanji set. The
    // expected terms repeat it with that leading backslash.
    japanese->putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    // The code meaning is stored already encoded with ISO 2022 escape sequences, so the file holds
    // these bytes as given.
    japanese->putAndInsertString(DCM_CodeMeaning, "\x1b$B;3ED\x1b(B");
    QVERIFY(japanese->findOrCreateSequenceItem(DCM_ConceptNameCodeSequence, nested, 0).good());
    nested->putAndInsertString(DCM_CodeMeaning, "\x1b$BB@O:\x1b(B");
    plain->putAndInsertString(DCM_CodeMeaning, "Gr\xfcn");
    empty->putAndInsertString(DCM_SpecificCharacterSet, "");
    empty->putAndInsertString(DCM_CodeMeaning, "Gr\xc3\xbcn");
    const QString file = m_dir->filePath("items.dcm");
    // The file is written and loaded again, so the sets come from items as DCMTK parses them
    // rather than from the objects built in memory.
    QCOMPARE(fixtures::writeFile(file, *dataset), QString("Normal"));

    DcmFileFormat fileFormat;
    QVERIFY(fileFormat.loadFile(file.toUtf8().constData()).good());
    DcmObject *object = objectAt(*fileFormat.getDataset(), path);
    QVERIFY(object);
    const DicomCharset applying = DicomCharset::applyingTo(object);
    QCOMPARE(applying.name(), terms);
    // A null expected, used for the item row, skips decoding because an item has no string.
    if (!expected.isNull())
        QCOMPARE(decodeText(rawString(object), applying), expected);
}

// A Specific Character Set longer than all defined terms together names no set, and is never read: a damaged
// file may claim gigabytes for it, which reading would allocate and fill.
void TestDicomCharset::overlongSetValueNotRead()
{
    auto dataset = fixtures::basicDataset();
    QStringList terms;
    // 500 terms of 10 characters each, joined by 499 backslashes, make 5499 bytes. Padded to even
    // length this gives the 5500 bytes that the expected name reports.
    for (int i = 0; i < 500; ++i)
        terms << "ISO_IR 100";
    dataset->putAndInsertString(DCM_SpecificCharacterSet, terms.join('\\').toLatin1().constData());
    const QString file = m_dir->filePath("long.dcm");
    QCOMPARE(fixtures::writeFile(file, *dataset), QString("Normal"));

    DcmFileFormat fileFormat;
    // loadFile's default read limit of 4096 bytes leaves the 5500-byte value unloaded, which the
    // check below confirms.
    QVERIFY(fileFormat.loadFile(file.toUtf8().constData()).good());
    DcmElement *element = nullptr;
    QVERIFY(fileFormat.getDataset()->findAndGetElement(DCM_SpecificCharacterSet, element, OFFalse).good());
    // valueLoaded is checked both before and after applyingTo, so the lookup itself is shown not
    // to load the value.
    QVERIFY(!element->valueLoaded());
    const DicomCharset applying = DicomCharset::applyingTo(fileFormat.getDataset());
    // The name describes the value by its length, because its text was never read.
    QCOMPARE(applying.name(), QString("(a value of 5500 bytes)"));
    // A set that was never read is not taken as UTF-8.
    QVERIFY(!applying.isUtf8());
    QVERIFY(!element->valueLoaded());
}

// The file meta information is never in the dataset's set; an element in no item has no set to inherit.
void TestDicomCharset::metaHeaderAndLooseObjectsHaveNoSet()
{
    DcmFileFormat fileFormat;
    // The dataset declares Latin-1, so a lookup that crossed into the meta header would report
    // ISO_IR 100 there instead of UTF-8.
    fileFormat.getDataset()->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    fileFormat.getMetaInfo()->putAndInsertString(DCM_SourceApplicationEntityTitle, "KESTRIN");
    DcmElement *meta = nullptr;
    QVERIFY(fileFormat.getMetaInfo()->findAndGetElement(DCM_SourceApplicationEntityTitle, meta).good());
    QCOMPARE(DicomCharset::applyingTo(fileFormat.getDataset()).name(), QString("ISO_IR 100"));
    QVERIFY(DicomCharset::applyingTo(meta).isUtf8());
    QVERIFY(DicomCharset::applyingTo(fileFormat.getMetaInfo()).isUtf8());
    // Built on its own, this element has no parent item in which to find a set.
    DcmPersonName loose(DCM_PatientName);
    QVERIFY(DicomCharset::applyingTo(&loose).isUtf8());
    // A null object is accepted and yields UTF-8 too.
    QVERIFY(DicomCharset::applyingTo(nullptr).isUtf8());
}

void TestDicomCharset::decodeOneValue_data()
{
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");

    const QString muller = QStringLiteral("M\u00fcller");
    QTest::newRow("no set: UTF-8") << "" << QByteArray("M\xc3\xbcller") << muller;
    QTest::newRow("ISO_IR 6: UTF-8") << "ISO_IR 6" << QByteArray("M\xc3\xbcller") << muller;
    QTest::newRow("Latin-1") << "ISO_IR 100" << QByteArray("M\xfcller") << muller;
    // The missing blank in "ISO_IR100" is still accepted as Latin-1.
    QTest::newRow("Latin-1, loosely spelt") << "ISO_IR100" << QByteArray("M\xfcller") << muller;
    QTest::newRow("Latin-2") << "ISO_IR 101" << QByteArray("\xa3\xf3\x64\xbc")
                             << QStringLiteral("\u0141\u00f3d\u017a");
    QTest::newRow("Latin-9 euro") << "ISO_IR 203" << QByteArray("\xa4") << QStringLiteral("\u20ac");
    QTest::newRow("Thai") << "ISO_IR 166" << QByteArray("\xa1") << QStringLiteral("\u0e01");
    QTest::newRow("half-width katakana")
        << "ISO_IR 13" << QByteArray("\xd4\xcf") << QStringLiteral("\uff94\uff8f");
    QTest::newRow("GBK") << "GBK" << QByteArray("\xcd\xf5") << QStringLiteral("\u738b");
    // Value 1 gives G1 Latin-1, and the escape in the bytes switches G1 to Greek partway through
    // the value.
    QTest::newRow("ISO 2022 Latin-1 switched to Greek")
        << "ISO 2022 IR 100\\ISO 2022 IR 126" << QByteArray("M\xfc\x1b-F\xc4")
        << QStringLiteral("M\u00fc\u0394");
    // The JIS X 0212 set is entered only through the escape in the bytes. The result is muller, so
    // one word comes back whole from two sets.
    QTest::newRow("ISO 2022 JIS X 0212")
        << "\\ISO 2022 IR 87\\ISO 2022 IR 159" << QByteArray("M\x1b$(D+d\x1b(Bller") << muller;
    // The example of DICOM's Chinese annex for GB 2312 with code extension.
    QTest::newRow("ISO 2022 GB 2312")
        << "\\ISO 2022 IR 58" << QByteArray("Zhang^XiaoDong=\x1b$)A\xd5\xc5^\x1b$)A\xd0\xa1\xb6\xab=")
        << QStringLiteral("Zhang^XiaoDong=\u5f20^\u5c0f\u4e1c=");
    // One byte of the kanji equals a backslash, and decodeText keeps it inside the character.
    QTest::newRow("ISO 2022 with a backslash inside a kanji")
        << "\\ISO 2022 IR 87" << QByteArray("\x1b$B$\\\x1b(B") << QStringLiteral("\u307c");

    // Bytes that the set cannot decode are read as UTF-8, as without a set.
    QTest::newRow("UTF-8 in a Japanese file") << "\\ISO 2022 IR 87" << QByteArray("M\xc3\xbcller") << muller;
    // An escape the set does not know makes the whole value fall back to UTF-8, so the escape's
    // own bytes appear as characters.
    QTest::newRow("unknown escape sequence")
        << "\\ISO 2022 IR 87" << QByteArray("\x1b(Z\xc3\xbc") << QStringLiteral("\x1b(Z\u00fc");
    // A kanji with only its first byte present also falls back, leaving the bytes as characters.
    QTest::newRow("kanji cut off") << "\\ISO 2022 IR 87" << QByteArray("\x1b$B;")
                                   << QStringLiteral("\x1b$B;");
    // A lone GB18030 lead byte is not valid UTF-8 either. The expected text is whatever
    // QString::fromUtf8 makes of that byte.
    QTest::newRow("GB18030 character cut off")
        << "GB18030" << QByteArray("\xcd") << QString::fromUtf8("\xcd");
    // In the UTF-8 fallback, the first byte is invalid and becomes U+FFFD, while the next two
    // bytes decode together as one character.
    QTest::newRow("byte outside Arabic")
        << "ISO_IR 127" << QByteArray("\xa1\xc3\xa9") << QStringLiteral("\ufffd\u00e9");
    // An unknown set name does not fail; its bytes are read as UTF-8.
    QTest::newRow("unknown set") << "ISO_IR 999" << QByteArray("M\xc3\xbcller") << muller;
}

void TestDicomCharset::decodeOneValue()
{
    QFETCH(QString, terms);
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    QCOMPARE(decodeText(raw, charset(terms)), expected);
}

void TestDicomCharset::backslashSplitsOnlyAsDelimiter_data()
{
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("Latin-1") << "ISO_IR 100" << QByteArray("M\xfcller\\Roe")
                             << QStringList{"M\u00fcller", "Roe"};
    // Two backslashes in a row make an empty middle value, which is kept in the list.
    QTest::newRow("UTF-8 with an empty value")
        << "ISO_IR 192" << QByteArray("\xc3\xbc\\\\x") << QStringList{"\u00fc", "", "x"};
    // U+4E57 is 81 5C in GBK: its trail byte is no delimiter.
    QTest::newRow("GBK trail byte") << "GBK" << QByteArray("\x81\\\\B") << QStringList{"\u4e57", "B"};
    // Only the backslash outside the kanji run splits the values.
    QTest::newRow("kanji byte 5C, then a delimiter")
        << "\\ISO 2022 IR 87" << QByteArray("\x1b$B$\\\x1b(B\\A") << QStringList{"\u307c", "A"};
    // A kanji whose first byte is the backslash byte stays one character in a single value.
    QTest::newRow("kanji lead byte 5C")
        << "\\ISO 2022 IR 87" << QByteArray("\x1b$B\\M\x1b(B") << QStringList{"\u5be8"};
    // Every value starts in the sets of value 1, whatever the value before switched to.
    QTest::newRow("G1 set reset per value")
        << "ISO 2022 IR 100\\ISO 2022 IR 126" << QByteArray("\x1b-F\xc4\\\xc4")
        << QStringList{"\u0394", "\u00c4"};
    // Each value is decoded on its own. The second value falls back to UTF-8, but the first still
    // decodes in the set.
    QTest::newRow("one undecodable value")
        << "ISO_IR 127" << QByteArray("\xe2\\\xa1\xc3\xa9") << QStringList{"\u0642", "\ufffd\u00e9"};
}

void TestDicomCharset::backslashSplitsOnlyAsDelimiter()
{
    QFETCH(QString, terms);
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, expected);
    // Whole lists are compared, which checks both the number of values and their order.
    QCOMPARE(decodeValues(raw, charset(terms)), expected);
}

void TestDicomCharset::encodeWritesTheSetsBytes_data()
{
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    const QString muller = QStringLiteral("M\u00fcller");
    // With no set, text is written as UTF-8, the same as ISO_IR 6 in the next row.
    QTest::newRow("no set: UTF-8") << "" << muller << QByteArray("M\xc3\xbcller");
    QTest::newRow("ISO_IR 6: UTF-8") << "ISO_IR 6" << muller << QByteArray("M\xc3\xbcller");
    QTest::newRow("ISO_IR 192") << "ISO_IR 192" << QStringLiteral("\u738b^\u5c0f\u6771")
                                << QByteArray("\xe7\x8e\x8b^\xe5\xb0\x8f\xe6\x9d\xb1");
    QTest::newRow("Latin-1") << "ISO_IR 100" << muller << QByteArray("M\xfcller");
    // A backslash in the text separates values and is written as the delimiter byte.
    QTest::newRow("Latin-1 two values")
        << "ISO_IR 100" << QStringLiteral("M\u00fcller\\G\u00fcnther") << QByteArray("M\xfcller\\G\xfcnther");
    QTest::newRow("Greek (chrGreek)")
        << "ISO_IR 126" << QStringLiteral("\u0394\u03b9\u03bf\u03bd\u03c5\u03c3\u03b9\u03bf\u03c2")
        << QByteArray("\xc4\xe9\xef\xed\xf5\xf3\xe9\xef\xf2");
    // The ASCII letters mixed into the Cyrillic stay single ASCII bytes.
    QTest::newRow("Cyrillic (chrRuss)")
        << "ISO_IR 144" << QStringLiteral("\u041b\u044e\u043ace\u043c\u0431yp\u0433")
        << QByteArray("\xbb\xee\xda"
                      "ce\xdc\xd1yp\xd3");
    QTest::newRow("GB18030 (chrX2)") << "GB18030" << QStringLiteral("Wang^XiaoDong=\u738b^\u5c0f\u4e1c=")
                                     << QByteArray("Wang^XiaoDong=\xcd\xf5^\xd0\xa1\xb6\xab=");
    // Text made only of ASCII needs no escape sequence, even under a set that declares kanji.
    QTest::newRow("ASCII in a Japanese file") << "\\ISO 2022 IR 87"
                                              << "Doe^John" << QByteArray("Doe^John");
    // The ISO 2022 samples byte for byte: back to value 1's G0 before "^", "=" and at the end; a G1 set
    // that value 1 does not name is designated again behind every delimiter.
    QTest::newRow("Japanese (chrH31)")
        << "\\ISO 2022 IR 87"
        << QStringLiteral("Yamada^Tarou=\u5c71\u7530^\u592a\u90ce=\u3084\u307e\u3060^\u305f\u308d\u3046")
        << QByteArray("Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B");
    // Value 1 is IR 13 here, so each return before a delimiter uses IR 13's G0 escape instead of
    // the one in chrH31.
    QTest::newRow("Japanese with katakana (chrH32)")
        << "ISO 2022 IR 13\\ISO 2022 IR 87"
        << QStringLiteral("\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73=\u5c71\u7530^\u592a\u90ce="
                          "\u3084\u307e\u3060^\u305f\u308d\u3046")
        << QByteArray("\xd4\xcf\xc0\xde^\xc0\xdb\xb3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J=\x1b$B$d$^$@\x1b(J^"
                      "\x1b$B$?$m$&\x1b(J");
    QTest::newRow("Korean (chrI2)") << "\\ISO 2022 IR 149"
                                    << QStringLiteral("Hong^Gildong=\u6d2a^\u5409\u6d1e=\ud64d^\uae38\ub3d9")
                                    << QByteArray("Hong^Gildong=\x1b$)C\xfb\xf3^\x1b$)C\xd1\xce\xd4\xd7=\x1b$"
                                                  ")C\xc8\xab^\x1b$)C\xb1\xe6\xb5\xbf");
    QTest::newRow("Chinese GB 2312") << "\\ISO 2022 IR 58"
                                     << QStringLiteral("Zhang^XiaoDong=\u5f20^\u5c0f\u4e1c=")
                                     << QByteArray("Zhang^XiaoDong=\x1b$)A\xd5\xc5^\x1b$)A\xd0\xa1\xb6\xab=");
    // Each value ends back in value 1's set, and the next value designates kanji again, so the
    // backslash between them is a plain delimiter byte.
    QTest::newRow("Japanese two values") << "\\ISO 2022 IR 87" << QStringLiteral("\u5c71\\\u5ddd")
                                         << QByteArray("\x1b$B;3\x1b(B\\\x1b$B@n\x1b(B");
    // The ü is missing from IR 87, so it is written through IR 159, which value 3 of terms lists.
    QTest::newRow("JIS X 0212 for what JIS X 0208 lacks")
        << "\\ISO 2022 IR 87\\ISO 2022 IR 159" << muller << QByteArray("M\x1b$(D+d\x1b(Bller");
    // After the Greek character, G1 is switched back to Latin-1 before "^", so the final ü is
    // written in value 1's set.
    QTest::newRow("Latin-1 G1 beside Greek")
        << "ISO 2022 IR 100\\ISO 2022 IR 126" << QStringLiteral("M\u00fc\u0394^\u00fc")
        << QByteArray("M\xfc\x1b-F\xc4\x1b-A^\xfc");
}

void TestDicomCharset::encodeWritesTheSetsBytes()
{
    QFETCH(QString, terms);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QByteArray out;
    QString reason;
    // QVERIFY2 shows why a row was refused.
    QVERIFY2(encodeText(text, charset(terms), &out, &reason), qPrintable(reason));
    QCOMPARE(out, expected);
    // Each row is also checked in the other direction. decodeValues of the exact bytes, joined by
    // backslashes, must give the text back, so multi-valued texts round-trip too.
    QCOMPARE(decodeValues(out, charset(terms)).join('\\'), text);
}

void TestDicomCharset::encodeRefused_data()
{
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("Chinese into Latin-1")
        << "ISO_IR 100" << QStringLiteral("Wang^\u738b")
        << QStringLiteral("the character set ISO_IR 100 cannot hold \"\u738b\"");
    // The reason quotes only the character that does not fit, not the whole text.
    QTest::newRow("Latin-1 into Greek")
        << "ISO_IR 126" << QStringLiteral("M\u00fcller")
        << QStringLiteral("the character set ISO_IR 126 cannot hold \"\u00fc\"");
    QTest::newRow("kanji into half-width katakana")
        << "ISO_IR 13" << QStringLiteral("\u5c71")
        << QStringLiteral("the character set ISO_IR 13 cannot hold \"\u5c71\"");
    QTest::newRow("umlaut into JIS X 0208")
        << "\\ISO 2022 IR 87" << QStringLiteral("M\u00fcller")
        << QStringLiteral("the character set \\ISO 2022 IR 87 cannot hold \"\u00fc\"");
    // CP949 holds U+B620; KS X 1001, the set of ISO 2022 IR 149, does not.
    QTest::newRow("hangul outside KS X 1001")
        << "\\ISO 2022 IR 149" << QStringLiteral("\ub620")
        << QStringLiteral("the character set \\ISO 2022 IR 149 cannot hold \"\ub620\"");
    // For a set the program cannot write, the reason names the terms without the leading backslash
    // they have here. A set it can write keeps the backslash, as in the rows above.
    QTest::newRow("ISO 2022 set this program does not know")
        << "\\ISO 2022 IR 999" << QStringLiteral("\u5c71")
        << QStringLiteral("the character set ISO 2022 IR 999 cannot be written by this program");
    QTest::newRow("unknown set") << "LATIN1" << QStringLiteral("M\u00fcller")
                                 << QStringLiteral(
                                        "the character set LATIN1 cannot be written by this program");
}

void TestDicomCharset::encodeRefused()
{
    QFETCH(QString, terms);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    // out is preset so the test can see that a refusal leaves the caller's buffer unchanged.
    QByteArray out("untouched");
    QString why;
    QVERIFY(!encodeText(text, charset(terms), &out, &why));
    QCOMPARE(why, reason);
    QCOMPARE(out, QByteArray("untouched"));
}

void TestDicomCharset::onlyTextVrsCarryTheSet_data()
{
    QTest::addColumn<QString>("vr");
    QTest::addColumn<bool>("carries");
    // These seven text VRs are the ones expected to carry the set.
    for (const char *vr : {"PN", "SH", "LO", "ST", "LT", "UT", "UC"})
        QTest::newRow(vr) << vr << true;
    // Coded strings, dates and times, numbers, UIDs, URIs, binary data, unknown values and
    // sequences do not carry it.
    for (const char *vr :
         {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "TM", "UI", "UR", "OB", "US", "UN", "SQ"})
        QTest::newRow(vr) << vr << false;
}

void TestDicomCharset::onlyTextVrsCarryTheSet()
{
    QFETCH(QString, vr);
    QFETCH(bool, carries);
    // The VR is built from its two-letter name.
    QCOMPARE(carriesSpecificCharacterSet(DcmVR(vr.toLatin1().constData())), carries);
}

QTEST_GUILESS_MAIN(TestDicomCharset)
#include "tst_dicomcharset.moc"
