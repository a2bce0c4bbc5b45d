// The widget-free parts of editing: the window title, tag and keyword paths, the library's value checks,
// a row's edit state (undo, deletion mark, revert), deleting attributes through paths, and the log's
// "Saved to" lines.

// Qt
#include <QFont>
#include <QStandardItemModel>
#include <QtTest>

#include <sstream>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"

// Kestrin
#include "engine/workspace/windowtitle.h"
#include "engine/attributes/tagpath.h"
#include "engine/attributes/treelayout.h"
#include "engine/attributes/valuecheck.h"
#include "engine/batch/attributesetter.h"
#include "engine/batch/editpreview.h"
#include "engine/batch/statuslog.h"
#include "tests/dicomfixtures.h"

// Each private slot is run by QtTest as a test. A slot ending in _data declares columns and named
// rows. QtTest then calls the slot of the same name without that suffix once for each row, and
// QFETCH reads that row's values into locals of the declared types.
class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    void windowTitle_data();
    void windowTitle();
    void tagPath_data();
    void tagPath();
    void valueCheck_data();
    void valueCheck();
    void rowStateRoundTrip();
    void revertGoesBackToTheReadValue();
    void previewEdit_data();
    void previewEdit();
    void deleteAttribute_data();
    void deleteAttribute();
    void savedToPath_data();
    void savedToPath();
};

// The rows fix the title's shape. Only the file name is kept from the path, and an asterisk
// follows it when there are unsaved changes. Then " - " joins it to the form name. With no file
// the unsaved flag is ignored and the form name stands alone. For example, "/data/ct001.dcm" with
// unsaved true gives "ct001.dcm* - Kestrin DICOM batch editor".
void TestEditing::windowTitle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QString>("title");
    // The expected titles are built from this text, so it has to match the form name that
    // windowTitle passes to windowTitleFor.
    const QString form = QStringLiteral("Kestrin DICOM batch editor");
    QTest::newRow("no file") << QString() << false << form;
    QTest::newRow("no file, flag ignored") << QString() << true << form;
    QTest::newRow("saved") << "/data/ct001.dcm" << false << "ct001.dcm - " + form;
    QTest::newRow("unsaved") << "/data/ct001.dcm" << true << "ct001.dcm* - " + form;
}

void TestEditing::windowTitle()
{
    QFETCH(QString, file);
    QFETCH(bool, unsaved);
    QFETCH(QString, title);
    QCOMPARE(windowTitleFor(QStringLiteral("Kestrin DICOM batch editor"), file, unsaved), title);
}

void TestEditing::tagPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical"); // empty: not parsed
    QTest::addColumn<QString>("refusal");   // part of pathRefusal's reason, empty when none
    // Each row is checked in two stages. An empty canonical text means parsing must fail.
    // Otherwise parsing must give that text back, and then a non-empty refusal must appear in
    // pathRefusal's reason, so the refused rows near the end still parse.
    QTest::newRow("tag") << "(0010,0010)"
                         << "(0010,0010)"
                         << "";
    // Hex digits in the canonical form are lower case, so (0020,000D) comes back as (0020,000d).
    QTest::newRow("upper-case hex") << "(0020,000D)"
                                    << "(0020,000d)"
                                    << "";
    QTest::newRow("keyword") << "PatientName"
                             << "(0010,0010)"
                             << "";
    // A name that is only close to a keyword is not accepted.
    QTest::newRow("unknown keyword") << "PatientNames"
                                     << ""
                                     << "";
    // A retired attribute by the name users know, and as the Desc column shows it.
    QTest::newRow("retired keyword") << "OtherPatientIDs"
                                     << "(0010,1000)"
                                     << "";
    // The RETIRED_ prefix is accepted and names the same tag as the plain keyword.
    QTest::newRow("retired keyword as shown") << "RETIRED_OtherPatientIDs"
                                              << "(0010,1000)"
                                              << "";
    // Keywords can be mixed with item indexes: each step becomes its tag on its own, and the index
    // is carried over unchanged.
    QTest::newRow("retired keyword in a path") << "ReferencedSeriesSequence[0].RETIRED_ReferencedFrameNumbers"
                                               << "(0008,1115)[0].(0040,a136)"
                                               << "";
    QTest::newRow("item path") << "(0008,1115)[1].(0020,000e)"
                               << "(0008,1115)[1].(0020,000e)"
                               << "";
    QTest::newRow("wildcard") << "(0040,0275)[*].(0040,1001)"
                              << "(0040,0275)[*].(0040,1001)"
                              << "";
    QTest::newRow("keywords and wildcard") << "RequestAttributesSequence[*].RequestedProcedureID"
                                           << "(0040,0275)[*].(0040,1001)"
                                           << "";
    // A step into a sequence must name an item, by index or by the [*] wildcard. Leaving it out
    // fails the whole parse.
    QTest::newRow("sequence step without item") << "(0040,0275).(0040,1001)"
                                                << ""
                                                << "";
    QTest::newRow("junk") << "junk)"
                          << ""
                          << "";
    // This row and the ones after it parse but are refused afterwards: meta and command groups,
    // item and delimitation tags, and a path whose last step is an item.
    QTest::newRow("meta") << "(0002,0010)"
                          << "(0002,0010)"
                          << "group 0002";
    QTest::newRow("meta by keyword") << "TransferSyntaxUID"
                                     << "(0002,0010)"
                                     << "group 0002";
    QTest::newRow("command") << "(0000,0100)"
                             << "(0000,0100)"
                             << "group 0000";
    QTest::newRow("item tag") << "(fffe,e000)"
                              << "(fffe,e000)"
                              << "item or delimitation";
    QTest::newRow("ends in an item") << "(0008,1115)[0]"
                                     << "(0008,1115)[0]"
                                     << "an item has no value";
}

void TestEditing::tagPath()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QFETCH(QString, refusal);
    QVector<TagPathStep> steps;
    QString error;
    QCOMPARE(parseTagPath(text, steps, &error), !canonical.isEmpty());
    if (canonical.isEmpty()) {
        // On failure the error must quote what could not be read: either the text before the first
        // dot or the whole text. For "(0040,0275).(0040,1001)" the first part is "(0040,0275)".
        // For "junk)" there is no dot, so both choices are the whole text.
        QVERIFY(error.contains(text.split('.').first()) || error.contains(text));
        return;
    }
    // Parsing and printing round-trip, so any accepted spelling, keyword or upper-case hex, prints
    // as the canonical tag form.
    QCOMPARE(tagPathText(steps), canonical);
    const QString reason = pathRefusal(steps);
    // An empty refusal demands no reason at all; otherwise the expected words must appear
    // somewhere in the reason. The reason is printed when the check fails.
    QVERIFY2(refusal.isEmpty() ? reason.isEmpty() : reason.contains(refusal), qPrintable(reason));
}

void TestEditing::valueCheck_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("vr");
    QTest::addColumn<QString>("value");
    // Chooses ValueOrigin::Read over ValueOrigin::Typed, so a value already in the file can be
    // judged differently from one just typed.
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("problem"); // part of the reason; empty when the value passes
    QTest::addColumn<bool>("note");

    const QString vrViolated = QStringLiteral("Value Representation violated");
    QTest::newRow("date") << "(0008,0020)"
                          << "DA"
                          << "20201231" << false << "" << false;
    QTest::newRow("impossible date") << "(0008,0020)"
                                     << "DA"
                                     << "2020-13-45" << false << vrViolated << false;
    QTest::newRow("retired date typed") << "(0008,0020)"
                                        << "DA"
                                        << "2020.12.31" << false << vrViolated << false;
    // The same retired date form "2020.12.31" fails when typed but passes when read, with a note
    // in place of a problem. It is the only row that expects a note.
    QTest::newRow("retired date read") << "(0008,0020)"
                                       << "DA"
                                       << "2020.12.31" << true << "" << true;
    QTest::newRow("code string lower case") << "(0008,0060)"
                                            << "CS"
                                            << "ct" << false << vrViolated << false;
    // The text "ORIGINAL/PRIMARY" counts as two values, so the slash separates values. This tag
    // needs at least two, and the next row shows one value alone failing on multiplicity.
    QTest::newRow("two values of VM 2-n") << "(0008,0008)"
                                          << "CS"
                                          << "ORIGINAL/PRIMARY" << false << "" << false;
    QTest::newRow("one value of VM 2-n") << "(0008,0008)"
                                         << "CS"
                                         << "ORIGINAL" << false << "Value Multiplicity violated" << false;
    QTest::newRow("integer string") << "(0020,0013)"
                                    << "IS"
                                    << "12a" << false << vrViolated << false;
    QTest::newRow("UID") << "(0020,000d)"
                         << "UI"
                         << "1.2.3.x" << false << vrViolated << false;
    // An age string needs its unit after the digits, so "042" alone fails.
    QTest::newRow("age without unit")
        << "(0010,1010)"
        << "AS" << "042" << false << "Value Representation violated" << false;
    // Non-ASCII letters pass the value check; whether the declared character set can hold them is
    // covered by the previewEdit rows.
    QTest::newRow("name beyond ASCII") << "(0010,0010)"
                                       << "PN" << QString::fromUtf8("Müller^Jürgen") << false << "" << false;
    // Checked in place of the declaration of the item the check uses.
    QTest::newRow("character set") << "(0008,0005)"
                                   << "CS"
                                   << "ISO_IR 100" << false << "" << false;
    QTest::newRow("character set lower case") << "(0008,0005)"
                                              << "CS"
                                              << "iso_ir 100" << false << vrViolated << false;
    // An empty value passes, even for a date.
    QTest::newRow("empty") << "(0008,0020)"
                           << "DA"
                           << "" << false << "" << false;
    // US is binary, so this check leaves it alone. A US value out of range is refused at preview
    // instead, in the "number beyond US" row.
    QTest::newRow("binary numbers unchecked here") << "(0028,0010)"
                                                   << "US"
                                                   << "7" << false << "" << false;
    // A private tag unknown to the dictionary is not checked and passes.
    QTest::newRow("unknown private tag") << "(0009,0010)"
                                         << "LO"
                                         << "x" << false << "" << false;
}

void TestEditing::valueCheck()
{
    QFETCH(QString, tag);
    QFETCH(QString, vr);
    QFETCH(QString, value);
    QFETCH(bool, read);
    QFETCH(QString, problem);
    QFETCH(bool, note);
    const ValueCheck check = checkValueText(tag, vr, value, read ? ValueOrigin::Read : ValueOrigin::Typed);
    if (problem.isEmpty())
        QVERIFY2(check.passed(), qPrintable(check.problem));
    else
        QVERIFY2(check.problem.contains(problem) && check.problem.contains(value), qPrintable(check.problem));
    // Only whether a note exists is compared; its wording is not checked.
    QCOMPARE(!check.note.isEmpty(), note);
}

namespace {

// One top-level row of six cells, as the tree holds an element.
QModelIndex addRow(QStandardItemModel &model, const QString &tag, const QString &value)
{
    // Six cells in this order: the tag, a fixed VR "LO", a length "4", a name, an empty cell and
    // the value.
    QList<QStandardItem *> cells;
    for (const QString &text :
         {tag, QStringLiteral("LO"), QStringLiteral("4"), QStringLiteral("Name"), QString(), value})
        cells << new QStandardItem(text);
    // appendRow gives the model ownership of the new items, so they are not deleted here.
    model.appendRow(cells);
    // Returns the tag cell of the new last row; the tests reach the other cells through
    // siblingAtColumn.
    return model.index(model.rowCount() - 1, TagColumn);
}

} // namespace

void TestEditing::rowStateRoundTrip()
{
    // The model is created with the tree's column count so that column indexes such as ValueColumn
    // and NameColumn are valid.
    QStandardItemModel model(0, TreeColumnCount);
    const QModelIndex row = addRow(model, "(0010,0020)", "ID42");
    // A row just added carries no edit marks, so it stands for the state as loaded from the file.
    const RowEditState loaded = rowEditState(row);
    QVERIFY(!loaded.edited && !loaded.deleted && loaded.problem.isEmpty());

    RowEditState marked = loaded;
    marked.value = "X";
    marked.edited = true;
    marked.deleted = true;
    marked.problem = "bad";
    // Setting every flag at once shows the combined look: every cell struck through, a yellow
    // background, red text, and the problem as the value cell's tool tip.
    applyRowEditState(model, row, marked);
    // Reading the state back must give exactly what was applied, value "X" included, so
    // rowEditState recovers everything applyRowEditState wrote.
    QCOMPARE(rowEditState(row), marked);
    // The deletion mark is visible from the name cell too, not only from the tag cell that the row
    // index points at.
    QVERIFY(isMarkedForDeletion(row.siblingAtColumn(NameColumn)));
    QVERIFY(isEdited(row));
    for (int column = 0; column < TreeColumnCount; ++column) {
        const QModelIndex cell = row.siblingAtColumn(column);
        QVERIFY(cell.data(Qt::FontRole).value<QFont>().strikeOut());
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    }
    QCOMPARE(row.siblingAtColumn(ValueColumn).data(Qt::ToolTipRole).toString(), QStringLiteral("bad"));

    // Undo puts the row back exactly: no mark, colour, font or tool tip is left behind.
    applyRowEditState(model, row, loaded);
    QCOMPARE(rowEditState(row), loaded);
    for (int column = 0; column < TreeColumnCount; ++column) {
        const QModelIndex cell = row.siblingAtColumn(column);
        // Undo must remove these roles, not set them to plain values. An invalid QVariant lets the
        // view fall back to its default font and background.
        QVERIFY(!cell.data(Qt::FontRole).isValid());
        QVERIFY(!cell.data(Qt::BackgroundRole).isValid());
    }
    QVERIFY(!row.siblingAtColumn(ValueColumn).data(Qt::ToolTipRole).isValid());
}

void TestEditing::revertGoesBackToTheReadValue()
{
    QStandardItemModel model(0, TreeColumnCount);
    const QModelIndex row = addRow(model, "(0010,0020)", "ID42");
    const QModelIndex value = row.siblingAtColumn(ValueColumn);
    // Two edits in a row. Each markEdited call passes the value the cell held before that edit:
    // first "ID42" from the file, then "SECOND".
    model.setData(value, "SECOND");
    markEdited(model, value, "ID42");
    model.setData(value, "THIRD");
    markEdited(model, value, "SECOND");
    // "Original Value" holds the file's value through every change; "Revert" goes back to it.
    QCOMPARE(row.siblingAtColumn(OriginalValueColumn).data().toString(), QStringLiteral("ID42"));
    // revertedState works from the current state alone. It takes the kept original value as the
    // new value and clears the edit mark, the deletion mark and the stored original.
    const RowEditState reverted = revertedState(rowEditState(row));
    QCOMPARE(reverted.value, QStringLiteral("ID42"));
    QVERIFY(!reverted.edited && !reverted.deleted && reverted.originalValue.isEmpty());
    applyRowEditState(model, row, reverted);
    // Applying the reverted state leaves the row unedited, with the file's value back in the value
    // cell.
    QVERIFY(!isEdited(row));
    QCOMPARE(value.data().toString(), QStringLiteral("ID42"));
}

// What "Save" makes of a typed value, found on a trial copy: the length the copy's element will have
// (padding to an even length included, text in the file's character set), or the refusal "Save" would give.
// The dataset itself is left as read.
void TestEditing::previewEdit_data()
{
    QTest::addColumn<QString>("charset"); // (0008,0005), or empty for none
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("length"); // the Length text, or empty where refused
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("latin1InItem"); // the second item holds Latin-1 bytes, whatever is declared

    // Odd-length text gets one pad byte: "ABC" is 3 bytes, stored as 4.
    QTest::newRow("odd text padded") << ""
                                     << "(0010,0020)"
                                     << "ABC"
                                     << "4"
                                     << "" << false;
    // A UID is padded too: "1.2.3" is 5 bytes, stored as 6.
    QTest::newRow("UID padded") << ""
                                << "(0020,000d)"
                                << "1.2.3"
                                << "6"
                                << "" << false;
    // Several values are joined by one separator byte: 8 bytes for ORIGINAL, 1 separator and 7 for
    // PRIMARY make 16, which is already even.
    QTest::newRow("several values") << ""
                                    << "(0008,0008)"
                                    << "ORIGINAL/PRIMARY"
                                    << "16"
                                    << "" << false;
    // A US value takes 2 bytes, however many digits it is typed with.
    QTest::newRow("binary number") << ""
                                   << "(0028,0010)"
                                   << "512"
                                   << "2"
                                   << "" << false;
    // "KESTRIN" is 7 bytes, padded to 8.
    QTest::newRow("added attribute") << ""
                                     << "(0010,0021)"
                                     << "KESTRIN"
                                     << "8"
                                     << "" << false;
    QTest::newRow("inside an item") << ""
                                    << "(0008,1115)[1].(0020,000e)"
                                    << "1.2.40.12"
                                    << "10"
                                    << "" << false;
    // In ISO_IR 100 the umlaut is one byte, so "Müller^Anna" is 11 bytes, padded to 12. In UTF-8
    // the umlaut takes two bytes, giving 12 with no padding, so the next row reaches the same
    // length another way.
    QTest::newRow("Latin-1 text in ISO_IR 100") << "ISO_IR 100"
                                                << "(0010,0010)"
                                                << "M\u00fcller^Anna"
                                                << "12"
                                                << "" << false;
    QTest::newRow("same text as UTF-8") << "ISO_IR 192"
                                        << "(0010,0010)"
                                        << "M\u00fcller^Anna"
                                        << "12"
                                        << "" << false;
    // With no character set declared, the text is stored as UTF-8: 7 bytes, padded to 8, where one
    // byte per letter would have given 6.
    QTest::newRow("UTF-8 declared where none is") << ""
                                                  << "(0010,0010)"
                                                  << "M\u00fcller"
                                                  << "8"
                                                  << "" << false;
    // Letters the declared set cannot hold are refused, and the reason names that set.
    QTest::newRow("Chinese in ISO_IR 100") << "ISO_IR 100"
                                           << "(0010,0010)"
                                           << "\u674e^\u96f7"
                                           << ""
                                           << "ISO_IR 100" << false;
    // 70000 is above 65535, the largest value an unsigned 16-bit US can hold.
    QTest::newRow("number beyond US") << ""
                                      << "(0028,0010)"
                                      << "70000"
                                      << ""
                                      << "no US value" << false;
    // The refusal quotes the impossible date itself.
    QTest::newRow("impossible date") << ""
                                     << "(0008,0020)"
                                     << "20201345"
                                     << ""
                                     << "20201345" << false;
    // With Latin-1 bytes in the second item and no declared set, non-ASCII text is refused. The
    // reason names (0008,103e), the element holding those bytes.
    QTest::newRow("UTF-8 over undeclared bytes in an item") << ""
                                                            << "(0010,0010)"
                                                            << "M\u00fcller"
                                                            << ""
                                                            << "(0008,103e)" << true;
    // Declaring ISO_IR 192 over the same item is accepted. "ISO_IR 192" is 10 bytes, which is
    // even.
    QTest::newRow("new character set converts the items") << "ISO_IR 100"
                                                          << "(0008,0005)"
                                                          << "ISO_IR 192"
                                                          << "10"
                                                          << "" << true;
    // Pure ASCII is accepted over those bytes: 6 bytes, no padding.
    QTest::newRow("ASCII over undeclared bytes in an item") << ""
                                                            << "(0010,0010)"
                                                            << "Muller"
                                                            << "6"
                                                            << "" << true;
}

void TestEditing::previewEdit()
{
    QFETCH(QString, charset);
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, length);
    QFETCH(QString, refusal);
    QFETCH(bool, latin1InItem);
    auto dataset = fixtures::basicDataset();
    if (!charset.isEmpty())
        dataset->putAndInsertString(DCM_SpecificCharacterSet, charset.toLatin1().constData());
    // Rows is given a value so that the US rows edit an element that exists.
    dataset->putAndInsertUint16(DCM_Rows, 4);
    // findOrCreateSequenceItem with position -2 appends a new item on each pass; the rows' paths
    // address these as items 0 and 1. Only item 1 may get the Latin-1 description.
    for (int i = 0; i < 2; ++i) {
        DcmItem *item = nullptr;
        QVERIFY(dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item, -2).good());
        item->putAndInsertString(DCM_SeriesInstanceUID, "1.2.40.0");
        if (latin1InItem && i == 1)
            item->putAndInsertString(DCM_SeriesDescription, "N\xfcrnberg");
    }
    // The dataset is compared through its printed form, before and after the preview, to show that
    // the preview changed nothing.
    const auto printed = [](DcmDataset &shown) {
        std::ostringstream text;
        shown.print(text);
        return text.str();
    };
    const std::string asRead = printed(*dataset);

    // The :: prefix is needed because the member slot previewEdit would otherwise hide the free
    // function of the same name.
    const EditPreview preview = ::previewEdit(dataset.get(), path, value);
    const QString text = QString::fromUtf8(preview.status.text());
    // Refused rows expect an empty length text as well as a bad status.
    QCOMPARE(preview.lengthText, length);
    if (refusal.isEmpty())
        QCOMPARE(text, QStringLiteral("Normal"));
    else
        QVERIFY2(preview.status.bad() && text.contains(refusal), qPrintable(text));
    QCOMPARE(printed(*dataset), asRead);

    // The value set for real gives the same outcome and length.
    DcmDataset saved(*dataset);
    // The real set, done on a copy, must succeed exactly for the rows the preview accepted and
    // must end with the length the preview gave.
    QCOMPARE(setAttributeFromText(&saved, path, value).good(), refusal.isEmpty());
    if (refusal.isEmpty())
        QCOMPARE(lengthAt(&saved, path), length);
}

void TestEditing::deleteAttribute_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("condition"); // "Normal" or part of the reason
    // After the deletion, every path in gone must be absent and every path in kept must be
    // present.
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    const QString top = QStringLiteral("(0010,0020)");
    const QString first = QStringLiteral("(0008,1115)[0].(0020,000e)");
    const QString second = QStringLiteral("(0008,1115)[1].(0020,000e)");
    QTest::newRow("top level") << top << "Normal" << QStringList{top} << QStringList{first, second};
    QTest::newRow("keyword") << "PatientID"
                             << "Normal" << QStringList{top} << QStringList{first};
    QTest::newRow("one item") << second << "Normal" << QStringList{second} << QStringList{first, top};
    QTest::newRow("every item") << "(0008,1115)[*].(0020,000e)"
                                << "Normal" << QStringList{first, second} << QStringList{top};
    QTest::newRow("every item by keyword") << "ReferencedSeriesSequence[*].SeriesInstanceUID"
                                           << "Normal" << QStringList{first, second} << QStringList{top};
    // Deleting an attribute that is not there is not an error.
    QTest::newRow("absent attribute") << "(0010,1000)"
                                      << "Normal" << QStringList{} << QStringList{top, first};
    // Deleting the sequence itself removes the elements in both items.
    QTest::newRow("whole sequence") << "(0008,1115)"
                                    << "Normal" << QStringList{first, second} << QStringList{top};
    // An item index beyond the two items is refused, and nothing is removed.
    QTest::newRow("missing item") << "(0008,1115)[5].(0020,000e)"
                                  << "not in the dataset" << QStringList{} << QStringList{first, second};
    // The same refusals as for tag paths apply to deletion.
    QTest::newRow("meta") << "(0002,0010)"
                          << "group 0002" << QStringList{} << QStringList{top};
    QTest::newRow("command") << "(0000,0000)"
                             << "group 0000" << QStringList{} << QStringList{top};
    QTest::newRow("item tag") << "(fffe,e000)"
                              << "delimitation" << QStringList{} << QStringList{top};
}

void TestEditing::deleteAttribute()
{
    QFETCH(QString, path);
    QFETCH(QString, condition);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    auto dataset = fixtures::basicDataset();
    // Two items with different UIDs, so removing one can be told apart from removing the other.
    for (int i = 0; i < 2; ++i) {
        DcmItem *item = nullptr;
        QVERIFY(dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item, -2).good());
        item->putAndInsertString(DCM_SeriesInstanceUID, i == 0 ? "1.2.40.0" : "1.2.40.1");
    }
    // As in previewEdit, :: reaches the free function hidden by this slot's name.
    const OFCondition status = ::deleteAttribute(dataset.get(), path);
    const QString text = QString::fromUtf8(status.text());
    if (condition == "Normal")
        QCOMPARE(text, condition);
    else
        QVERIFY2(status.bad() && text.contains(condition), qPrintable(text));

    // Handles paths of one or two steps. For two steps it first looks up the item named by the
    // first step; a failed lookup, like a path that does not parse, counts as absent. After the
    // whole sequence is deleted the item lookup fails, so both item paths read as gone.
    const auto present = [&dataset](const QString &at) {
        QVector<TagPathStep> steps;
        if (!parseTagPath(at, steps))
            return false;
        DcmItem *item = dataset.get();
        if (steps.size() == 2 && dataset->findAndGetSequenceItem(steps[0].tag, item, steps[0].item).bad())
            return false;
        return item->tagExists(steps.last().tag);
    };
    for (const QString &at : gone)
        QVERIFY2(!present(at), qPrintable(at));
    for (const QString &at : kept)
        QVERIFY2(present(at), qPrintable(at));
}

void TestEditing::savedToPath_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");
    // Only a line starting with "Saved to: " yields a path, and everything after that prefix is
    // kept, spaces included. Any other line gives an empty string.
    QTest::newRow("saved") << "Saved to: /data/mod/a b.dcm"
                           << "/data/mod/a b.dcm";
    QTest::newRow("not saved") << "Not saved: /data/a.dcm: the file changed"
                               << "";
    QTest::newRow("summary") << "Save All: 2 written, 1 skipped"
                             << "";
}

void TestEditing::savedToPath()
{
    QFETCH(QString, line);
    QFETCH(QString, path);
    // The :: prefix names the free function rather than this slot.
    QCOMPARE(::savedToPath(line), path);
}

// QTEST_MAIN supplies main, which runs every private slot. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
