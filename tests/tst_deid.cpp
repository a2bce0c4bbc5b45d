// Qt
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"
#include "dcmtk/dcmdata/dcsequen.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <memory>

// Kestrin
#include "engine/deid/deidentify.h"
#include "engine/deid/deidkey.h"
#include "engine/deid/deidprofile.h"
#include "engine/deid/identitycheck.h"
#include "tests/dicomfixtures.h"

// Registers DeidAction and DcmEVR with Qt's meta-type system, so QTest::addColumn and QFETCH can
// carry them in the data tables below; without the declaration those columns would not compile.
Q_DECLARE_METATYPE(DeidAction)
Q_DECLARE_METATYPE(DcmEVR)

using Options = QVector<DeidOption>;
// The alias names the list of profile options that several tables hand to DeidProfile; declaring
// it lets a whole option set travel as one column and be fetched by the alias name.
Q_DECLARE_METATYPE(Options)

// The de-identification profile on datasets made in the test: the table's actions by code and VR, inside
// sequences, with the options; UIDs and date shifts under a key; the marks; the identity check.
class TestDeid : public QObject
{
    Q_OBJECT

private slots:
    // Each "_data" slot fills a table; QtTest then runs the slot of the same name once per row,
    // and that slot reads the row's columns by name with QFETCH.
    void actionsOfCodes_data();
    void actionsOfCodes();
    void rulesOfTheTable_data();
    void rulesOfTheTable();
    void attributeByAction_data();
    void attributeByAction();
    void dummyValuesPassTheLibrarysChecks_data();
    void dummyValuesPassTheLibrarysChecks();
    // The slots without a "_data" partner build their own datasets and run once.
    void sequences();
    void uidsFollowTheKey();
    void metaInformationAgreesWithDataset();
    void marks_data();
    void marks();
    void shiftedDates_data();
    void shiftedDates();
    void undatableDateRefusesTheFile();
    void keyFile();
    void identityLeft_data();
    void identityLeft();
};

namespace {

// The key is made once by a lambda called in place: the bytes 0, 1, 2 … up to deidKeySize less
// one. A fixed key makes every replacement UID and date shift the same on each run, so they can be
// compared with values worked out beforehand.
const QByteArray testKey = [] {
    QByteArray key;
    // deidKeySize is 32 here, as keyFile checks, so each byte is 0 to 31.
    for (int byte = 0; byte < deidKeySize; ++byte)
        key.append(char(byte));
    return key;
}();

// One UID is written both as the dataset's SOP Instance UID and as the meta information's Media
// Storage SOP Instance UID. Several tests then compare both results with replacementUid of this
// one string.
const char *const sopInstance = "1.2.840.113619.2.55.3.1";

// A file in memory with the fixture's basic dataset and a few values more.
std::unique_ptr<DcmFileFormat> sourceFile()
{
    // Each call starts from the fixture's basic dataset, so tests do not share state and may
    // change the file freely.
    auto dataset = fixtures::basicDataset();
    auto file = std::make_unique<DcmFileFormat>(dataset.get());
    // The values below are written into the dataset the file holds, which is the one
    // deidentifyFile works on.
    DcmDataset *copy = file->getDataset();
    copy->putAndInsertString(DCM_SOPInstanceUID, sopInstance);
    copy->putAndInsertString(DCM_StudyInstanceUID, "1.2.3.4");
    copy->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.4.5");
    // The meta information gets the same UID as the dataset, so metaInformationAgreesWithDataset
    // can check that both are replaced alike.
    file->getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPInstanceUID, sopInstance);
    return file;
}

// Returns all of the tag's values as one string, with multiple values joined by the library's
// backslash. Through the optional flag it also reports whether the element is there at all.
QString valueOf(DcmItem &item, const DcmTagKey &tag, bool *present = nullptr)
{
    OFString value;
    // Presence is true when the string can be read or the tag merely exists. An element emptied by
    // Z therefore counts as present with "", while a removed one counts as absent.
    const bool found = item.findAndGetOFStringArray(tag, value).good() || item.tagExists(tag);
    if (present)
        *present = found;
    // When the lookup fails the value stays empty, so an absent tag also yields "".
    return QString::fromLatin1(value.c_str());
}

} // namespace

// In every compound row the expected action is the one of the last code in the compound: X/Z gives
// Z, and X/Z/D gives D.
void TestDeid::actionsOfCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("known");
    QTest::addColumn<DeidAction>("action");
    QTest::newRow("D") << "D" << true << DeidAction::Dummy;
    QTest::newRow("Z") << "Z" << true << DeidAction::Empty;
    QTest::newRow("X") << "X" << true << DeidAction::Remove;
    QTest::newRow("K") << "K" << true << DeidAction::Keep;
    QTest::newRow("C") << "C" << true << DeidAction::Clean;
    QTest::newRow("U") << "U" << true << DeidAction::NewUid;
    // The compound codes: the least that keeps any IOD valid.
    QTest::newRow("X/Z: Z") << "X/Z" << true << DeidAction::Empty;
    QTest::newRow("X/D: D") << "X/D" << true << DeidAction::Dummy;
    QTest::newRow("Z/D: D") << "Z/D" << true << DeidAction::Dummy;
    QTest::newRow("X/Z/D: D") << "X/Z/D" << true << DeidAction::Dummy;
    QTest::newRow("X/Z/U*: new UIDs") << "X/Z/U*" << true << DeidAction::NewUid;
    // A code the table does not know falls back to Remove, and the known flag reports false.
    QTest::newRow("unknown: removed") << "Q" << false << DeidAction::Remove;
}

void TestDeid::actionsOfCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, known);
    QFETCH(DeidAction, action);
    // The flag starts as the opposite of what is expected, so the check fails if actionOfCode
    // never writes it.
    bool isKnown = !known;
    QCOMPARE(actionOfCode(code, &isKnown), action);
    QCOMPARE(isKnown, known);
}

// Tags are given as group and element numbers. When inTable is false, ruleFor must return null and
// the action column is never read, so Keep there only fills the slot.
void TestDeid::rulesOfTheTable_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("element");
    QTest::addColumn<bool>("inTable");
    QTest::addColumn<DeidAction>("action");
    const Options none;
    QTest::newRow("Patient's Name: Z") << none << 0x0010 << 0x0010 << true << DeidAction::Empty;
    QTest::newRow("Patient ID: Z/D") << none << 0x0010 << 0x0020 << true << DeidAction::Dummy;
    QTest::newRow("SOP Instance UID: U") << none << 0x0008 << 0x0018 << true << DeidAction::NewUid;
    QTest::newRow("Modality: not in the table") << none << 0x0008 << 0x0060 << false << DeidAction::Keep;
    // Odd groups are private. Both the private creator in 0009 and a private element in 7fe1 have
    // a Remove rule.
    QTest::newRow("private creator") << none << 0x0009 << 0x0010 << true << DeidAction::Remove;
    QTest::newRow("private element") << none << 0x7fe1 << 0x1001 << true << DeidAction::Remove;
    // Repeating groups: curve groups 5000 and 501e are removed whatever the element. Overlay
    // groups are removed only for the elements that have rows, as overlay rows (6000,0010) show by
    // having no rule.
    QTest::newRow("curve group 5000") << none << 0x5000 << 0x0010 << true << DeidAction::Remove;
    QTest::newRow("curve group 501e") << none << 0x501e << 0x3000 << true << DeidAction::Remove;
    QTest::newRow("overlay data 6002") << none << 0x6002 << 0x3000 << true << DeidAction::Remove;
    QTest::newRow("overlay comments 6000") << none << 0x6000 << 0x4000 << true << DeidAction::Remove;
    QTest::newRow("overlay rows: not in the table") << none << 0x6000 << 0x0010 << false << DeidAction::Keep;
    // Options change a row's action without changing the rows themselves: Retain UIDs turns the U
    // of SOP Instance UID into K.
    QTest::newRow("retain uids") << Options{DeidOption::RetainUids} << 0x0008 << 0x0018 << true
                                 << DeidAction::Keep;
    QTest::newRow("retain institution") << Options{DeidOption::RetainInstitutionIdentity} << 0x0008 << 0x0080
                                        << true << DeidAction::Keep;
    QTest::newRow("full dates") << Options{DeidOption::RetainFullDates} << 0x0008 << 0x0020 << true
                                << DeidAction::Keep;
    // Under Retain Modified Dates, Study Date becomes C. attributeByAction shows this as a shifted
    // date.
    QTest::newRow("modified dates") << Options{DeidOption::RetainModifiedDates} << 0x0008 << 0x0020 << true
                                    << DeidAction::Clean;
    // Calibration Date: K under Retain Device Identity, C under Modified Dates; the C wins either way round.
    QTest::newRow("C over K") << Options{DeidOption::RetainDeviceIdentity, DeidOption::RetainModifiedDates}
                              << 0x0014 << 0x407e << true << DeidAction::Clean;
    // The same pair of options in the other order must give the same result, so the outcome does
    // not depend on the order of the options.
    QTest::newRow("C over K, other order")
        << Options{DeidOption::RetainModifiedDates, DeidOption::RetainDeviceIdentity} << 0x0014 << 0x407e
        << true << DeidAction::Clean;
}

void TestDeid::rulesOfTheTable()
{
    QFETCH(Options, options);
    QFETCH(int, group);
    QFETCH(int, element);
    QFETCH(bool, inTable);
    QFETCH(DeidAction, action);
    const DeidProfile profile(options);
    // The row count stays 621 under every option set in the table; options change actions, not the
    // number of rows.
    QCOMPARE(profile.rowCount(), 621);
    // The ints from the table are narrowed to the library's 16-bit group and element.
    const DeidRule *rule = profile.ruleFor(DcmTagKey(Uint16(group), Uint16(element)));
    QCOMPARE(rule != nullptr, inTable);
    if (rule)
        QCOMPARE(rule->action, action);
}

void TestDeid::attributeByAction_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");
    const Options none;
    // The shift comes from the test key and the patient ID "ID42", the ID that identityLeft also
    // finds in the fixture's dataset.
    const int shift = dateShiftDays(testKey, "ID42");
    // Dates move backwards by the shift. A shift of 10 days, for example, would turn 20200301 into
    // 20200220, because 2020 has a 29 February.
    const QString shifted = QDate(2020, 3, 1).addDays(-shift).toString("yyyyMMdd");

    // Tags are written as "gggg,eeee" and resolved through the dictionary. When present is false,
    // the element must be gone after de-identification.
    QTest::newRow("Z: PN emptied") << none << "0010,0010" << "Doe^John" << true << "";
    QTest::newRow("Z/D: LO dummy") << none << "0010,0020" << "ID42" << true << "DEIDENTIFIED";
    QTest::newRow("X: removed") << none << "0010,1000" << "OTHER1" << false << "";
    // The dummy values differ by VR: DA 19000101, TM 000000, DT 19000101000000, and LO
    // DEIDENTIFIED.
    QTest::newRow("X/D: DA dummy") << none << "0008,0021" << "20200301" << true << "19000101";
    QTest::newRow("X/Z: DA emptied") << none << "0008,0022" << "20200301" << true << "";
    QTest::newRow("X/Z/D: TM dummy") << none << "0008,0013" << "101010" << true << "000000";
    QTest::newRow("X/Z/D: DT dummy") << none << "0008,002a" << "20200301101010" << true << "19000101000000";
    QTest::newRow("D: DT dummy") << none << "0008,0106" << "2020" << true << "19000101000000";
    QTest::newRow("not in the table: kept") << none << "0008,0060" << "OT" << true << "OT";
    QTest::newRow("private: removed") << none << "0009,0010" << "ACME" << false << "";
    QTest::newRow("curve: removed") << none << "5000,0005" << "1" << false << "";
    QTest::newRow("overlay data: removed") << none << "6000,3000" << "0" << false << "";
    // Even with Retain Device Identity set, this row expects the AE title element to be absent
    // afterwards.
    QTest::newRow("C on AE title: basic X") << Options{DeidOption::RetainDeviceIdentity} << "0008,0055"
                                           << "CT01" << false << "";
    QTest::newRow("device identity kept") << Options{DeidOption::RetainDeviceIdentity} << "0018,1000"
                                          << "SN123" << true << "SN123";
    QTest::newRow("institution kept") << Options{DeidOption::RetainInstitutionIdentity} << "0008,0080"
                                      << "General" << true << "General";
    QTest::newRow("patient characteristics kept") << Options{DeidOption::RetainPatientCharacteristics}
                                                  << "0010,1010" << "042Y" << true << "042Y";
    QTest::newRow("full dates kept") << Options{DeidOption::RetainFullDates} << "0008,0020" << "20200301"
                                     << true << "20200301";
    QTest::newRow("modified dates shifted") << Options{DeidOption::RetainModifiedDates} << "0008,0020"
                                            << "20200301" << true << shifted;
    QTest::newRow("modified dates: a date not in the table shifted")
        << Options{DeidOption::RetainModifiedDates} << "0014,1020" << "20200301" << true << shifted;
    QTest::newRow("modified dates: time kept") << Options{DeidOption::RetainModifiedDates} << "0008,0030"
                                               << "101010" << true << "101010";
    // The offset from UTC is removed even when dates are kept in modified form.
    QTest::newRow("modified dates: offset from UTC, basic X")
        << Options{DeidOption::RetainModifiedDates} << "0008,0201" << "+0100" << false << "";
    QTest::newRow("without modified dates a date not in the table kept")
        << none << "0014,1020" << "20200301" << true << "20200301";
}

// Each attribute comes out as its row's action says, with the options chosen.
void TestDeid::attributeByAction()
{
    // One attribute is added to a fresh file with the option set from the row; the file is
    // de-identified and the attribute read back.
    QFETCH(Options, options);
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    auto file = sourceFile();
    DcmTag key;
    QVERIFY(DcmTag::findTagFromName(tag.toLatin1().constData(), key).good());
    // Tags the dictionary gives no usable VR, such as the private creator, are created as LO. The
    // OB-or-OW placeholder of overlay data is made OW, so that putAndInsertString can build a
    // concrete element.
    if (key.getEVR() == EVR_UNKNOWN || key.getEVR() == EVR_UN)
        key.setVR(DcmVR(EVR_LO));
    else if (key.getEVR() == EVR_ox)
        key.setVR(DcmVR(EVR_OW));
    QVERIFY(file->getDataset()->putAndInsertString(key, value.toLatin1().constData()).good());

    // deidentifyFile reports success with an empty string and failure with a message, as
    // undatableDateRefusesTheFile shows.
    QCOMPARE(deidentifyFile(*file, DeidProfile(options), testKey), QString());

    bool found = false;
    const QString result = valueOf(*file->getDataset(), key, &found);
    QCOMPARE(found, present);
    if (present)
        QCOMPARE(result, expected);
}

void TestDeid::dummyValuesPassTheLibrarysChecks_data()
{
    QTest::addColumn<DcmEVR>("vr");
    // Each VR listed is one row, named by the library's VR name.
    for (DcmEVR vr : {EVR_AE, EVR_AS, EVR_CS, EVR_DA, EVR_DS, EVR_DT, EVR_IS, EVR_LO, EVR_LT, EVR_PN, EVR_SH,
                      EVR_ST, EVR_TM, EVR_UC, EVR_UR, EVR_UT, EVR_US, EVR_SS, EVR_UL, EVR_SL, EVR_FL, EVR_FD,
                      EVR_OB, EVR_OW, EVR_UN, EVR_AT})
        QTest::newRow(DcmVR(vr).getVRName()) << vr;
}

// A dummy value is not empty and passes the library's check of the VR's repertoire, format and length.
void TestDeid::dummyValuesPassTheLibrarysChecks()
{
    QFETCH(DcmEVR, vr);
    DcmElement *element = nullptr;
    // An odd-group tag is created with the VR given explicitly, so the element takes the row's VR
    // rather than a dictionary entry.
    QVERIFY(DcmItem::newDicomElement(element, DcmTag(DcmTagKey(0x0011, 0x1010), DcmVR(vr))).good());
    // newDicomElement hands back an element that no item owns. The unique_ptr frees it when the
    // slot returns, including the early return of a failing QVERIFY.
    std::unique_ptr<DcmElement> owner(element);
    // The dummy value must be accepted as the element's value, and the length check then rules out
    // an empty dummy.
    QVERIFY(element->putString(dummyValue(vr).toLatin1().constData()).good());
    QVERIFY(element->getLength() > 0);
    // checkValue with multiplicity "1" checks the single value against the VR's character set,
    // format and length.
    const OFCondition check = element->checkValue("1");
    QVERIFY2(check.good(), check.text());
}

// K and a sequence not in the table keep their items, each de-identified; X/Z/U* keeps the sequence with
// new UIDs; X/Z empties it; X removes it.
void TestDeid::sequences()
{
    // Four sequences are built, one per kind of rule the header comment lists, each with an item
    // that the profile must treat.
    auto file = sourceFile();
    DcmDataset *dataset = file->getDataset();
    DcmItem *item = nullptr;
    // Position -2 makes the library create a new item and append it, so each call here adds one
    // item.
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2).good());
    item->putAndInsertString(DCM_ReferencedSOPClassUID, UID_SecondaryCaptureImageStorage);
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, sopInstance);
    // A private creator inside an item of a kept sequence must be removed there too.
    item->putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "ACME");
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_ProcedureCodeSequence, item, -2).good());
    item->putAndInsertString(DCM_CodeValue, "P1");
    item->putAndInsertString(DCM_PatientName, "Doe^John"); // where it does not belong: still emptied
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_ReferencedStudySequence, item, -2).good());
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.4");
    // Sequence (0010,1002) is given by number; the test expects it to be removed whole.
    QVERIFY(dataset->findOrCreateSequenceItem(DcmTagKey(0x0010, 0x1002), item, -2).good());
    item->putAndInsertString(DCM_PatientID, "OTHER");

    // The default profile is used, with no options.
    QCOMPARE(deidentifyFile(*file, DeidProfile(), testKey), QString());

    DcmItem *referenced = nullptr;
    QVERIFY(dataset->findAndGetSequenceItem(DCM_ReferencedImageSequence, referenced, 0).good());
    // The reference held the same source UID as the SOP Instance UID, so under one key both get
    // the same replacement and the reference still points to the instance.
    QCOMPARE(valueOf(*referenced, DCM_ReferencedSOPInstanceUID), valueOf(*dataset, DCM_SOPInstanceUID));
    // SOP Class UIDs are not replaced.
    QCOMPARE(valueOf(*referenced, DCM_ReferencedSOPClassUID), QString(UID_SecondaryCaptureImageStorage));
    QVERIFY(!referenced->tagExists(DcmTagKey(0x0029, 0x0010)));
    DcmItem *procedure = nullptr;
    QVERIFY(dataset->findAndGetSequenceItem(DCM_ProcedureCodeSequence, procedure, 0).good());
    QCOMPARE(valueOf(*procedure, DCM_CodeValue), QString("P1"));
    QCOMPARE(valueOf(*procedure, DCM_PatientName), QString());
    DcmSequenceOfItems *study = nullptr;
    QVERIFY(dataset->findAndGetSequence(DCM_ReferencedStudySequence, study).good());
    // The emptied sequence is still there, but with no items. The expected value is written 0ul to
    // match the unsigned long that card() returns.
    QCOMPARE(study->card(), 0ul);
    QVERIFY(!dataset->tagExists(DcmTagKey(0x0010, 0x1002)));
}

// A replaced UID is "2.25." and the decimal of the first 128 bits of the keyed hash: the same under one key,
// another under another key, and within the length of a UID.
void TestDeid::uidsFollowTheKey()
{
    // Computed independently: int.from_bytes(hmac.new(bytes(range(32)), uid, sha256).digest()[:16], 'big').
    QCOMPARE(replacementUid(testKey, sopInstance), QString("2.25.171129791629914261086357988400631734121"));
    // A UID padded with one trailing NUL, as DICOM pads odd lengths, gets the same replacement as
    // the unpadded UID.
    QCOMPARE(replacementUid(testKey, QByteArray(sopInstance) + '\0'), replacementUid(testKey, sopInstance));
    // Another key, 32 bytes of 'k', must give another UID that keeps the root and fits in 64
    // characters, the longest a UID may be.
    const QString other = replacementUid(QByteArray(deidKeySize, 'k'), sopInstance);
    QVERIFY(other != replacementUid(testKey, sopInstance));
    QVERIFY(other.startsWith("2.25.") && other.size() <= 64);
    // Different source UIDs give different replacements under one key.
    QVERIFY(replacementUid(testKey, "1.2.3") != replacementUid(testKey, "1.2.4"));
}

// The meta information's SOP Instance UID is replaced as the dataset's is; the source's AE titles go.
void TestDeid::metaInformationAgreesWithDataset()
{
    // The meta information gets two AE titles, which the run must remove.
    auto file = sourceFile();
    file->getMetaInfo()->putAndInsertString(DCM_SourceApplicationEntityTitle, "CTROOM7");
    file->getMetaInfo()->putAndInsertString(DCM_SendingApplicationEntityTitle, "PACS1");
    QCOMPARE(deidentifyFile(*file, DeidProfile(), testKey), QString());
    const QString instance = valueOf(*file->getDataset(), DCM_SOPInstanceUID);
    QCOMPARE(instance, replacementUid(testKey, sopInstance));
    // The meta information's copy of the instance UID must equal the dataset's replaced one, so
    // the two parts of the file still agree.
    QCOMPARE(valueOf(*file->getMetaInfo(), DCM_MediaStorageSOPInstanceUID), instance);
    QCOMPARE(valueOf(*file->getDataset(), DCM_StudyInstanceUID), replacementUid(testKey, "1.2.3.4"));
    QVERIFY(!file->getMetaInfo()->tagExists(DCM_SourceApplicationEntityTitle));
    QVERIFY(!file->getMetaInfo()->tagExists(DCM_SendingApplicationEntityTitle));
}

void TestDeid::marks_data()
{
    // Each row lists the method codes in the order the sequence must hold them, with the first
    // code in every row. Added options add codes, and the temporal column gives the expected
    // Longitudinal Temporal Information Modified value.
    QTest::addColumn<Options>("options");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("temporal");
    QTest::newRow("basic") << Options() << QStringList{"113100"} << "REMOVED";
    QTest::newRow("uids, modified dates")
        << Options{DeidOption::RetainUids, DeidOption::RetainModifiedDates}
        << QStringList{"113100", "113110", "113107"} << "MODIFIED";
    QTest::newRow("every other option")
        << Options{DeidOption::RetainDeviceIdentity, DeidOption::RetainInstitutionIdentity,
                   DeidOption::RetainPatientCharacteristics, DeidOption::RetainFullDates}
        << QStringList{"113100", "113109", "113112", "113108", "113106"} << "UNMODIFIED";
}

// Checks the marks left in the file: identity removed set to YES, the temporal flag, and one
// method code item per code.
void TestDeid::marks()
{
    QFETCH(Options, options);
    QFETCH(QStringList, codes);
    QFETCH(QString, temporal);
    auto file = sourceFile();
    DcmDataset *dataset = file->getDataset();
    QCOMPARE(deidentifyFile(*file, DeidProfile(options), testKey), QString());

    QCOMPARE(valueOf(*dataset, DCM_PatientIdentityRemoved), QString("YES"));
    QCOMPARE(valueOf(*dataset, DCM_LongitudinalTemporalInformationModified), temporal);
    DcmSequenceOfItems *sequence = nullptr;
    QVERIFY(dataset->findAndGetSequence(DCM_DeidentificationMethodCodeSequence, sequence).good());
    QStringList found;
    QStringList meanings;
    for (unsigned long index = 0; index < sequence->card(); ++index) {
        DcmItem *item = sequence->getItem(index);
        found << valueOf(*item, DCM_CodeValue);
        // Every code item must name the "DCM" coding scheme.
        QCOMPARE(valueOf(*item, DCM_CodingSchemeDesignator), QString("DCM"));
        meanings << valueOf(*item, DCM_CodeMeaning);
    }
    QCOMPARE(found, codes);
    // The method text must be the item meanings joined by backslashes in item order; checkValue
    // with "1-n" then accepts it as a value of any multiplicity.
    QCOMPARE(valueOf(*dataset, DCM_DeidentificationMethod), meanings.join('\\'));
    DcmElement *element = nullptr;
    QVERIFY(dataset->findAndGetElement(DCM_DeidentificationMethod, element).good());
    QVERIFY(element->checkValue("1-n").good());
}

void TestDeid::shiftedDates_data()
{
    QTest::addColumn<DcmEVR>("vr");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    // Each row shifts back by the given days. 20200301 less 1 day is 20200229 because 2020 is a
    // leap year, and in the row of several dates 366 days takes both 20200301 and 20210101 back
    // exactly one year.
    QTest::newRow("date") << EVR_DA << "20200301" << 1 << true << "20200229";
    QTest::newRow("several dates") << EVR_DA << "20200301\\20210101" << 366 << true << "20190301\\20200101";
    // Both ends of a range move: 20200301 less 10 days is 20200220, and 20200310 less 10 days is
    // 20200229. An open range keeps its open end.
    QTest::newRow("range") << EVR_DA << "20200301-20200310" << 10 << true << "20200220-20200229";
    QTest::newRow("open range") << EVR_DA << "-20200310" << 10 << true << "-20200229";
    // The old dotted form is accepted and comes back in the current form.
    QTest::newRow("old form") << EVR_DA << "2020.03.01" << 1 << true << "20200229";
    QTest::newRow("empty") << EVR_DA << "" << 5 << true << "";
    // In a date-time only the date part moves; the time, the fraction and the offset stay as they
    // were.
    QTest::newRow("date-time keeps time and offset") << EVR_DT << "20200301101010.5-0500" << 1 << true
                                                     << "20200229101010.5-0500";
    // A date-time holding only a year comes back as a year: 1 January 2020 less 400 days falls in
    // 2018. With a month, March 2020 less 1 day falls in February.
    QTest::newRow("date-time of a year") << EVR_DT << "2020" << 400 << true << "2018";
    QTest::newRow("date-time of a month") << EVR_DT << "202003+0100" << 1 << true << "202002+0100";
    // When the value cannot be read as a date, the flag comes back false and the value is returned
    // unchanged.
    QTest::newRow("no date") << EVR_DA << "yesterday" << 1 << false << "yesterday";
    QTest::newRow("impossible date") << EVR_DA << "20201340" << 1 << false << "20201340";
    QTest::newRow("too long") << EVR_DA << "202003011" << 1 << false << "202003011";
}

void TestDeid::shiftedDates()
{
    QFETCH(DcmEVR, vr);
    QFETCH(QString, value);
    QFETCH(int, days);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    // The flag starts as the opposite of what is expected, so a function that never writes it
    // fails the check.
    bool shifted = !ok;
    // The global qualifier reaches the free function, which has the same name as this slot.
    QCOMPARE(::shiftedDates(value, vr, days, &shifted), expected);
    QCOMPARE(shifted, ok);
}

// Under Modified Dates a date that cannot be moved refuses the file, naming where it is; it is not left
// behind unmoved.
void TestDeid::undatableDateRefusesTheFile()
{
    // "2020" is not a valid DA. Placed in an item, it must stop the whole file under Retain
    // Modified Dates.
    auto file = sourceFile();
    DcmItem *item = nullptr;
    QVERIFY(file->getDataset()->findOrCreateSequenceItem(DCM_ProcedureCodeSequence, item, -2).good());
    item->putAndInsertString(DCM_StudyDate, "2020");
    // The message gives the place as the sequence tag, the item index in brackets, then the
    // element.
    QCOMPARE(deidentifyFile(*file, DeidProfile({DeidOption::RetainModifiedDates}), testKey),
             QString("the date in (0008,1032)[0].(0008,0020) cannot be moved: it is not a date"));
}

// A missing key file is created with 32 bytes and mode 0600 and read back by the next run; a file of
// another size is refused.
void TestDeid::keyFile()
{
    // Works in a new temporary folder, so the key file starts out missing.
    QTemporaryDir dir;
    const QString path = dir.filePath("run.key");
    bool created = false;
    QString error;
    const QByteArray key = readOrCreateDeidKey(path, &created, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(created);
    QCOMPARE(key.size(), deidKeySize);
    // The mask keeps Qt's read, write and execute bits for owner, user, group and others. The
    // comparison then requires exactly read and write for the owner, that is 0600.
    QCOMPARE(QFile(path).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The folder must hold only the key, so no temporary or hidden file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"run.key"});
    // A second call reads the same bytes back and reports that nothing was created.
    QCOMPARE(readOrCreateDeidKey(path, &created, &error), key);
    QVERIFY(!created);
    // freshDeidKey makes a key unlike the one stored.
    QVERIFY(freshDeidKey() != key);

    QFile shortKey(dir.filePath("short.key"));
    // A 6-byte file stands in for a key of the wrong size. Reading it must return an empty key and
    // an error that names the required 32 bytes.
    QVERIFY(shortKey.open(QIODevice::WriteOnly) && shortKey.write("secret") == 6);
    shortKey.close();
    QVERIFY(readOrCreateDeidKey(shortKey.fileName(), &created, &error).isEmpty());
    QVERIFY2(error.contains("32 bytes"), qPrintable(error));
}

void TestDeid::identityLeft_data()
{
    // Tags are written in parentheses. A dotted path puts the value in item 0 of the Procedure
    // Code Sequence. An empty expected string means the identity check must find nothing.
    QTest::addColumn<Options>("options");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("found");
    const Options none;
    // Name components are matched regardless of case.
    QTest::newRow("name component, other case") << none << "(0008,1030)" << "scan of JOHN" 
                                                << "the copy still holds Patient's Name in (0008,1030)";
    QTest::newRow("patient id in a sequence item") << none << "(0008,1032)[0].(0008,0104)" << "for ID42"
                                                   << "the copy still holds Patient ID in (0008,1032)[0].(0008,0104)";
    QTest::newRow("birth date") << none << "(0020,4000)" << "born 19700101"
                                << "the copy still holds Patient's Birth Date in (0020,4000)";
    QTest::newRow("physician") << none << "(0020,4000)" << "read by Welby"
                               << "the copy still holds Referring Physician's Name in (0020,4000)";
    QTest::newRow("accession") << none << "(0040,0254)" << "A7777"
                               << "the copy still holds Accession Number in (0040,0254)";
    // This row expects the short name component to be ignored, while the longer components in the
    // other rows are found.
    QTest::newRow("short component not looked for") << none << "(0020,4000)" << "DOE" << "";
    QTest::newRow("retained institution not looked for")
        << Options{DeidOption::RetainInstitutionIdentity} << "(0020,4000)" << "St Mungo" << "";
    QTest::newRow("institution") << none << "(0020,4000)" << "St Mungo"
                                 << "the copy still holds Institution Name in (0020,4000)";
    QTest::newRow("nothing left") << none << "(0020,4000)" << "fine" << "";
}

// After the profile (and the user's rows, here the value set last) the copy is searched for the source's
// identifying texts.
void TestDeid::identityLeft()
{
    // The identifying texts are taken from the source before the run. After de-identification one
    // value is planted, the way a user's own row could set it. identityLeft must then name what it
    // finds and where, or return "" when nothing is left.
    QFETCH(Options, options);
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QFETCH(QString, found);
    auto file = sourceFile();
    DcmDataset *dataset = file->getDataset();
    dataset->putAndInsertString(DCM_PatientBirthDate, "19700101");
    dataset->putAndInsertString(DCM_ReferringPhysicianName, "Welby^Marcus");
    dataset->putAndInsertString(DCM_AccessionNumber, "A7777");
    dataset->putAndInsertString(DCM_InstitutionName, "St Mungo");
    DcmItem *item = nullptr;
    // An empty Procedure Code Sequence item is created here, so an item exists afterwards for the
    // dotted case to write into.
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_ProcedureCodeSequence, item, -2).good());
    const DeidProfile profile(options);
    const QVector<IdentityText> texts = identityTexts(*dataset, profile);
    QCOMPARE(deidentifyFile(*file, profile, testKey), QString());

    // mid(1, 9) takes the "gggg,eeee" from inside the first pair of parentheses, which is the form
    // the dictionary lookup accepts.
    const QString path = tag.mid(1, 9);
    // A dotted path means the value goes into the sequence item's Code Meaning rather than a
    // top-level element.
    if (tag.contains('.')) {
        QVERIFY(dataset->findAndGetSequenceItem(DCM_ProcedureCodeSequence, item, 0).good());
        QVERIFY(item->putAndInsertString(DCM_CodeMeaning, value.toLatin1().constData()).good());
    } else {
        DcmTag key;
        QVERIFY(DcmTag::findTagFromName(path.toLatin1().constData(), key).good());
        QVERIFY(dataset->putAndInsertString(key, value.toLatin1().constData()).good());
    }
    // The global qualifier reaches the free function of the same name as this slot.
    QCOMPARE(::identityLeft(*file, texts), found);
}

// Builds a main with a core application only, as these tests need no window.
QTEST_GUILESS_MAIN(TestDeid)
#include "tst_deid.moc"
