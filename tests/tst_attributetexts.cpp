// Qt
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcvrobow.h"

// Kestrin
#include "attributes/attributetexts.h"

#include <memory>

// The texts of the attribute tree computed straight from DCMTK elements, without a window.
class TestAttributeTexts : public QObject
{
    Q_OBJECT

private slots:
    void joinedStringsMatchEveryPosition_data();
    void joinedStringsMatchEveryPosition();
    void valueAtPosition_data();
    void valueAtPosition();
    void unknownVrStopsAtZeroByte_data();
    void unknownVrStopsAtZeroByte();
    void tagAndDictionaryTexts();
};

namespace {

std::unique_ptr<DcmElement> stringElement(const DcmTagKey &tag, const QByteArray &value)
{
    std::unique_ptr<DcmElement> element(DcmItem::newDicomElement(tag));
    element->putString(value.constData());
    return element;
}

// The per-position texts of the library, joined as the tree joins them.
QString everyPosition(DcmElement *element)
{
    QString joined;
    for (unsigned long pos = 0; pos < element->getVM(); ++pos)
        joined += elementValueText(element, pos);
    return joined;
}

} // namespace

void TestAttributeTexts::joinedStringsMatchEveryPosition_data()
{
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("joined");

    const QByteArray awkward(" lead\\trail  \\\\ both \\x");
    QTest::newRow("CS") << DCM_ImageType.hash() << QByteArray("ONE\\TWO\\THREE") << "ONE/TWO/THREE";
    const struct
    {
        const char *name;
        DcmTagKey tag;
    } vrs[] = {{"AE", DCM_RetrieveAETitle}, {"AS", DCM_PatientAge},   {"CS", DCM_ImageType},
               {"DA", DCM_StudyDate},       {"DS", DCM_PixelSpacing}, {"DT", DCM_AcquisitionDateTime},
               {"IS", DCM_InstanceNumber},  {"LO", DCM_Manufacturer}, {"PN", DCM_PatientName},
               {"SH", DCM_AccessionNumber}, {"TM", DCM_StudyTime},    {"UI", DCM_SOPClassUID},
               {"UC", DCM_LongCodeValue}};
    for (const auto &vr : vrs)
        QTest::newRow(qPrintable(QString("%1 padded, empty part").arg(vr.name)))
            << vr.tag.hash() << awkward << QString();
    // Text VRs hold one value, backslashes included.
    QTest::newRow("LT keeps backslashes") << DCM_ExtendedCodeMeaning.hash() << QByteArray("a\\b") << "a\\b";
    QTest::newRow("ST keeps backslashes") << DCM_InstitutionAddress.hash() << QByteArray("a\\b") << "a\\b";
    QTest::newRow("UI name-like part")
        << DCM_SOPClassUID.hash() << QByteArray("1.2\\=CTImageStorage") << "1.2/=CTImageStorage";
    QTest::newRow("empty") << DCM_PatientName.hash() << QByteArray() << "";
    QTest::newRow("two empty parts") << DCM_ImageType.hash() << QByteArray("\\") << "/";
}

// Joining all values at once gives exactly what asking the library position by position gives.
void TestAttributeTexts::joinedStringsMatchEveryPosition()
{
    QFETCH(quint32, tag);
    QFETCH(QByteArray, value);
    QFETCH(QString, joined);

    auto element = stringElement(DcmTagKey(Uint16(tag >> 16), Uint16(tag & 0xffff)), value);
    const QString expected = everyPosition(element.get());
    QCOMPARE(elementValuesText(element.get()), expected);
    if (!joined.isNull())
        QCOMPARE(expected, joined);
}

void TestAttributeTexts::valueAtPosition_data()
{
    QTest::addColumn<int>("vr");
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QString>("joined");

    QTest::newRow("US") << int(EVR_US) << QList<qint64>{1, 2, 65535} << "1/2/65535";
    QTest::newRow("SS") << int(EVR_SS) << QList<qint64>{-5, 7} << "-5/7";
    QTest::newRow("UL") << int(EVR_UL) << QList<qint64>{4000000000LL, 0} << "4000000000/0";
    QTest::newRow("SL") << int(EVR_SL) << QList<qint64>{-2147483648LL, 12} << "-2147483648/12";
    QTest::newRow("FD") << int(EVR_FD) << QList<qint64>{3, -1} << "3/-1";
    QTest::newRow("no values") << int(EVR_US) << QList<qint64>{} << "";
}

void TestAttributeTexts::valueAtPosition()
{
    QFETCH(int, vr);
    QFETCH(QList<qint64>, values);
    QFETCH(QString, joined);

    std::unique_ptr<DcmElement> element(DcmItem::newDicomElement(DcmTagKey(0x0009, 0x1001)));
    DcmElement *typed = nullptr;
    QVERIFY(DcmItem::newDicomElementWithVR(typed, DcmTag(0x0009, 0x1001, DcmEVR(vr))).good());
    element.reset(typed);
    for (int pos = 0; pos < values.size(); ++pos) {
        const qint64 value = values[pos];
        switch (vr) {
        case EVR_US:
            typed->putUint16(Uint16(value), pos);
            break;
        case EVR_SS:
            typed->putSint16(Sint16(value), pos);
            break;
        case EVR_UL:
            typed->putUint32(Uint32(value), pos);
            break;
        case EVR_SL:
            typed->putSint32(Sint32(value), pos);
            break;
        default:
            typed->putFloat64(double(value), pos);
            break;
        }
    }
    QCOMPARE(elementValuesText(typed), joined);
    if (values.size() > 1)
        QCOMPARE(elementValueText(typed, 1), '/' + joined.split('/').at(1));
    // Past the last value the library delivers nothing, which reads as 0 for the integer VRs.
    if (vr != EVR_FD)
        QCOMPARE(elementValueText(typed, values.size() + 1), QStringLiteral("/0"));
}

void TestAttributeTexts::unknownVrStopsAtZeroByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero inside") << QByteArray("HELLO\0WO", 8) << "HELLO";
    QTest::newRow("no zero") << QByteArray("ABCD") << "ABCD";
    QTest::newRow("zero first") << QByteArray("\0BCD", 4) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestAttributeTexts::unknownVrStopsAtZeroByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    DcmOtherByteOtherWord element(DcmTag(0x0009, 0x1010, EVR_UN));
    element.putUint8Array(reinterpret_cast<const Uint8 *>(bytes.constData()), Uint32(bytes.size()));
    QCOMPARE(elementValuesText(&element), text);
    QCOMPARE(elementValueText(&element, 0), text);
}

void TestAttributeTexts::tagAndDictionaryTexts()
{
    auto name = stringElement(DCM_PatientName, "Doe^John");
    QCOMPARE(tagText(name->getTag()), QStringLiteral("(0010,0010)"));
    QCOMPARE(tagText(DcmTagKey(0xfffe, 0xe000)), QStringLiteral("(fffe,e000)"));
    QCOMPARE(tagText(DcmTagKey(0xffff, 0xffff)), QStringLiteral("(????,????"
                                                                ")") /* no trigraph */);
    QCOMPARE(vrText(*name), QStringLiteral("PN"));
    QCOMPARE(lengthText(*name), QStringLiteral("8"));
    QCOMPARE(dictionaryName(*name), QStringLiteral("PatientName"));
    DcmItem item;
    QCOMPARE(vrText(item), QStringLiteral("na"));
    QCOMPARE(dictionaryName(item), QStringLiteral("Item"));
    DcmOtherByteOtherWord unknown(DcmTag(0x0009, 0x1010, EVR_UN));
    QCOMPARE(dictionaryName(unknown), QStringLiteral("Unknown Tag & Data"));
    // Asking for the name leaves the element's own tag untouched.
    QVERIFY(!name->getTag().isUnknownVR());
}

QTEST_MAIN(TestAttributeTexts)
#include "tst_attributetexts.moc"
