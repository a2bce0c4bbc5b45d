// Qt
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcpath.h"
#include "dcmtk/dcmdata/dcvrlo.h"
#include "dcmtk/dcmdata/dcvrobow.h"

// Kestrin
#include "engine/batch/attributesetter.h"
#include "tests/dicomfixtures.h"

// Setting one attribute from the texts of the attribute tree: tags and paths, the "/" between values,
// binary ranges, private attributes, character sets, refusals, and the debug lines.
class TestSetAttribute : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void setsOrRefuses_data();
    void setsOrRefuses();
    void nestedEditStaysInItsItem();
    void characterSet_data();
    void characterSet();
    void itemsOwnCharacterSet_data();
    void itemsOwnCharacterSet();
    void defaultRepertoireTakesAsciiOnly_data();
    void defaultRepertoireTakesAsciiOnly();
    void declaringUtf8SparesOtherValues_data();
    void declaringUtf8SparesOtherValues();
    void newCharacterSetConvertsValues_data();
    void newCharacterSetConvertsValues();
    void twoDebugLinesPerAttribute_data();
    void twoDebugLinesPerAttribute();
    void debugLinesOnlyWhenAskedFor();
    void valueShownByItsStartIsNotReplaced_data();
    void valueShownByItsStartIsNotReplaced();

private:
    std::unique_ptr<DcmDataset> m_dataset;
};

namespace {

// The element at a path, as the library finds it, or null.
DcmElement *elementAt(DcmDataset &dataset, const QString &path)
{
    DcmPathProcessor processor;
    if (processor.findOrCreatePath(&dataset, path.toLatin1().constData(), OFFalse).bad())
        return nullptr;
    OFList<DcmPath *> results;
    processor.getResults(results);
    DcmObject *object = results.front()->back()->m_obj;
    return object->isLeaf() ? static_cast<DcmElement *>(object) : nullptr;
}

QByteArray rawValue(DcmElement *element)
{
    OFString value;
    if (!element)
        return "<missing>";
    if (element->getVR() == EVR_UN) {
        Uint8 *bytes = nullptr;
        element->getUint8Array(bytes);
        return QByteArray(reinterpret_cast<const char *>(bytes), int(element->getLength()));
    }
    element->getOFStringArray(value, OFFalse);
    return QByteArray(value.c_str(), int(value.size()));
}

// The Specific Character Set held at path, "-" when there is none.
QString declaredAt(DcmDataset &dataset, const QString &path)
{
    const QByteArray value = rawValue(elementAt(dataset, path));
    return value == "<missing>" ? QString("-") : QString::fromLatin1(value);
}

// All bytes of the element's value, read as they stand, whatever the VR.
QByteArray valueBytes(DcmElement *element)
{
    const Uint32 length = element->getLengthField();
    QByteArray bytes(int(length), '\0');
    if (length > 0 && element->getPartialValue(bytes.data(), 0, length).bad())
        return "<unreadable>";
    return bytes;
}

QStringList *capturedDebug = nullptr;

void captureDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && capturedDebug)
        capturedDebug->append(message);
}

// The debug lines written while setting one attribute.
QStringList debugLinesOfSetting(DcmDataset *dataset, const QString &tag, const QString &value)
{
    QStringList lines;
    capturedDebug = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    setAttributeFromText(dataset, tag, value);
    qInstallMessageHandler(previous);
    capturedDebug = nullptr;
    return lines;
}

} // namespace

// Two items in Referenced Series Sequence, the second holding a Referenced SOP Sequence of its own; a
// private block of creator "KESTRIN TEST" with an LO element; a private UN element; a few multi-valued
// attributes.
void TestSetAttribute::init()
{
    m_dataset = fixtures::basicDataset();
    m_dataset->putAndInsertString(DCM_PixelSpacing, "1\\2");
    m_dataset->putAndInsertString(DCM_ImageType, "DERIVED\\SECONDARY");
    m_dataset->putAndInsertUint16(DCM_Rows, 512);
    m_dataset->putAndInsertString(DCM_StudyDescription, "Head");
    for (int i = 0; i < 2; ++i) {
        DcmItem *item = nullptr;
        QVERIFY(m_dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item, -2).good());
        item->putAndInsertString(DCM_SeriesInstanceUID, i == 0 ? "1.2.40.0" : "1.2.40.1");
    }
    DcmItem *second = nullptr;
    QVERIFY(m_dataset->findAndGetSequenceItem(DCM_ReferencedSeriesSequence, second, 1).good());
    DcmItem *deeper = nullptr;
    QVERIFY(second->findOrCreateSequenceItem(DCM_ReferencedSOPSequence, deeper, -2).good());
    deeper->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.40.1.7");

    m_dataset->putAndInsertString(DcmTag(0x0009, 0x0010, EVR_LO), "KESTRIN TEST");
    auto *privateText = new DcmLongString(DcmTag(0x0009, 0x1001, EVR_LO));
    privateText->putString("private text");
    QVERIFY(m_dataset->insert(privateText).good());
    auto *unknown = new DcmOtherByteOtherWord(DcmTag(0x0011, 0x1001, EVR_UN));
    unknown->putUint8Array(reinterpret_cast<const Uint8 *>("abcd"), 4);
    QVERIFY(m_dataset->insert(unknown).good());
}

void TestSetAttribute::setsOrRefuses_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("condition"); // "Normal", or a part of the refusal's text
    QTest::addColumn<QString>("checkedPath");
    QTest::addColumn<QByteArray>("stored"); // the raw value afterwards, values separated by "\"

    // set
    QTest::newRow("PN") << "(0010,0010)"
                        << "Roe^Jane"
                        << "Normal"
                        << "(0010,0010)" << QByteArray("Roe^Jane");
    QTest::newRow("upper-case hex, blanks") << " (0010,0010) "
                                            << "X"
                                            << "Normal"
                                            << "(0010,0010)" << QByteArray("X");
    QTest::newRow("missing attribute added") << "(0008,0080)"
                                             << "General Hospital"
                                             << "Normal"
                                             << "(0008,0080)" << QByteArray("General Hospital");
    QTest::newRow("empty value") << "(0008,1030)"
                                 << ""
                                 << "Normal"
                                 << "(0008,1030)" << QByteArray();
    QTest::newRow("DS shown with /") << "(0028,0030)"
                                     << "0.5/0.25"
                                     << "Normal"
                                     << "(0028,0030)" << QByteArray("0.5\\0.25");
    QTest::newRow("DS typed with \\") << "(0028,0030)"
                                      << "1\\3"
                                      << "Normal"
                                      << "(0028,0030)" << QByteArray("1\\3");
    QTest::newRow("DS six values") << "(0020,0037)"
                                   << "1/0/0/0/1/0"
                                   << "Normal"
                                   << "(0020,0037)" << QByteArray("1\\0\\0\\0\\1\\0");
    QTest::newRow("CS") << "(0008,0008)"
                        << "ORIGINAL/PRIMARY"
                        << "Normal"
                        << "(0008,0008)" << QByteArray("ORIGINAL\\PRIMARY");
    QTest::newRow("DA") << "(0018,1200)"
                        << "20240101/20240102"
                        << "Normal"
                        << "(0018,1200)" << QByteArray("20240101\\20240102");
    QTest::newRow("DA of VM 1") << "(0008,0020)"
                                << "20240101/20240102"
                                << "Value Multiplicity violated"
                                << "(0008,0020)" << QByteArray("<missing>");
    QTest::newRow("UI") << "(0008,001a)"
                        << "1.2.3/1.2.4"
                        << "Normal"
                        << "(0008,001a)" << QByteArray("1.2.3\\1.2.4");
    QTest::newRow("impossible date") << "(0008,0020)"
                                     << "2020-13-45"
                                     << "Value Representation violated"
                                     << "(0008,0020)" << QByteArray("<missing>");
    QTest::newRow("LO keeps /") << "(0008,1030)"
                                << "CT/MR"
                                << "Normal"
                                << "(0008,1030)" << QByteArray("CT/MR");
    QTest::newRow("US") << "(0028,0010)"
                        << "65535"
                        << "Normal"
                        << "(0028,0010)" << QByteArray("65535");
    QTest::newRow("US four values") << "(0018,1310)"
                                    << "0/256/256/0"
                                    << "Normal"
                                    << "(0018,1310)" << QByteArray("0\\256\\256\\0");
    QTest::newRow("US empty") << "(0028,0010)"
                              << ""
                              << "Normal"
                              << "(0028,0010)" << QByteArray();
    QTest::newRow("SS") << "(0018,9219)"
                        << "-5/7"
                        << "Normal"
                        << "(0018,9219)" << QByteArray("-5\\7");
    QTest::newRow("UL") << "(0018,1637)"
                        << "4294967295"
                        << "Normal"
                        << "(0018,1637)" << QByteArray("4294967295");
    QTest::newRow("SL") << "(0018,6020)"
                        << "-2147483648"
                        << "Normal"
                        << "(0018,6020)" << QByteArray("-2147483648");
    QTest::newRow("FL") << "(0018,0013)"
                        << "1.5/-2"
                        << "Normal"
                        << "(0018,0013)" << QByteArray("1.5\\-2");
    QTest::newRow("FD") << "(0018,1271)"
                        << "2.25e3"
                        << "Normal"
                        << "(0018,1271)" << QByteArray("2250");
    QTest::newRow("nested") << "(0008,1115)[1].(0020,000e)"
                            << "1.2.99"
                            << "Normal"
                            << "(0008,1115)[1].(0020,000e)" << QByteArray("1.2.99");
    QTest::newRow("nested two deep") << "(0008,1115)[1].(0008,1199)[0].(0008,1155)"
                                     << "1.2.99.1"
                                     << "Normal"
                                     << "(0008,1115)[1].(0008,1199)[0].(0008,1155)" << QByteArray("1.2.99.1");
    QTest::newRow("nested, added to item") << "(0008,1115)[0].(0008,103e)"
                                           << "Series"
                                           << "Normal"
                                           << "(0008,1115)[0].(0008,103e)" << QByteArray("Series");
    QTest::newRow("private element keeps its VR") << "(0009,1001)"
                                                  << "new/text"
                                                  << "Normal"
                                                  << "(0009,1001)" << QByteArray("new/text");
    QTest::newRow("private UN gets the bytes") << "(0011,1001)"
                                               << "xyz"
                                               << "Normal"
                                               << "(0011,1001)" << QByteArray("xyz\0", 4);

    // refused, the value stays as it was
    QTest::newRow("US above range") << "(0028,0010)"
                                    << "70000"
                                    << "no US value"
                                    << "(0028,0010)" << QByteArray("512");
    QTest::newRow("US negative") << "(0028,0010)"
                                 << "-1"
                                 << "no US value"
                                 << "(0028,0010)" << QByteArray("512");
    QTest::newRow("US not a number") << "(0028,0010)"
                                     << "1x"
                                     << "no US value"
                                     << "(0028,0010)" << QByteArray("512");
    QTest::newRow("US second value not a number") << "(0028,0010)"
                                                  << "1/x"
                                                  << "\"x\" is no US value"
                                                  << "(0028,0010)" << QByteArray("512");
    QTest::newRow("US empty second value") << "(0028,0010)"
                                           << "1//2"
                                           << "no US value"
                                           << "(0028,0010)" << QByteArray("512");
    QTest::newRow("xs tag checked as US") << "(0028,0106)"
                                          << "-5"
                                          << "no US value"
                                          << "(0028,0106)" << QByteArray("<missing>");
    QTest::newRow("SS above range") << "(0018,9219)"
                                    << "32768"
                                    << "no SS value"
                                    << "(0018,9219)" << QByteArray("<missing>");
    QTest::newRow("UL above range") << "(0018,1637)"
                                    << "4294967296"
                                    << "no UL value"
                                    << "(0018,1637)" << QByteArray("<missing>");
    QTest::newRow("SL below range") << "(0018,6020)"
                                    << "-2147483649"
                                    << "no SL value"
                                    << "(0018,6020)" << QByteArray("<missing>");
    QTest::newRow("FL too large") << "(0018,0013)"
                                  << "1e39"
                                  << "no FL value"
                                  << "(0018,0013)" << QByteArray("<missing>");
    QTest::newRow("FD not a number") << "(0018,1271)"
                                     << "nan"
                                     << "no FD value"
                                     << "(0018,1271)" << QByteArray("<missing>");
    QTest::newRow("meta group") << "(0002,0010)"
                                << "1.2.840.10008.1.2"
                                << "group 0002"
                                << "(0002,0010)" << QByteArray("<missing>");
    QTest::newRow("command group") << "(0000,0100)"
                                   << "1"
                                   << "group 0000"
                                   << "(0000,0100)" << QByteArray("<missing>");
    QTest::newRow("item tag") << "(fffe,e000)"
                              << "x"
                              << "no value to set"
                              << "(fffe,e000)" << QByteArray("<missing>");
    QTest::newRow("no parentheses") << "0010,0010"
                                    << "X"
                                    << "not a tag"
                                    << "(0010,0010)" << QByteArray("Doe^John");
    QTest::newRow("short element") << "(0010,001)"
                                   << "X"
                                   << "not a tag"
                                   << "(0010,0010)" << QByteArray("Doe^John");
    QTest::newRow("dictionary keyword") << "PatientName"
                                        << "X"
                                        << "Normal"
                                        << "(0010,0010)" << QByteArray("X");
    QTest::newRow("unknown keyword") << "PatientNam"
                                     << "X"
                                     << "not a tag"
                                     << "(0010,0010)" << QByteArray("Doe^John");
    QTest::newRow("empty tag") << ""
                               << "X"
                               << "not a tag"
                               << "(0010,0010)" << QByteArray("Doe^John");
    QTest::newRow("wildcard item, first") << "(0008,1115)[*].(0020,000e)"
                                          << "1.2"
                                          << "Normal"
                                          << "(0008,1115)[0].(0020,000e)" << QByteArray("1.2");
    QTest::newRow("wildcard item, second") << "(0008,1115)[*].(0020,000e)"
                                           << "1.2"
                                           << "Normal"
                                           << "(0008,1115)[1].(0020,000e)" << QByteArray("1.2");
    QTest::newRow("keyword path") << "ReferencedSeriesSequence[1].SeriesInstanceUID"
                                  << "1.3"
                                  << "Normal"
                                  << "(0008,1115)[1].(0020,000e)" << QByteArray("1.3");
    QTest::newRow("sequence") << "(0008,1115)"
                              << "x"
                              << "a sequence has no value"
                              << "(0008,1115)[0].(0020,000e)" << QByteArray("1.2.40.0");
    QTest::newRow("item") << "(0008,1115)[1]"
                          << "x"
                          << "an item has no value"
                          << "(0008,1115)[1].(0020,000e)" << QByteArray("1.2.40.1");
    QTest::newRow("item that does not exist") << "(0008,1115)[5].(0020,000e)"
                                              << "1.2"
                                              << "not in the dataset"
                                              << "(0008,1115)[0].(0020,000e)" << QByteArray("1.2.40.0");
    QTest::newRow("private unknown to the dictionary, absent") << "(0009,1002)"
                                                               << "x"
                                                               << "Unknown VR"
                                                               << "(0009,1002)" << QByteArray("<missing>");
}

void TestSetAttribute::setsOrRefuses()
{
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QFETCH(QString, condition);
    QFETCH(QString, checkedPath);
    QFETCH(QByteArray, stored);

    const OFCondition status = setAttributeFromText(m_dataset.get(), tag, value);

    const QString text = QString::fromUtf8(status.text());
    if (condition == "Normal")
        QCOMPARE(text, condition);
    else
        QVERIFY2(status.bad() && text.contains(condition), qPrintable(text));
    QCOMPARE(rawValue(elementAt(*m_dataset, checkedPath)), stored);
}

void TestSetAttribute::nestedEditStaysInItsItem()
{
    const QByteArray topLevelBefore = rawValue(elementAt(*m_dataset, "(0020,000e)"));

    QVERIFY(setAttributeFromText(m_dataset.get(), "(0008,1115)[1].(0020,000e)", "1.2.99").good());

    QCOMPARE(rawValue(elementAt(*m_dataset, "(0008,1115)[1].(0020,000e)")), QByteArray("1.2.99"));
    QCOMPARE(rawValue(elementAt(*m_dataset, "(0008,1115)[0].(0020,000e)")), QByteArray("1.2.40.0"));
    QCOMPARE(rawValue(elementAt(*m_dataset, "(0020,000e)")), topLevelBefore);
    QCOMPARE(rawValue(elementAt(*m_dataset, "(0008,1115)[1].(0008,1199)[0].(0008,1155)")),
             QByteArray("1.2.40.1.7"));
}

void TestSetAttribute::characterSet_data()
{
    QTest::addColumn<QString>("declared"); // "-" for none
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("storedName");
    QTest::addColumn<QString>("declaredAfter");

    const QString umlauts = QString::fromUtf8("M\xc3\xbcller^J\xc3\xb6rg");
    QTest::newRow("none declared: UTF-8, declared")
        << "-" << umlauts << true << umlauts.toUtf8() << "ISO_IR 192";
    QTest::newRow("ASCII leaves the declaration alone")
        << "-"
        << "Roe^Jane" << true << QByteArray("Roe^Jane") << "-";
    QTest::newRow("UTF-8 declared") << "ISO_IR 192" << umlauts << true << umlauts.toUtf8() << "ISO_IR 192";
    QTest::newRow("Latin-1 declared")
        << "ISO_IR 100" << umlauts << true << umlauts.toLatin1() << "ISO_IR 100";
    QTest::newRow("not in Latin-1") << "ISO_IR 100" << QString::fromUtf8("\xce\xa9mega") << false
                                    << QByteArray("Doe^John") << "ISO_IR 100";
    QTest::newRow("code extensions") << "\\ISO 2022 IR 87" << umlauts << false << QByteArray("Doe^John")
                                     << "\\ISO 2022 IR 87";
}

void TestSetAttribute::characterSet()
{
    QFETCH(QString, declared);
    QFETCH(QString, value);
    QFETCH(bool, set);
    QFETCH(QByteArray, storedName);
    QFETCH(QString, declaredAfter);

    if (declared != "-")
        m_dataset->putAndInsertString(DCM_SpecificCharacterSet, declared.toLatin1().constData());

    const OFCondition status = setAttributeFromText(m_dataset.get(), "(0010,0010)", value);

    QCOMPARE(status.good(), set);
    QCOMPARE(rawValue(elementAt(*m_dataset, "(0010,0010)")), storedName);
    QCOMPARE(declaredAt(*m_dataset, "(0008,0005)"), declaredAfter);
}

void TestSetAttribute::itemsOwnCharacterSet_data()
{
    QTest::addColumn<QString>("topLevel"); // "-" for none
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("topLevelAfter");
    QTest::addColumn<QString>("itemAfter");

    const QString name = QString::fromUtf8("M\xc3\xbcller");
    QTest::newRow("item declares Latin-1") << "-"
                                           << "ISO_IR 100" << name.toLatin1() << "-"
                                           << "ISO_IR 100";
    QTest::newRow("item inherits Latin-1") << "ISO_IR 100"
                                           << "-" << name.toLatin1() << "ISO_IR 100"
                                           << "-";
    QTest::newRow("item's ASCII becomes UTF-8") << "-"
                                                << "ISO_IR 6" << name.toUtf8() << "-"
                                                << "ISO_IR 192";
    QTest::newRow("nothing declared: the dataset says UTF-8") << "-"
                                                              << "-" << name.toUtf8() << "ISO_IR 192"
                                                              << "-";
}

// A Specific Character Set in an item applies inside that item, and a value set there is encoded in it.
void TestSetAttribute::itemsOwnCharacterSet()
{
    QFETCH(QString, topLevel);
    QFETCH(QString, item);
    QFETCH(QByteArray, stored);
    QFETCH(QString, topLevelAfter);
    QFETCH(QString, itemAfter);
    DcmItem *first = nullptr;
    QVERIFY(m_dataset->findAndGetSequenceItem(DCM_ReferencedSeriesSequence, first, 0).good());
    if (topLevel != "-")
        m_dataset->putAndInsertString(DCM_SpecificCharacterSet, topLevel.toLatin1().constData());
    if (item != "-")
        first->putAndInsertString(DCM_SpecificCharacterSet, item.toLatin1().constData());

    const QString path = "(0008,1115)[0].(0010,0010)";
    QVERIFY(setAttributeFromText(m_dataset.get(), path, QString::fromUtf8("M\xc3\xbcller")).good());

    QCOMPARE(rawValue(elementAt(*m_dataset, path)), stored);
    QCOMPARE(declaredAt(*m_dataset, "(0008,0005)"), topLevelAfter);
    QCOMPARE(declaredAt(*m_dataset, "(0008,1115)[0].(0008,0005)"), itemAfter);
}

void TestSetAttribute::defaultRepertoireTakesAsciiOnly_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::newRow("CS") << "(0008,0060)" << QString::fromUtf8("\xc3\x96T");
    QTest::newRow("DA") << "(0008,0020)" << QString::fromUtf8("2020\xc2\xb7" "01\xc2\xb7" "01");
    QTest::newRow("UI") << "(0020,000d)" << QString::fromUtf8("1.2.\xc3\xbc");
    QTest::newRow("AE") << "(0008,0054)" << QString::fromUtf8("ST\xc3\x96RUNG");
    QTest::newRow("DS between values") << "(0028,0030)" << QString::fromUtf8("1/\xc2\xbd");
}

// Values of these VRs are in the default repertoire whatever the file declares: in UTF-8 they would read
// differently in every reader, so they are refused, also where UTF-8 is declared.
void TestSetAttribute::defaultRepertoireTakesAsciiOnly()
{
    QFETCH(QString, tag);
    QFETCH(QString, value);
    m_dataset->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    const QByteArray before = rawValue(elementAt(*m_dataset, tag));

    const OFCondition status = setAttributeFromText(m_dataset.get(), tag, value);

    QVERIFY(status.bad());
    QVERIFY2(QString(status.text()).endsWith(" values take only ASCII characters"), status.text());
    QCOMPARE(rawValue(elementAt(*m_dataset, tag)), before);
}

void TestSetAttribute::declaringUtf8SparesOtherValues_data()
{
    QTest::addColumn<QString>("where"); // where Latin-1 bytes stand already
    QTest::addColumn<QString>("tag");   // what gets the UTF-8 text
    QTest::addColumn<bool>("set");

    QTest::newRow("top level, another value") << "(0008,0080)"
                                              << "(0010,0010)" << false;
    QTest::newRow("top level, the value replaced") << "(0008,0080)"
                                                   << "(0008,0080)" << true;
    QTest::newRow("item without a set of its own") << "(0008,1115)[1].(0008,1090)"
                                                   << "(0010,0010)" << false;
    QTest::newRow("item with a set of its own") << "(0008,1115)[0].(0008,1090)"
                                                << "(0010,0010)" << true;
}

// Text beyond ASCII where no set is declared needs ISO_IR 192 declared. Bytes beyond ASCII in another value
// under that declaration (Latin-1, as old systems write without declaring it) would then read as UTF-8,
// differently from before: the value is refused, and nothing changes.
void TestSetAttribute::declaringUtf8SparesOtherValues()
{
    QFETCH(QString, where);
    QFETCH(QString, tag);
    QFETCH(bool, set);
    DcmItem *first = nullptr;
    QVERIFY(m_dataset->findAndGetSequenceItem(DCM_ReferencedSeriesSequence, first, 0).good());
    first->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    DcmPathProcessor processor;
    QVERIFY(processor.findOrCreatePath(m_dataset.get(), where.toLatin1().constData(), OFTrue).good());
    QVERIFY(
        static_cast<DcmElement *>(elementAt(*m_dataset, where))->putString("Klinikum N\xfcrnberg").good());
    const QByteArray before = rawValue(elementAt(*m_dataset, where));

    const OFCondition status = setAttributeFromText(m_dataset.get(), tag, QString::fromUtf8("M\xc3\xbcller"));

    QCOMPARE(status.good(), set);
    QCOMPARE(declaredAt(*m_dataset, "(0008,0005)"), QString(set ? "ISO_IR 192" : "-"));
    if (tag != where)
        QCOMPARE(rawValue(elementAt(*m_dataset, where)), before);
    if (!set) {
        QVERIFY2(QString(status.text()).contains(where.right(11)), status.text());
        QCOMPARE(rawValue(elementAt(*m_dataset, tag)), QByteArray("Doe^John"));
    }
}

void TestSetAttribute::newCharacterSetConvertsValues_data()
{
    QTest::addColumn<QString>("declared"); // "-" for none
    QTest::addColumn<QByteArray>("institution");
    QTest::addColumn<QString>("newSet");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("institutionAfter");

    QTest::newRow("Latin-1 to UTF-8")
        << "ISO_IR 100" << QByteArray("N\xfcrnberg") << "ISO_IR 192" << true << QByteArray("N\xc3\xbcrnberg");
    QTest::newRow("UTF-8 to Latin-1")
        << "ISO_IR 192" << QByteArray("N\xc3\xbcrnberg") << "ISO_IR 100" << true << QByteArray("N\xfcrnberg");
    QTest::newRow("UTF-8 to Greek") << "ISO_IR 192" << QByteArray("\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1")
                                    << "ISO_IR 126" << true << QByteArray("\xc1\xe8\xde\xed\xe1");
    QTest::newRow("ASCII only: declared as it is")
        << "-" << QByteArray("Nuremberg") << "ISO_IR 100" << true << QByteArray("Nuremberg");
    QTest::newRow("a character the new set lacks")
        << "ISO_IR 192" << QByteArray("\xe7\x8e\x8b") << "ISO_IR 100" << false << QByteArray("\xe7\x8e\x8b");
    QTest::newRow("undeclared bytes are never relabelled")
        << "-" << QByteArray("N\xfcrnberg") << "ISO_IR 100" << false << QByteArray("N\xfcrnberg");
    QTest::newRow("into code extensions") << "ISO_IR 100" << QByteArray("N\xfcrnberg") << "\\ISO 2022 IR 87"
                                          << false << QByteArray("N\xfcrnberg");
}

// A row that sets (0008,0005) converts the text values the set governs, so that they read as before under
// the new set; where one cannot be converted, nothing changes. An item with a set of its own keeps its
// values and its set.
void TestSetAttribute::newCharacterSetConvertsValues()
{
    QFETCH(QString, declared);
    QFETCH(QByteArray, institution);
    QFETCH(QString, newSet);
    QFETCH(bool, set);
    QFETCH(QByteArray, institutionAfter);
    if (declared != "-")
        m_dataset->putAndInsertString(DCM_SpecificCharacterSet, declared.toLatin1().constData());
    m_dataset->putAndInsertString(DCM_InstitutionName, institution.constData());
    DcmItem *first = nullptr;
    QVERIFY(m_dataset->findAndGetSequenceItem(DCM_ReferencedSeriesSequence, first, 0).good());
    first->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    first->putAndInsertString(DCM_PatientName, "M\xfcller");
    DcmItem *second = nullptr;
    QVERIFY(m_dataset->findAndGetSequenceItem(DCM_ReferencedSeriesSequence, second, 1).good());
    second->putAndInsertString(DCM_PatientName, institution.constData());

    const OFCondition status = setAttributeFromText(m_dataset.get(), "(0008,0005)", newSet);

    QVERIFY2(status.good() == set, status.text());
    QCOMPARE(declaredAt(*m_dataset, "(0008,0005)"), set ? QString(newSet).replace('/', '\\') : declared);
    QCOMPARE(rawValue(elementAt(*m_dataset, "(0008,0080)")), institutionAfter);
    QCOMPARE(rawValue(elementAt(*m_dataset, "(0008,1115)[1].(0010,0010)")), institutionAfter);
    QCOMPARE(rawValue(elementAt(*m_dataset, "(0008,1115)[0].(0010,0010)")), QByteArray("M\xfcller"));
    QCOMPARE(declaredAt(*m_dataset, "(0008,1115)[0].(0008,0005)"), QString("ISO_IR 100"));
}

void TestSetAttribute::twoDebugLinesPerAttribute_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second"); // the start of the second line

    QTest::newRow("set") << "(0010,0010)"
                         << "Roe^Jane"
                         << "(0010,0010)"
                         << "Normal";
    QTest::newRow("upper case normalised") << "(0020,000D)"
                                           << "1.2"
                                           << "(0020,000d)"
                                           << "Normal";
    QTest::newRow("path") << "(0008,1115)[1].(0020,000e)"
                          << "1.2"
                          << "(0008,1115)[1].(0020,000e)"
                          << "Normal";
    QTest::newRow("refused") << "(0028,0010)"
                             << "70000"
                             << "(0028,0010)"
                             << "\"70000\" is no US value";
    QTest::newRow("not a tag") << "junk"
                               << "1"
                               << "junk"
                               << "\"junk\" is not a tag";
}

void TestSetAttribute::twoDebugLinesPerAttribute()
{
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QFETCH(QString, first);
    QFETCH(QString, second);

    QLoggingCategory::setFilterRules(QStringLiteral("kestrin.edits.debug=true"));
    const QStringList lines = debugLinesOfSetting(m_dataset.get(), tag, value);
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], first);
    QVERIFY2(lines[1].startsWith(second), qPrintable(lines[1]));
}

// A user's terminal gets no line per attribute unless the lines are asked for.
void TestSetAttribute::debugLinesOnlyWhenAskedFor()
{
    QCOMPARE(debugLinesOfSetting(m_dataset.get(), "(0010,0010)", "Roe^Jane"), QStringList());
}

void TestSetAttribute::valueShownByItsStartIsNotReplaced_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("set");

    QTest::newRow("pixel data, a word typed") << "(7fe0,0010)"
                                              << "0000" << false;
    QTest::newRow("pixel data, emptied") << "(7fe0,0010)"
                                         << "" << true;
    QTest::newRow("encapsulated pixel data") << "(7fe0,0010)[encapsulated]"
                                             << "ff4f" << false;
    QTest::newRow("OB of two bytes") << "(0028,2000)"
                                     << "ab" << false;
    QTest::newRow("empty OB") << "(0042,0011)"
                              << "7f" << true;
    QTest::newRow("OF of two numbers") << "(0064,0009)"
                                       << "1.5" << false;
    QTest::newRow("OF of one number") << "(0072,0067)"
                                      << "2.5" << true;
    QTest::newRow("OD of two numbers") << "(0066,0022)"
                                       << "1.5" << false;
    QTest::newRow("OL of two numbers") << "(0066,0040)"
                                       << "7" << false;
    QTest::newRow("OV of two numbers") << "(0072,0081)"
                                       << "7" << false;
    QTest::newRow("UN with a zero byte inside") << "(0011,1002)"
                                                << "AB" << false;
    QTest::newRow("UN ending in a zero byte") << "(0011,1003)"
                                              << "XY" << true;
}

// The tree shows these values by their first byte, word or number (UN up to a zero byte): a text typed for
// one of them replaces its value only where that text shows all of it.
void TestSetAttribute::valueShownByItsStartIsNotReplaced()
{
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QFETCH(bool, set);
    fixtures::addMonochromeImage(*m_dataset, 64, 64);
    if (tag.endsWith("[encapsulated]")) {
        tag.chop(QString("[encapsulated]").size());
        fixtures::addJpeg2000PixelData(*m_dataset);
    }
    const Uint8 bytes[] = {1, 2};
    m_dataset->putAndInsertUint8Array(DCM_ICCProfile, bytes, 2);
    m_dataset->putAndInsertUint8Array(DCM_EncapsulatedDocument, bytes, 0);
    const Float32 floats[] = {0.5f, 0.25f};
    m_dataset->putAndInsertFloat32Array(DCM_VectorGridData, floats, 2);
    m_dataset->putAndInsertFloat32Array(DCM_SelectorOFValue, floats, 1);
    const Float64 doubles[] = {0.5, 0.25};
    m_dataset->putAndInsertFloat64Array(DCM_DoublePointCoordinatesData, doubles, 2);
    const Uint32 longs[] = {1, 2};
    m_dataset->putAndInsertUint32Array(DCM_LongPrimitivePointIndexList, longs, 2);
    m_dataset->putAndInsertString(DCM_SelectorOVValue, "1\\2");
    for (const auto &unknown : {std::make_pair(Uint16(0x1002), QByteArray("AB\0CD\0", 6)),
                                std::make_pair(Uint16(0x1003), QByteArray("ABC\0", 4))}) {
        auto *element = new DcmOtherByteOtherWord(DcmTag(0x0011, unknown.first, EVR_UN));
        element->putUint8Array(reinterpret_cast<const Uint8 *>(unknown.second.constData()),
                               Uint32(unknown.second.size()));
        QVERIFY(m_dataset->insert(element).good());
    }
    DcmElement *element = elementAt(*m_dataset, tag);
    QVERIFY(element);
    const QByteArray before = valueBytes(element);

    const OFCondition status = setAttributeFromText(m_dataset.get(), tag, value);

    element = elementAt(*m_dataset, tag);
    if (set) {
        QVERIFY2(status.good(), status.text());
        QVERIFY(valueBytes(element) != before);
    } else {
        QVERIFY(status.bad());
        QVERIFY2(
            QString(status.text()).contains("is shown only by its start; a typed text does not replace it"),
            status.text());
        QCOMPARE(valueBytes(element), before);
    }
}

QTEST_GUILESS_MAIN(TestSetAttribute)
#include "tst_setattribute.moc"
