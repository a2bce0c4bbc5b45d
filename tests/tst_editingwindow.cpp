// Editing in the real window with key and mouse events: keyboard-only open, edit and save; undo, redo and
// "Revert"; a refused date; deletion through "Save" and "Save All" (top level and a wildcard path); keyword
// rows; the question about unsaved edits answered each way; the title. Copies are read back by dcmdump and
// pydicom. With KESTRIN_SCREENSHOTS set to a folder, the tree with a refused value and a deletion mark is
// photographed (scripts/screenshots.sh runs it so under Xvfb).

// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include <algorithm>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"

// Kestrin
#include "engine/attributes/treelayout.h"
#include "engine/workspace/launchplan.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

namespace {

const QString formTitle = QStringLiteral("Kestrin DICOM batch editor");

// A file with a study date and a Request Attributes Sequence of two items, each with a Requested
// Procedure ID and a Scheduled Procedure Step ID.
void writeSource(const QString &path, const char *patientName)
{
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_PatientName, patientName);
    dataset->putAndInsertString(DCM_StudyDate, "20201231");
    for (int i = 0; i < 2; ++i) {
        DcmItem *item = nullptr;
        dataset->findOrCreateSequenceItem(DCM_RequestAttributesSequence, item, -2);
        item->putAndInsertString(DCM_RequestedProcedureID, i == 0 ? "RP1" : "RP2");
        item->putAndInsertString(DCM_ScheduledProcedureStepID, i == 0 ? "SP1" : "SP2");
    }
    QCOMPARE(fixtures::writeFile(path, *dataset), QStringLiteral("Normal"));
}

// Every element of a file at any depth as pydicom reads it: "(gggg,eeee)" at the top level,
// "(gggg,eeee)/n/(gggg,eeee)" inside items, each followed by " = " and its value.
QStringList pydicomElements(const QString &file)
{
    const char script[] = "import sys, pydicom\n"
                          "def walk(ds, prefix):\n"
                          "    for element in ds:\n"
                          "        tag = '(%04x,%04x)' % (element.tag.group, element.tag.element)\n"
                          "        if element.VR == 'SQ':\n"
                          "            print(prefix + tag + ' = SQ')\n"
                          "            for i, item in enumerate(element.value):\n"
                          "                walk(item, prefix + tag + '/%d/' % i)\n"
                          "        else:\n"
                          "            print(prefix + tag + ' = ' + str(element.value))\n"
                          "walk(pydicom.dcmread(sys.argv[1]), '')\n";
    QProcess process;
    process.start("/usr/bin/python3", {"-c", script, file});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {"pydicom failed: " + QString::fromUtf8(process.readAllStandardError())};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
}

bool hasElement(const QStringList &elements, const QString &path)
{
    for (const QString &line : elements)
        if (line.startsWith(path + " = "))
            return true;
    return false;
}

// The first row below parent (at any depth) whose Tag cell reads tag.
QModelIndex findRow(const QAbstractItemModel *model, const QString &tag, const QModelIndex &parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, TagColumn, parent);
        if (index.data().toString() == tag)
            return index;
        const QModelIndex below = findRow(model, tag, index);
        if (below.isValid())
            return below;
    }
    return {};
}

using windowactions::chooseFromNextMenu;
using windowactions::rightClick;

// Answers the next question box with button.
void answerNextQuestion(QMessageBox::StandardButton button, QString *asked = nullptr)
{
    testutil::answerNextModal([button, asked](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            modal->close();
            return;
        }
        if (asked)
            *asked = box->text();
        box->button(button)->click();
    });
}

} // namespace

// Takes the place of the desktop's file opener while a test runs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QUrl last;

public slots:
    void openUrl(const QUrl &url) { last = url; }
};

class TestEditingWindow : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keyboardOnlyOpenEditSave();
    void eachSaveHoldsWhatTheTreeShows();
    void undoRedoAndRevert();
    void refusedDate();
    void lengthAndCharacterSetAsTyped();
    void deleteThroughSaveAndSaveAll();
    void keywordRows();
    void unsavedEditsQuestion_data();
    void unsavedEditsQuestion();
    void saveAllQuestionWithOpenFileListed_data();
    void saveAllQuestionWithOpenFileListed();
    void tabLeavesTheTables();
    void focusIsShown_data();
    void focusIsShown();
    void logIsReadOnlyAndOpensFolders();

private:
    void open(const QString &name);
    void editByKeys(const QString &tag, const QString &text);
    void editValue(const QString &tag, const QString &text);
    QString saveCopy();
    void markForDeletion(const QString &tag);
    void addAttribute(const QString &tag, const QString &value);
    QString source(const QString &name) const { return m_dir->filePath("src/" + name); }
    QString copy(const QString &name) const { return m_dir->filePath("src/mod/" + name); }
    QTreeView *tree() const { return m_window->findChild<QTreeView *>("treeParse"); }
    QTableView *table() const { return m_window->findChild<QTableView *>("tableModifyTags"); }
    QModelIndex row(const QString &tag) const { return findRow(tree()->model(), tag); }
    void photograph(const QString &name);
    // After a menu or a dialog, the window takes the keys again.
    void reactivate()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
};

void TestEditingWindow::init()
{
    QVERIFY(makeFolder({"src"}, "src"));
    writeSource(source("a.dcm"), "Doe^Anna");
    writeSource(source("b.dcm"), "Doe^Bert");
    QVERIFY(openWindow());
    m_window->resize(1280, 860);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestEditingWindow::cleanup()
{
    // A window with unsaved edits asks before it closes; the tests answer only the questions they test.
    if (m_window)
        m_window->undoStack()->setClean();
    tearDown();
}

void TestEditingWindow::open(const QString &name)
{
    QVERIFY(windowactions::openByClick(m_window, source(name)));
}

// Makes the row of tag current with the keyboard only (Ctrl+F, its tag text, then Enter takes the keys to the hit)
// and types text into its Value cell (Enter opens the editor, Enter commits).
void TestEditingWindow::editByKeys(const QString &tag, const QString &text)
{
    reactivate();
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    auto *search = m_window->findChild<QLineEdit *>("editSearch");
    QTRY_VERIFY(search->hasFocus());
    QTest::keyClicks(search, tag);
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(tree()->hasFocus());
    QCOMPARE(tree()->currentIndex().data().toString(), tag);
    QTest::keyClick(tree(), Qt::Key_Return);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = tree()->viewport()->findChild<QLineEdit *>()) != nullptr);
    QCOMPARE(tree()->currentIndex().column(), int(ValueColumn));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(tree()->viewport()->findChild<QLineEdit *>() == nullptr);
}

// Types text into the Value cell of the row of tag: the cell made current, F2 opens the editor, Enter
// commits. Text beyond ASCII arrives as an input method gives it, in one commit.
void TestEditingWindow::editValue(const QString &tag, const QString &text)
{
    reactivate();
    tree()->setFocus();
    tree()->setCurrentIndex(row(tag).siblingAtColumn(ValueColumn));
    QTest::keyClick(tree(), Qt::Key_F2);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = tree()->viewport()->findChild<QLineEdit *>()) != nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QTest::keyClicks(editor, text);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(editor, &commit);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(tree()->viewport()->findChild<QLineEdit *>() == nullptr);
}

// Delete on the row of tag, made current and selected.
void TestEditingWindow::markForDeletion(const QString &tag)
{
    reactivate();
    tree()->setFocus();
    QTRY_VERIFY(tree()->hasFocus());
    tree()->selectionModel()->setCurrentIndex(row(tag).siblingAtColumn(NameColumn),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(tree(), Qt::Key_Delete);
    QVERIFY(isMarkedForDeletion(row(tag)));
}

// "Add attribute" from the tree's context menu, its dialog filled in and accepted.
void TestEditingWindow::addAttribute(const QString &tag, const QString &value)
{
    testutil::answerNextModal([tag, value](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        QVERIFY(dialog);
        const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
        QCOMPARE(fields.size(), 2);
        fields[0]->setText(tag);
        fields[1]->setText(value);
        dialog->accept();
    });
    chooseFromNextMenu("Add attribute");
    rightClick(tree(), row("(0010,0010)"));
}

// Ctrl+S; the path of the copy its "Saved to" line names, or an empty text when it wrote none.
QString TestEditingWindow::saveCopy()
{
    reactivate();
    QTest::keyClick(tree(), Qt::Key_S, Qt::ControlModifier);
    const QString last = windowactions::logLines(m_window).value(windowactions::logLines(m_window).size() - 1);
    return last.startsWith("Saved to: ") ? last.mid(int(strlen("Saved to: "))) : QString();
}

void TestEditingWindow::photograph(const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTRIN_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    QVERIFY(m_window->grab().save(QDir(folder).filePath(name)));
}

void TestEditingWindow::keyboardOnlyOpenEditSave()
{
    QCOMPARE(m_window->windowTitle(), formTitle);
    auto *list = m_window->findChild<QListView *>("listFile");
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m_window->currentFile(), source("a.dcm"));
    QCOMPARE(m_window->windowTitle(), "a.dcm - " + formTitle);

    // An arrow key moves, and the file it reaches opens after a short pause.
    QTest::keyClick(list, Qt::Key_Down);
    QTRY_COMPARE(m_window->currentFile(), source("b.dcm"));
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m_window->currentFile(), source("a.dcm"));

    editByKeys("(0010,0020)", "KEYS42");
    QCOMPARE(row("(0010,0020)").siblingAtColumn(ValueColumn).data().toString(), QStringLiteral("KEYS42"));
    QVERIFY(isEdited(row("(0010,0020)")));
    QCOMPARE(m_window->windowTitle(), "a.dcm* - " + formTitle);

    // Esc cancels an edit: nothing changes.
    QTest::keyClick(tree(), Qt::Key_F2);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = tree()->viewport()->findChild<QLineEdit *>()) != nullptr);
    QTest::keyClicks(editor, "NOT THIS");
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(tree()->viewport()->findChild<QLineEdit *>() == nullptr);
    QCOMPARE(row("(0010,0020)").siblingAtColumn(ValueColumn).data().toString(), QStringLiteral("KEYS42"));

    QTest::keyClick(tree(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(windowactions::logLines(m_window).last().startsWith("Saved to: " + copy("a.dcm")));
    QVERIFY(fixtures::dcmdump(copy("a.dcm")).contains("(0010,0020) LO [KEYS42]"));
    QCOMPARE(m_window->windowTitle(), "a.dcm - " + formTitle);

    // F3 and Shift+F3 step through the hits and scroll each into view, leaving the current cell; Enter in
    // the search takes the keys to the hit shown.
    const QModelIndex before = tree()->currentIndex();
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    auto *search = m_window->findChild<QLineEdit *>("editSearch");
    QTest::keyClicks(search, "SP");
    QTest::keyClick(m_window, Qt::Key_F3);
    QCOMPARE(tree()->currentIndex(), before);
    QTest::keyClick(m_window, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(tree()->currentIndex(), before);
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(tree()->currentIndex().data().toString().contains("SP"));
    QVERIFY(tree()->viewport()->rect().intersects(tree()->visualRect(tree()->currentIndex())));
}

void TestEditingWindow::undoRedoAndRevert()
{
    open("a.dcm");
    editByKeys("(0010,0020)", "SECOND");
    editByKeys("(0010,0020)", "THIRD");
    const QModelIndex id = row("(0010,0020)");
    const QModelIndex value = id.siblingAtColumn(ValueColumn);
    QCOMPARE(id.siblingAtColumn(OriginalValueColumn).data().toString(), QStringLiteral("ID42"));

    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value.data().toString(), QStringLiteral("SECOND"));
    QVERIFY(isEdited(id));
    QCOMPARE(id.siblingAtColumn(OriginalValueColumn).data().toString(), QStringLiteral("ID42"));
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value.data().toString(), QStringLiteral("ID42"));
    QVERIFY(!isEdited(id));
    QVERIFY(!value.data(Qt::BackgroundRole).isValid());
    QCOMPARE(m_window->windowTitle(), "a.dcm - " + formTitle);
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(value.data().toString(), QStringLiteral("THIRD"));
    QVERIFY(isEdited(id));
    QCOMPARE(m_window->windowTitle(), "a.dcm* - " + formTitle);

    // "Revert" goes back to the value of the file and takes the mark away; Ctrl+Z brings the edit back.
    tree()->setCurrentIndex(value);
    chooseFromNextMenu("Revert");
    rightClick(tree(), value);
    QTRY_COMPARE(value.data().toString(), QStringLiteral("ID42"));
    QVERIFY(!isEdited(id));
    QVERIFY(id.siblingAtColumn(OriginalValueColumn).data().toString().isEmpty());
    reactivate();
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value.data().toString(), QStringLiteral("THIRD"));
    QVERIFY(isEdited(id));
}

namespace {

// The dataset of a file as dcmdump prints it, the file meta information left out.
QString datasetDump(const QString &path)
{
    const QString dump = fixtures::dcmdump(path);
    const int start = dump.indexOf("# Dicom-Data-Set");
    return start < 0 ? "no dataset in:\n" + dump : dump.mid(start);
}

} // namespace

// Every "Save" starts from the file as read and applies exactly the edits and deletion marks the tree shows
// at that moment: after an undo, a "Revert", an undone "Add attribute" or a refused "Save", the next copy
// holds what the tree shows, and the source is never touched.
void TestEditingWindow::eachSaveHoldsWhatTheTreeShows()
{
    open("a.dcm");
    const QString source = this->source("a.dcm");
    const QByteArray sourceBytes = fixtures::readAll(source);
    const QString asRead = datasetDump(source);
    QVERIFY(asRead.contains("(0010,0020) LO [ID42]"));

    // Edit, save, undo, save.
    editValue("(0010,0020)", "SECOND");
    QString saved = saveCopy();
    QVERIFY(datasetDump(saved).contains("(0010,0020) LO [SECOND]"));
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(row("(0010,0020)").siblingAtColumn(ValueColumn).data().toString(), QString("ID42"));
    saved = saveCopy();
    QVERIFY(!saved.isEmpty());
    QCOMPARE(datasetDump(saved), asRead);

    // Mark for deletion, save, undo, save.
    markForDeletion("(0010,0020)");
    saved = saveCopy();
    QVERIFY(!datasetDump(saved).contains("(0010,0020)"));
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!isMarkedForDeletion(row("(0010,0020)")));
    QCOMPARE(datasetDump(saveCopy()), asRead);

    // "Revert" after a saved edit.
    editValue("(0010,0020)", "THIRD");
    QVERIFY(datasetDump(saveCopy()).contains("(0010,0020) LO [THIRD]"));
    tree()->setCurrentIndex(row("(0010,0020)").siblingAtColumn(ValueColumn));
    chooseFromNextMenu("Revert");
    rightClick(tree(), row("(0010,0020)").siblingAtColumn(ValueColumn));
    QTRY_VERIFY(!isEdited(row("(0010,0020)")));
    QCOMPARE(datasetDump(saveCopy()), asRead);

    // "Add attribute", save, undo, save.
    addAttribute("IssuerOfPatientID", "KESTRIN");
    QTRY_VERIFY(row("(0010,0021)").isValid());
    QVERIFY(datasetDump(saveCopy()).contains("(0010,0021) LO [KESTRIN]"));
    reactivate();
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!row("(0010,0021)").isValid());
    QCOMPARE(datasetDump(saveCopy()), asRead);

    // A refused "Save" (a deletion and an impossible date), then both undone: the deletion it had set
    // before the refusal is not in the next copy.
    markForDeletion("(0010,0020)");
    editValue("(0008,0020)", "20201345");
    QCOMPARE(saveCopy(), QString());
    reactivate();
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!isMarkedForDeletion(row("(0010,0020)")));
    QCOMPARE(datasetDump(saveCopy()), asRead);

    QCOMPARE(fixtures::readAll(source), sourceBytes);
}

void TestEditingWindow::refusedDate()
{
    open("a.dcm");
    editByKeys("(0008,0020)", "2020-13-45");
    const QModelIndex value = row("(0008,0020)").siblingAtColumn(ValueColumn);
    const QString reason = value.data(ValueProblemRole).toString();
    QVERIFY2(reason.contains("2020-13-45") && reason.contains("Value Representation violated"),
             qPrintable(reason));
    QCOMPARE(value.data(Qt::ToolTipRole).toString(), reason);
    QVERIFY(windowactions::logLines(m_window).last().startsWith("Refused: (0008,0020): "));

    // "Save" does not store the refused date: the log names it, the copy (if any) keeps the file's date.
    QTest::keyClick(tree(), Qt::Key_S, Qt::ControlModifier);
    const QString log = windowactions::logLines(m_window).join('\n');
    QVERIFY2(log.contains("(0008,0020) = \"2020-13-45\": ") && log.contains("Value Representation violated"),
             qPrintable(log));
    if (QFileInfo::exists(copy("a.dcm")))
        QVERIFY(fixtures::dcmdump(copy("a.dcm")).contains("(0008,0020) DA [20201231]"));
    QVERIFY(isEdited(value));

    // Edited again after the refused "Save", the row's original is still the file's value.
    editByKeys("(0008,0020)", "20210102");
    QCOMPARE(value.data(ValueProblemRole).toString(), QString());
    QCOMPARE(value.siblingAtColumn(OriginalValueColumn).data().toString(), QStringLiteral("20201231"));

    // A value the file holds that fails is shown the same way, and kept.
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_Modality, "ct");
    QCOMPARE(fixtures::writeFile(source("c.dcm"), *dataset), QStringLiteral("Normal"));
    m_window->undoStack()->setClean();
    open("c.dcm");
    const QModelIndex modality = row("(0008,0060)").siblingAtColumn(ValueColumn);
    QCOMPARE(modality.data().toString(), QStringLiteral("ct"));
    QVERIFY(modality.data(ValueProblemRole).toString().contains("\"ct\""));
    QVERIFY(!isEdited(modality));
}

// The Length cell of an edited row shows the length the copy will hold, padding included, through undo,
// redo and "Revert"; text the file's character set cannot hold is framed red as it is typed, with the reason.
void TestEditingWindow::lengthAndCharacterSetAsTyped()
{
    auto dataset = fixtures::basicDataset();
    dataset->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    dataset->putAndInsertString(DCM_PatientName, "Doe^Anna");
    QCOMPARE(fixtures::writeFile(source("latin1.dcm"), *dataset), QStringLiteral("Normal"));
    open("latin1.dcm");
    const QModelIndex id = row("(0010,0020)");
    const QModelIndex length = id.siblingAtColumn(LengthColumn);
    QCOMPARE(length.data().toString(), QStringLiteral("4"));

    editValue("(0010,0020)", "LONGER-ID");
    QCOMPARE(length.data().toString(), QStringLiteral("10"));
    reactivate();
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(length.data().toString(), QStringLiteral("4"));
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(length.data().toString(), QStringLiteral("10"));
    tree()->setCurrentIndex(id.siblingAtColumn(ValueColumn));
    chooseFromNextMenu("Revert");
    rightClick(tree(), id.siblingAtColumn(ValueColumn));
    QTRY_VERIFY(!isEdited(id));
    QCOMPARE(length.data().toString(), QStringLiteral("4"));

    // Latin-1 text is held by the file's set, one byte a character; Chinese is not, and is refused at once.
    const QModelIndex name = row("(0010,0010)").siblingAtColumn(ValueColumn);
    editValue("(0010,0010)", QStringLiteral("M\u00fcller^Anna"));
    QCOMPARE(name.data(ValueProblemRole).toString(), QString());
    QCOMPARE(name.siblingAtColumn(LengthColumn).data().toString(), QStringLiteral("12"));
    editValue("(0010,0010)", QStringLiteral("\u674e^\u96f7"));
    const QString reason = name.data(ValueProblemRole).toString();
    QVERIFY2(reason.contains("ISO_IR 100"), qPrintable(reason));
    QCOMPARE(name.data(Qt::ToolTipRole).toString(), reason);
    QCOMPARE(name.siblingAtColumn(LengthColumn).data().toString(), QStringLiteral("8"));
    QVERIFY(windowactions::logLines(m_window).last().startsWith("Refused: (0010,0010): "));
    QCOMPARE(saveCopy(), QString());
}

void TestEditingWindow::deleteThroughSaveAndSaveAll()
{
    open("a.dcm");
    reactivate();
    tree()->setFocus();
    QTRY_VERIFY(tree()->hasFocus());
    const QModelIndex id = row("(0010,0020)");
    tree()->setCurrentIndex(id.siblingAtColumn(NameColumn));
    QTest::keyClick(tree(), Qt::Key_Delete);
    QVERIFY(isMarkedForDeletion(id));
    QVERIFY(id.siblingAtColumn(ValueColumn).data(Qt::FontRole).value<QFont>().strikeOut());
    QCOMPARE(id.siblingAtColumn(TagColumn).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!isMarkedForDeletion(id));
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(isMarkedForDeletion(id));

    // The context menu marks a row inside an item.
    const QModelIndex nested = row("(0040,1001)");
    tree()->setCurrentIndex(nested);
    chooseFromNextMenu("Delete attribute");
    rightClick(tree(), nested);
    QTRY_VERIFY(isMarkedForDeletion(nested));
    reactivate();
    editByKeys("(0010,0010)", "Shot^With^Marks");
    editByKeys("(0008,0020)", "2020-13-45");
    tree()->clearSelection();
    tree()->setCurrentIndex(row("(0020,000d)"));
    photograph("editing-marks.png");
    editByKeys("(0008,0020)", "20210101");

    QTest::mouseClick(m_window->findChild<QPushButton *>("btnApply"), Qt::LeftButton);
    QVERIFY(windowactions::logLines(m_window).last().startsWith("Saved to: " + copy("a.dcm")));
    const QString saved = fixtures::dcmdump(copy("a.dcm"));
    QVERIFY(!saved.contains("(0010,0020)"));
    QVERIFY(saved.contains("(0040,1001) SH [RP2]") && !saved.contains("[RP1]"));
    QStringList elements = pydicomElements(copy("a.dcm"));
    QVERIFY2(!hasElement(elements, "(0010,0020)") && hasElement(elements, "(0010,0010)"),
             qPrintable(elements.join('\n')));
    QVERIFY(!hasElement(elements, "(0040,0275)/0/(0040,1001)"));
    QVERIFY(hasElement(elements, "(0040,0275)/0/(0040,0009)"));

    // ">>" of the marked row makes a deletion row; the table's menu adds one for a wildcard path.
    tree()->clearSelection();
    tree()->setCurrentIndex(id);
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnAddTags"), Qt::LeftButton);
    QCOMPARE(table()->model()->rowCount(), 1);
    const QModelIndex deletionValue = table()->model()->index(0, 1);
    QCOMPARE(table()->model()->index(0, 0).data(DeleteMarkRole).toBool(), true);
    QVERIFY(!deletionValue.data().toString().isEmpty());
    QVERIFY(!(table()->model()->flags(deletionValue) & Qt::ItemIsEditable));
    testutil::answerNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        dialog->setTextValue("RequestAttributesSequence[*].(0040,0009)");
        dialog->accept();
    });
    chooseFromNextMenu("Add deletion row");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            table()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(table()->viewport(), &event);
    QTRY_COMPARE(table()->model()->rowCount(), 2);

    auto *list = m_window->findChild<QListView *>("listFile");
    list->selectAll();
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnAddFiles"), Qt::LeftButton);
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnApplyAll"), Qt::LeftButton);
    for (const QString &name : {QStringLiteral("a.dcm.new"), QStringLiteral("b.dcm")}) {
        QVERIFY2(windowactions::logLines(m_window).contains("Saved to: " + copy(name)), qPrintable(name));
        const QString dump = fixtures::dcmdump(copy(name));
        QVERIFY2(!dump.contains("(0010,0020)") && !dump.contains("(0040,0009)"), qPrintable(dump));
        QVERIFY(dump.contains("(0040,1001)"));
        elements = pydicomElements(copy(name));
        QVERIFY(!hasElement(elements, "(0010,0020)"));
        QVERIFY(!hasElement(elements, "(0040,0275)/0/(0040,0009)"));
        QVERIFY(!hasElement(elements, "(0040,0275)/1/(0040,0009)"));
        QVERIFY(hasElement(elements, "(0040,0275)/1/(0040,1001)"));
    }

    // Delete in the table removes the selected row.
    reactivate();
    table()->setFocus();
    QTRY_VERIFY(table()->hasFocus());
    table()->selectRow(0);
    QTest::keyClick(table(), Qt::Key_Delete);
    QCOMPARE(table()->model()->rowCount(), 1);
}

void TestEditingWindow::keywordRows()
{
    open("a.dcm");
    // "Add attribute" with a keyword adds a marked row that "Save" stores.
    addAttribute("InstitutionName", "Kestrin Clinic");
    QModelIndex added;
    QTRY_VERIFY((added = row("(0008,0080)")).isValid());
    reactivate();
    QVERIFY(isEdited(added));
    QCOMPARE(added.siblingAtColumn(ValueColumn).data().toString(), QStringLiteral("Kestrin Clinic"));
    QCOMPARE(added.siblingAtColumn(VrColumn).data().toString(), QStringLiteral("LO"));
    QCOMPARE(added.siblingAtColumn(LengthColumn).data().toString(), QStringLiteral("14"));
    QVERIFY(added.row() > row("(0008,0060)").row() && added.row() < row("(0010,0010)").row());
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!row("(0008,0080)").isValid());
    QTest::keyClick(tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(row("(0008,0080)").isValid());
    QTest::keyClick(tree(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(fixtures::dcmdump(copy("a.dcm")).contains("(0008,0080) LO [Kestrin Clinic]"));

    // A table row named by keyword, and a keyword path with the item wildcard, set in every file.
    tree()->setCurrentIndex(row("(0010,0020)"));
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnAddTags"), Qt::LeftButton);
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnAddTags"), Qt::LeftButton);
    auto *model = table()->model();
    model->setData(model->index(0, 0), "PatientName");
    model->setData(model->index(0, 1), "Key^Word");
    model->setData(model->index(1, 0), "RequestAttributesSequence[*].RequestedProcedureID");
    model->setData(model->index(1, 1), "RPALL");
    auto *list = m_window->findChild<QListView *>("listFile");
    list->selectAll();
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnAddFiles"), Qt::LeftButton);
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnApplyAll"), Qt::LeftButton);
    for (const QString &name : {QStringLiteral("a.dcm.new"), QStringLiteral("b.dcm")}) {
        const QStringList elements = pydicomElements(copy(name));
        QVERIFY2(elements.contains("(0010,0010) = Key^Word"), qPrintable(elements.join('\n')));
        QVERIFY(elements.contains("(0040,0275)/0/(0040,1001) = RPALL"));
        QVERIFY(elements.contains("(0040,0275)/1/(0040,1001) = RPALL"));
        QVERIFY(fixtures::dcmdump(copy(name)).contains("(0010,0010) PN [Key^Word]"));
    }
}

void TestEditingWindow::unsavedEditsQuestion_data()
{
    // "click" or "keys" (Down, Enter) on b.dcm in the file list, "reopen" (a click on the open a.dcm),
    // "drop", "save all", "close" or "ctrl+q".
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("answer");
    for (const char *trigger :
         {"click", "keys", "reopen", "drop", "command", "save all", "close", "ctrl+q"}) {
        QTest::newRow(QByteArray(trigger) + ", Save") << trigger << int(QMessageBox::Save);
        QTest::newRow(QByteArray(trigger) + ", Discard") << trigger << int(QMessageBox::Discard);
        QTest::newRow(QByteArray(trigger) + ", Cancel") << trigger << int(QMessageBox::Cancel);
    }
}

void TestEditingWindow::unsavedEditsQuestion()
{
    QFETCH(QString, trigger);
    QFETCH(int, answer);
    open("a.dcm");
    editByKeys("(0010,0020)", "UNSAVED");
    auto *batch =
        qobject_cast<QStandardItemModel *>(m_window->findChild<QListView *>("listAddedFiles")->model());
    batch->appendRow(new QStandardItem(source("b.dcm")));

    QString asked;
    answerNextQuestion(QMessageBox::StandardButton(answer), &asked);
    auto *list = m_window->findChild<QListView *>("listFile");
    if (trigger == "click") {
        QVERIFY(!windowactions::openByClick(m_window, source("b.dcm")) || answer != QMessageBox::Cancel);
    } else if (trigger == "keys") {
        reactivate();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    } else if (trigger == "reopen") {
        QVERIFY(windowactions::openByClick(m_window, source("a.dcm")));
    } else if (trigger == "drop") {
        QVERIFY(windowactions::dropFiles(tree()->viewport(), {source("b.dcm")}));
    } else if (trigger == "command") {
        m_window->followLaunchPlan(planLaunch({source("b.dcm")}, QDir::currentPath()));
    } else if (trigger == "save all") {
        QTest::mouseClick(m_window->findChild<QPushButton *>("btnApplyAll"), Qt::LeftButton);
    } else if (trigger == "ctrl+q") {
        reactivate();
        QTest::keyClick(tree(), Qt::Key_Q, Qt::ControlModifier);
    } else {
        m_window->close();
    }
    QTRY_VERIFY(!asked.isEmpty());
    QVERIFY(asked.contains("a.dcm"));

    const bool saved = answer == QMessageBox::Save;
    const bool goesOn = answer != QMessageBox::Cancel;
    QCOMPARE(QFileInfo::exists(copy("a.dcm")), saved);
    if (saved)
        QVERIFY(fixtures::dcmdump(copy("a.dcm")).contains("(0010,0020) LO [UNSAVED]"));
    if (trigger == "click" || trigger == "keys") {
        QCOMPARE(m_window->currentFile(), goesOn ? source("b.dcm") : source("a.dcm"));
        QCOMPARE(list->currentIndex().data().toString(), goesOn ? QString("b.dcm") : QString("a.dcm"));
        if (!goesOn)
            QCOMPARE(row("(0010,0020)").siblingAtColumn(ValueColumn).data().toString(), QString("UNSAVED"));
    } else if (trigger == "drop" || trigger == "command") {
        QCOMPARE(m_window->currentFile(), goesOn ? source("b.dcm") : source("a.dcm"));
    } else if (trigger == "reopen") {
        QCOMPARE(m_window->currentFile(), source("a.dcm"));
    } else if (trigger == "save all") {
        QCOMPARE(QFileInfo::exists(copy("b.dcm")), goesOn);
    } else {
        QCOMPARE(m_window->isVisible(), !goesOn);
    }
    // Each answer does what it says: after Save or Discard nothing is unsaved, and a file still open shows
    // what it holds (read again, after "reopen"); after Cancel the edit stays.
    QCOMPARE(m_window->hasUnsavedEdits(), !goesOn);
    if (m_window->currentFile() == source("a.dcm") && m_window->isVisible()) {
        const bool readAgain = answer == QMessageBox::Discard || (trigger == "reopen" && goesOn);
        QCOMPARE(row("(0010,0020)").siblingAtColumn(ValueColumn).data().toString(),
                 readAgain ? QString("ID42") : QString("UNSAVED"));
        QCOMPARE(m_window->windowTitle().contains('*'), !goesOn);
    }
}

void TestEditingWindow::saveAllQuestionWithOpenFileListed_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("copies"); // the files of src/mod afterwards
    QTest::newRow("Save") << int(QMessageBox::Save) << QStringList{"a.dcm", "a.dcm.new", "b.dcm"};
    QTest::newRow("Discard") << int(QMessageBox::Discard) << QStringList{"a.dcm", "b.dcm"};
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringList();
}

// The open file is on the batch list too: "Save" writes the one copy the Save button would, then the batch
// writes its own; "Discard" drops the edits for good (nothing left to ask when the window closes).
void TestEditingWindow::saveAllQuestionWithOpenFileListed()
{
    QFETCH(int, answer);
    QFETCH(QStringList, copies);
    open("a.dcm");
    editByKeys("(0010,0020)", "UNSAVED");
    m_window->addToBatchList({source("a.dcm"), source("b.dcm")});
    QString asked;
    answerNextQuestion(QMessageBox::StandardButton(answer), &asked);
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnApplyAll"), Qt::LeftButton);
    QTRY_VERIFY(asked.contains("a.dcm"));

    QCOMPARE(QDir(m_dir->filePath("src/mod")).entryList(QDir::Files, QDir::Name), copies);
    const QStringList saved = windowactions::logLines(m_window).filter("Saved to: " + copy("a.dcm"));
    if (answer == QMessageBox::Save) {
        QCOMPARE(saved.size(), 2); // the Save, then the batch's copy under its free name
        QVERIFY(fixtures::dcmdump(copy("a.dcm")).contains("(0010,0020) LO [UNSAVED]"));
        QVERIFY(fixtures::dcmdump(copy("a.dcm.new")).contains("(0010,0020) LO [ID42]"));
    } else if (answer == QMessageBox::Discard) {
        QVERIFY(fixtures::dcmdump(copy("a.dcm")).contains("(0010,0020) LO [ID42]"));
    }
    const QString shown = answer == QMessageBox::Save || answer == QMessageBox::Cancel ? "UNSAVED" : "ID42";
    QCOMPARE(row("(0010,0020)").siblingAtColumn(ValueColumn).data().toString(), shown);
    QCOMPARE(m_window->windowTitle().contains('*'), answer == QMessageBox::Cancel);
    if (answer != QMessageBox::Cancel) {
        // Nothing to ask: the window closes at once.
        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
    }
}

void TestEditingWindow::tabLeavesTheTables()
{
    open("a.dcm");
    const QStringList reading{"treeDir",         "listFile",         "btnAddFiles",  "listAddedFiles",
                              "btnRemoveAll",    "btnRemove",        "editSearch",   "treeParse",
                              "btnDumpToFile",   "btnApply",         "graphicsView", "btnAddTags",
                              "tableModifyTags", "btnRemoveAllTags", "btnApplyAll"};
    m_window->findChild<QWidget *>(reading.first())->setFocus();
    for (int i = 1; i < reading.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), reading[i]);
    }
}

void TestEditingWindow::focusIsShown_data()
{
    QTest::addColumn<QString>("view");
    for (const char *view : {"treeDir", "listFile", "listAddedFiles", "treeParse", "tableModifyTags"})
        QTest::newRow(view) << view;
}

// Under the dark sheets, the view that has the keys shows it by its frame, and its current row or cell by an
// outline; neither shows while another view has the keys.
void TestEditingWindow::focusIsShown()
{
    QFETCH(QString, view);
    open("a.dcm");
    tree()->setCurrentIndex(row("(0010,0020)"));
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnAddTags"), Qt::LeftButton);
    m_window->addToBatchList({source("b.dcm")});
    auto *shown = m_window->findChild<QAbstractItemView *>(view);
    const QModelIndex current = shown->model()->index(0, 0, shown->rootIndex());
    QVERIFY(current.isValid());
    shown->scrollTo(current);
    shown->setCurrentIndex(current);
    shown->clearSelection();

    const auto marks = [shown, current]() {
        QCoreApplication::processEvents();
        const QImage image = shown->grab().toImage();
        const QRect cell = shown->visualRect(current).translated(shown->viewport()->mapTo(shown, QPoint()));
        return qMakePair(QColor(image.pixel(0, image.height() / 2)),
                         QColor(image.pixel(cell.center().x(), cell.top())));
    };
    const QColor frame("#3daee9");
    m_window->findChild<QWidget *>("editSearch")->setFocus();
    const auto unfocused = marks();
    QVERIFY(unfocused.first != frame);
    QVERIFY(unfocused.second != Qt::white);
    shown->setFocus();
    QTRY_VERIFY(shown->hasFocus());
    const auto focused = marks();
    QCOMPARE(focused.first, frame);
    QCOMPARE(focused.second, QColor(Qt::white));
    photograph("focus-" + view + ".png");
}

void TestEditingWindow::logIsReadOnlyAndOpensFolders()
{
    auto *log = m_window->findChild<QTextEdit *>("textLog");
    QVERIFY(log->isReadOnly());
    QVERIFY(log->height() >= 6 * log->fontMetrics().height()); // six lines at the start
    auto *splitter = m_window->findChild<QSplitter *>("logSplitter");
    QVERIFY(splitter);
    QSplitterHandle *handle = splitter->handle(1);
    const auto send = [handle](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(5, 2), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(5, -200), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(5, -200), Qt::NoButton);
    QTRY_VERIFY(log->height() > 150);
    open("a.dcm");
    editByKeys("(0010,0020)", "LOGGED");
    QTest::keyClick(tree(), Qt::Key_S, Qt::ControlModifier);

    UrlCatcher handler;
    QDesktopServices::setUrlHandler("file", &handler, "openUrl");
    chooseFromNextMenu("Open containing folder");
    const QTextBlock last = log->document()->lastBlock();
    QTextCursor cursor(last);
    const QPoint point = log->cursorRect(cursor).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, log->viewport()->mapToGlobal(point));
    QApplication::sendEvent(log->viewport(), &event);
    QTRY_COMPARE(handler.last, QUrl::fromLocalFile(m_dir->filePath("src/mod")));
    QDesktopServices::unsetUrlHandler("file");
}

QTEST_MAIN(TestEditingWindow)
#include "tst_editingwindow.moc"
