// Qt
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcvrobow.h"
#include "dcmtk/dcmdata/dcvrsv.h"

// Kestrin
#include "engine/attributes/attributetexts.h"
#include "engine/attributes/dicomcharset.h"
#include "tests/dicomfixtures.h"

#include <memory>
#include <vector>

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
    void firstPieceReadWithoutLoading_data();
    void firstPieceReadWithoutLoading();
    void sequenceLengthLeavesStringsInFile();
    void longValuesAreCut_data();
    void longValuesAreCut();
    void textVrsDecodedInTheSet_data();
    void textVrsDecodedInTheSet();
};

namespace {

// newDicomElement picks the element class from the tag's dictionary VR, and putString splits the
// value at backslashes where that VR allows several values; the caller owns the element.
std::unique_ptr<DcmElement> stringElement(const DcmTagKey &tag, const QByteArray &value)
{
    std::unique_ptr<DcmElement> element(DcmItem::newDicomElement(tag));
    element->putString(value.constData());
    return element;
}

// The element of the file's dataset with that tag, read as the window reads a file: values over 4096 bytes
// stay in the file until they are asked for.
DcmElement *readElement(DcmFileFormat &file, const QString &path, const DcmTagKey &tag)
{
    // The file owns the element it returns, so the caller keeps the DcmFileFormat alive for as
    // long as it uses the pointer.
    DcmElement *element = nullptr;
    if (file.loadFile(OFFilename(path.toUtf8().constData()), EXS_Unknown, EGL_noChange, DCM_MaxReadLength,
                      ERM_autoDetect)
            .good())
        file.getDataset()->findAndGetElement(tag, element);
    // Null when loading fails or the dataset has no element with that tag.
    return element;
}

// The per-position texts of the library, joined as the tree joins them.
QString everyPosition(DcmElement *element)
{
    QString joined;
    // Each position after the first comes back with its '/' in front, so plain joining gives
    // "ONE/TWO/THREE"; a VM of 0 gives an empty text.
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

    // Leading and trailing spaces, an empty part between the two backslashes, and a last part "x":
    // no fixed expectation, only agreement with the library position by position.
    const QByteArray awkward(" lead\\trail  \\\\ both \\x");
    // Backslashes between values become '/' in the joined text.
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
    // The backslash splits a UI value even where a part looks like a name.
    QTest::newRow("UI name-like part")
        << DCM_SOPClassUID.hash() << QByteArray("1.2\\=CTImageStorage") << "1.2/=CTImageStorage";
    QTest::newRow("empty") << DCM_PatientName.hash() << QByteArray() << "";
    // A lone backslash gives two empty values, shown as a bare "/".
    QTest::newRow("two empty parts") << DCM_ImageType.hash() << QByteArray("\\") << "/";
}

// Joining all values at once gives exactly what asking the library position by position gives.
void TestAttributeTexts::joinedStringsMatchEveryPosition()
{
    QFETCH(quint32, tag);
    QFETCH(QByteArray, value);
    QFETCH(QString, joined);

    // The hash packs group and element: high 16 bits group, low 16 bits element, so 0x00100010
    // gives (0010,0010).
    auto element = stringElement(DcmTagKey(Uint16(tag >> 16), Uint16(tag & 0xffff)), value);
    const QString expected = everyPosition(element.get());
    // The per-position texts are the reference; the joined call must give the same string.
    QCOMPARE(elementValuesText(element.get()), expected);
    if (!joined.isNull())
        QCOMPARE(expected, joined);
}

void TestAttributeTexts::valueAtPosition_data()
{
    QTest::addColumn<int>("vr");
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QString>("joined");

    // FD values are whole numbers here, so their text has no decimals ("3/-1").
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

    // The private tag (0009,1001) is first made without a VR; reset frees that element and hands
    // ownership of the typed one, made with the VR under test, to element.
    std::unique_ptr<DcmElement> element(DcmItem::newDicomElement(DcmTagKey(0x0009, 0x1001)));
    DcmElement *typed = nullptr;
    QVERIFY(DcmItem::newDicomElementWithVR(typed, DcmTag(0x0009, 0x1001, DcmEVR(vr))).good());
    element.reset(typed);
    for (int pos = 0; pos < values.size(); ++pos) {
        const qint64 value = values[pos];
        // The put call is chosen by VR; any other VR, here only FD, takes doubles.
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
    // Asked alone, position 1 returns its value with the leading '/', the second part of the
    // joined text.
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
    // The explicit size keeps the zero byte and the bytes after it in the array; the text ends
    // before the zero.
    QTest::newRow("zero inside") << QByteArray("HELLO\0WO", 8) << "HELLO";
    QTest::newRow("no zero") << QByteArray("ABCD") << "ABCD";
    QTest::newRow("zero first") << QByteArray("\0BCD", 4) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestAttributeTexts::unknownVrStopsAtZeroByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // An OB/OW element given the UN VR, as a file with an unknown private tag would give it.
    DcmOtherByteOtherWord element(DcmTag(0x0009, 0x1010, EVR_UN));
    element.putUint8Array(reinterpret_cast<const Uint8 *>(bytes.constData()), Uint32(bytes.size()));
    QCOMPARE(elementValuesText(&element), text);
    // One UN value, so position 0 gives the same text as all values joined.
    QCOMPARE(elementValueText(&element, 0), text);
}

void TestAttributeTexts::tagAndDictionaryTexts()
{
    auto name = stringElement(DCM_PatientName, "Doe^John");
    // Groups and elements are written as four lowercase hex digits in parentheses.
    QCOMPARE(tagText(name->getTag()), QStringLiteral("(0010,0010)"));
    QCOMPARE(tagText(DcmTagKey(0xfffe, 0xe000)), QStringLiteral("(fffe,e000)"));
    QCOMPARE(tagText(DcmTagKey(0xffff, 0xffff)), QStringLiteral("(????,????"
                                                                ")") /* no trigraph */);
    QCOMPARE(vrText(*name), QStringLiteral("PN"));
    // "Doe^John" is 8 bytes, even, so no padding byte is added to the length.
    QCOMPARE(lengthText(*name), QStringLiteral("8"));
    QCOMPARE(dictionaryName(*name), QStringLiteral("PatientName"));
    DcmItem item;
    // An item shows "na" as its VR and "Item" as its name.
    QCOMPARE(vrText(item), QStringLiteral("na"));
    QCOMPARE(dictionaryName(item), QStringLiteral("Item"));
    DcmOtherByteOtherWord unknown(DcmTag(0x0009, 0x1010, EVR_UN));
    QCOMPARE(dictionaryName(unknown), QStringLiteral("Unknown Tag & Data"));
    // Asking for the name leaves the element's own tag untouched.
    QVERIFY(!name->getTag().isUnknownVR());
}

void TestAttributeTexts::firstPieceReadWithoutLoading_data()
{
    QTest::addColumn<int>("xfer");
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<QString>("text");

    // Each value is found at its stored position whatever the byte order and VR coding of the
    // syntax.
    const struct
    {
        const char *name;
        E_TransferSyntax xfer;
    } syntaxes[] = {{"explicit little endian", EXS_LittleEndianExplicit},
                    {"implicit little endian", EXS_LittleEndianImplicit},
                    {"explicit big endian", EXS_BigEndianExplicit}};
    for (const auto &syntax : syntaxes) {
        const QString name = QString::fromLatin1(syntax.name);
        // The first byte 0xab is shown as "ab", the first word 0x1234 as "1234", for OW and Pixel
        // Data alike.
        QTest::newRow(qPrintable(name + ", OB"))
            << int(syntax.xfer) << DCM_EncapsulatedDocument.hash() << "ab";
        QTest::newRow(qPrintable(name + ", OW"))
            << int(syntax.xfer) << DCM_RedPaletteColorLookupTableData.hash() << "1234";
        QTest::newRow(qPrintable(name + ", pixel data"))
            << int(syntax.xfer) << DCM_PixelData.hash() << "1234";
        QTest::newRow(qPrintable(name + ", OF")) << int(syntax.xfer) << DCM_FloatPixelData.hash() << "1.5";
    }
    // 5000 'A' bytes come before the zero the test places at index 5000.
    QTest::newRow("UN up to its zero byte")
        << int(EXS_LittleEndianExplicit) << DcmTagKey(0x0009, 0x1010).hash() << QString(5000, 'A');
}

// A value over the read limit shows its first byte, word or number, or (UN) its bytes up to the first
// zero byte, and stays in the file: the texts are those of the library, which loads the whole value for
// them.
void TestAttributeTexts::firstPieceReadWithoutLoading()
{
    QFETCH(int, xfer);
    QFETCH(quint32, tag);
    QFETCH(QString, text);

    auto dataset = fixtures::basicDataset();
    // 20000 values of each kind, all longer than the 4096-byte read limit so none is loaded; only
    // the first value differs, so the text shows whether the first piece was read.
    std::vector<Uint8> bytes(20000, 0x11);
    bytes[0] = 0xab;
    dataset->putAndInsertUint8Array(DCM_EncapsulatedDocument, bytes.data(), Uint32(bytes.size()));
    std::vector<Uint16> words(20000, 0x1111);
    words[0] = 0x1234;
    dataset->putAndInsertUint16Array(DCM_RedPaletteColorLookupTableData, words.data(), Uint32(words.size()));
    // Pixel Data gets the same words as the palette table.
    dataset->putAndInsertUint16Array(DCM_PixelData, words.data(), Uint32(words.size()));
    std::vector<Float32> floats(20000, 2.0f);
    floats[0] = 1.5f;
    dataset->putAndInsertFloat32Array(DCM_FloatPixelData, floats.data(), Uint32(floats.size()));
    std::vector<Uint8> unknown(20000, 'A');
    unknown[5000] = 0;
    auto *un = new DcmOtherByteOtherWord(DcmTag(0x0009, 0x1010, EVR_UN));
    un->putUint8Array(unknown.data(), Uint32(unknown.size()));
    // The dataset takes ownership of un.
    dataset->insert(un);
    QTemporaryDir dir;
    const QString path = dir.filePath("large.dcm");
    QCOMPARE(fixtures::writeFile(path, *dataset, E_TransferSyntax(xfer)), QString("Normal"));

    DcmFileFormat file;
    DcmElement *element = readElement(file, path, DcmTagKey(Uint16(tag >> 16), Uint16(tag & 0xffff)));
    QVERIFY(element);
    QVERIFY(!element->valueLoaded());
    const ValueText shown = treeValueText(element, DicomCharset());
    // Checked before the library's text below, since getOFString loads the whole value.
    QVERIFY(!element->valueLoaded());
    QCOMPARE(shown.text, text);
    QVERIFY(shown.complete);
    // UN is left out: its shown text runs to the zero byte, not a first value.
    if (element->getTag().getEVR() != EVR_UN) {
        OFString library;
        QVERIFY(element->getOFString(library, 0, OFTrue).good());
        QCOMPARE(shown.text, QString::fromLatin1(library.c_str()));
    }
}

// A sequence's length counts a long string of its items by the stored length, without reading it, and
// comes to the library's own number.
void TestAttributeTexts::sequenceLengthLeavesStringsInFile()
{
    auto dataset = fixtures::basicDataset();
    DcmItem *item = nullptr;
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item).good());
    // 10001 bytes, over the read limit, so the comment string stays in the file after loading.
    item->putAndInsertString(DCM_ImageComments, QByteArray(10001, 'x').constData());
    item->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3");
    QTemporaryDir dir;
    const QString path = dir.filePath("sequence.dcm");
    QCOMPARE(fixtures::writeFile(path, *dataset, EXS_LittleEndianImplicit), QString("Normal"));

    DcmFileFormat file;
    DcmElement *sequence = readElement(file, path, DCM_ReferencedSeriesSequence);
    QVERIFY(sequence);
    DcmElement *comments = nullptr;
    // OFTrue searches into the sequence's items, where the comments are.
    QVERIFY(file.getDataset()->findAndGetElement(DCM_ImageComments, comments, OFTrue).good());
    const QString shown = lengthText(*sequence);
    // Checked after lengthText and before the library's own length is worked out, so the read can
    // only come from lengthText.
    QVERIFY(!comments->valueLoaded());
    // The library's length with implicit VR and undefined lengths is the expected text, the syntax
    // the file was written in.
    QCOMPARE(shown, QString::number(sequence->getLength(EXS_LittleEndianImplicit, EET_UndefinedLength)));
}

void TestAttributeTexts::longValuesAreCut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("staysInFile");
    QTest::addColumn<bool>("implicitVr"); // explicit VR gives US, FD, DS and PN values 2-byte lengths

    // 2 million 16-bit values are 4 MB, far over the read limit.
    QTest::newRow("US, 2 million values") << "US" << 2000000 << true << true;
    QTest::newRow("FD, 100000 values") << "FD" << 100000 << true << true;
    // The library counts AT values in tags but gives the width of a 16-bit half.
    QTest::newRow("AT, 40000 values") << "AT" << 40000 << true << true;
    QTest::newRow("SV, 100000 values") << "SV" << 100000 << true << false;
    QTest::newRow("DS, 500 KB") << "DS" << 50000 << true << true;
    QTest::newRow("LT, one value of 300 KB") << "LT" << 1 << true << false;
    QTest::newRow("UN, 100 KB without a zero byte") << "UN" << 1 << true << false;
    // Below the length from which only the start of a string is read: the value is read, the text cut.
    QTest::newRow("Latin-1 PN, 200 KB") << "PN" << 20000 << false << true;
}

// A value whose text would be longer than MaxValueTextLength characters shows its values up to the last
// that fits, then "…"; the count of its values goes with it. Of a long numeric array and a string far over
// the limit only the start is read.
void TestAttributeTexts::longValuesAreCut()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(bool, staysInFile);
    QFETCH(bool, implicitVr);

    auto dataset = fixtures::basicDataset();
    DcmTagKey tag;
    // full is built only until it passes MaxValueTextLength, which is all the prefix check at the
    // end needs.
    QString full; // the text without the cut, or a long enough start of it
    if (kind == "US") {
        tag = DCM_AcquisitionMatrix;
        std::vector<Uint16> values(static_cast<size_t>(count));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = Uint16(i);
        dataset->putAndInsertUint16Array(tag, values.data(), Uint32(count));
        for (int i = 0; full.size() <= MaxValueTextLength; ++i)
            full += (i ? "/" : "") + QString::number(i);
    } else if (kind == "FD") {
        tag = DCM_RealWorldValueLUTData;
        std::vector<Float64> values(static_cast<size_t>(count));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = double(i) + 0.5;
        dataset->putAndInsertFloat64Array(tag, values.data(), Uint32(count));
        for (int i = 0; full.size() <= MaxValueTextLength; ++i)
            full += (i ? "/" : "") + QString::number(i) + ".5";
    } else if (kind == "AT") {
        tag = DCM_FrameIncrementPointer;
        // Two words per tag, group 0018 and element i; the count given at 825 is in tags, as the
        // library counts AT values.
        std::vector<Uint16> values(2 * static_cast<size_t>(count));
        for (size_t i = 0; i < values.size(); i += 2) {
            values[i] = 0x0018;
            values[i + 1] = Uint16(i / 2);
        }
        dataset->putAndInsertUint16Array(tag, values.data(), Uint32(count));
        for (int i = 0; full.size() <= MaxValueTextLength; ++i)
            full += (i ? "/" : "") + QString("(0018,%1)").arg(i, 4, 16, QChar('0'));
    } else if (kind == "SV") {
        tag = DcmTagKey(0x0009, 0x1016);
        std::vector<Sint64> values(static_cast<size_t>(count));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = -Sint64(i);
        // The private tag has no dictionary VR, so the SV element is made by hand; the dataset
        // takes ownership of it.
        auto *sv = new DcmSigned64bitVeryLong(DcmTag(tag, EVR_SV));
        sv->putSint64Array(values.data(), Uint32(count));
        dataset->insert(sv);
        for (int i = 0; full.size() <= MaxValueTextLength; ++i)
            full += (i ? "/" : "") + QString::number(-i);
    } else if (kind == "DS") {
        tag = DCM_ContourData;
        QByteArray raw;
        for (int i = 0; i < count; ++i)
            raw += (i ? "\\" : "") + QByteArray::number(i + 1000000) + ".25";
        dataset->putAndInsertString(tag, raw.constData());
        full = QString::fromLatin1(raw).replace('\\', '/');
    } else if (kind == "LT") {
        tag = DCM_ImageComments;
        // One value of 300000 bytes: with count 1 the cut falls inside the value, and the last
        // check compares without a '/'.
        dataset->putAndInsertString(tag, QByteArray(300000, 'x').constData());
        full = QString(300000, 'x');
    } else if (kind == "UN") {
        tag = DcmTagKey(0x0009, 0x1010);
        const QByteArray bytes(100000, 'A');
        auto *un = new DcmOtherByteOtherWord(DcmTag(tag, EVR_UN));
        un->putUint8Array(reinterpret_cast<const Uint8 *>(bytes.constData()), Uint32(bytes.size()));
        dataset->insert(un);
        full = QString(100000, 'A');
    } else {
        tag = DCM_OtherPatientNames;
        // ISO_IR 100 is Latin-1, so byte 0xfc decodes to ü and full is built with fromLatin1.
        dataset->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
        QByteArray raw;
        for (int i = 0; i < count; ++i)
            raw += (i ? "\\" : "") + QByteArray("M\xfcller^") + QByteArray::number(i);
        dataset->putAndInsertString(tag, raw.constData());
        full = QString::fromLatin1(raw).replace('\\', '/');
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("long.dcm");
    QCOMPARE(
        fixtures::writeFile(path, *dataset, implicitVr ? EXS_LittleEndianImplicit : EXS_LittleEndianExplicit),
        QString("Normal"));

    DcmFileFormat file;
    DcmElement *element = readElement(file, path, tag);
    QVERIFY(element);
    // The character set is taken from what applies to the element, here the Specific Character Set
    // put into the PN row's dataset.
    const ValueText shown = treeValueText(element, DicomCharset::applyingTo(element));
    // Only the PN row, below the length from which just the start is read, loads its value.
    QCOMPARE(element->valueLoaded(), !staysInFile);
    QVERIFY(!shown.complete);
    // The count is of all values, not just the shown ones.
    QCOMPARE(shown.valueCount, qint64(count));
    // U+2026 is the ellipsis "…" that marks the cut.
    QVERIFY(shown.text.endsWith(QChar(0x2026)));
    const QString values = shown.text.chopped(1);
    // The cut lies within 20 characters below the limit, so the text is filled nearly to
    // MaxValueTextLength and never over it.
    QVERIFY2(values.size() <= MaxValueTextLength && values.size() > MaxValueTextLength - 20,
             qPrintable(QString::number(values.size())));
    // Cut after a whole value, or within a value that is longer than the text on its own.
    QVERIFY(full.startsWith(count > 1 ? values + '/' : values));
}

void TestAttributeTexts::textVrsDecodedInTheSet_data()
{
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");

    // The padding the library takes off: trailing spaces, and for SH and LO leading ones.
    QTest::newRow("LO, padded") << DCM_InstitutionName.hash() << "ISO_IR 100" << QByteArray("  M\xfcller  ")
                                << QStringLiteral("M\u00fcller");
    // For PN the leading space stays and only trailing ones go; 0xfc is ü in ISO_IR 100.
    QTest::newRow("PN, two values") << DCM_OtherPatientNames.hash() << "ISO_IR 100"
                                    << QByteArray(" M\xfcller \\Gr\xfcn")
                                    << QStringLiteral(" M\u00fcller/Gr\u00fcn");
    // LT keeps its leading spaces, and its backslash is part of the single value.
    QTest::newRow("LT, a backslash is text") << DCM_ImageComments.hash() << "ISO_IR 100"
                                             << QByteArray("  a\\b\xfc") << QStringLiteral("  a\\b\u00fc");
    QTest::newRow("Greek SH") << DCM_StationName.hash() << "ISO_IR 126" << QByteArray("\xc4\xe9")
                              << QStringLiteral("\u0394\u03b9");
    // A byte 5C inside a kanji is no delimiter.
    QTest::newRow("Japanese PN") << DCM_OtherPatientNames.hash() << "\\ISO 2022 IR 87"
                                 << QByteArray("\x1b$B$\\\x1b(B\\A") << QStringLiteral("\u307c/A");
    QTest::newRow("UTF-8 LO") << DCM_InstitutionName.hash() << "ISO_IR 192"
                              << QByteArray("S\xc3\xbc"
                                            "d")
                              << QStringLiteral("S\u00fcd");
    // Bytes the set cannot decode are read as UTF-8, never dropped.
    QTest::newRow("byte outside Arabic") << DCM_InstitutionName.hash() << "ISO_IR 127"
                                         << QByteArray("\xa1\xc3\xa9") << QStringLiteral("\ufffd\u00e9");
    // CS is in the default repertoire: its bytes are never read in the file's set.
    QTest::newRow("CS not decoded") << DCM_Modality.hash() << "ISO_IR 100" << QByteArray("\xc3\xbc")
                                    << QStringLiteral("\u00fc");
}

void TestAttributeTexts::textVrsDecodedInTheSet()
{
    QFETCH(quint32, tag);
    QFETCH(QString, terms);
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);

    auto element = stringElement(DcmTagKey(Uint16(tag >> 16), Uint16(tag & 0xffff)), raw);
    // The set comes from the Specific Character Set text of the row, since the element stands
    // alone without a dataset.
    const ValueText shown = treeValueText(element.get(), DicomCharset::fromAttributeValue(terms));
    QCOMPARE(shown.text, text);
    QVERIFY(shown.complete);
}

QTEST_MAIN(TestAttributeTexts)
#include "tst_attributetexts.moc"
