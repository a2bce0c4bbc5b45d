// Qt
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcitem.h"

// Kestrin
#include "window/mainwindow.h"
#include "tests/dicomfixtures.h"
#include "engine/batch/batchcommand.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

// The tag table: ">>" copies the selected rows of the attribute tree, "Remove All" empties it, a tag typed
// or given for a deletion row is checked where it is entered.
class TestTagTable : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copiesRowWithItsPath_data();
    void copiesRowWithItsPath();
    void copiesSelectionInOrderEveryTime();
    void copiesValueEditedInTree();
    void copiesEachValueOfText_data();
    void copiesEachValueOfText();
    void removeAllKeepsHeaders();
    void typedRowsSavedAndLoaded();
    void tagIsCheckedWhereEntered_data();
    void tagIsCheckedWhereEntered();

private:
    QModelIndex rowAt(const QString &path) const;
    void selectRows(const QStringList &paths);
    void click(const char *button);
    QStringList tableRows() const;
    void openTableMenu(const QString &caption);
    QLineEdit *openTagEditor() const;
    QLineEdit *editorAt(const QModelIndex &cell);

    QTreeView *m_tree = nullptr;
    QTableView *m_table = nullptr;
};

void TestTagTable::init()
{
    QVERIFY(makeFolder());
    // Two items in the Referenced Series Sequence; the second holds a nested Referenced Image Sequence.
    auto dataset = fixtures::basicDataset();
    DcmItem *item = nullptr;
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item, 0).good());
    item->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.1");
    QVERIFY(dataset->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, item, 1).good());
    item->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.2");
    DcmItem *inner = nullptr;
    QVERIFY(item->findOrCreateSequenceItem(DCM_ReferencedImageSequence, inner, 0).good());
    inner->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.2.7");
    dataset->putAndInsertString(DCM_SoftwareVersions, "V1\\V2 ");
    dataset->putAndInsertString(DCM_AdmittingDiagnosesDescription, "Flu/Cold\\Fever");
    dataset->putAndInsertString(DCM_PhysiciansOfRecord, "Doe^A\\Roe^B");
    dataset->putAndInsertString(DCM_ProtocolName, "Head/Neck");
    dataset->putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY");
    const QString path = m_dir->filePath("tree.dcm");
    QCOMPARE(fixtures::writeFile(path, *dataset), QString("Normal"));

    QVERIFY(openWindow());
    m_window->parseFile(path);
    m_tree = m_window->findChild<QTreeView *>("treeParse");
    m_table = m_window->findChild<QTableView *>("tableModifyTags");
    QVERIFY(m_tree->model()->rowCount() > 0);
}

void TestTagTable::cleanup()
{
    tearDown();
}

// The tree row at a path of Tag texts and item numbers, such as "(0008,1115)/1/(0020,000e)".
QModelIndex TestTagTable::rowAt(const QString &path) const
{
    const QAbstractItemModel *model = m_tree->model();
    QModelIndex parent;
    for (const QString &step : path.split('/')) {
        bool isItem = false;
        const int itemRow = step.toInt(&isItem);
        QModelIndex found;
        if (isItem) {
            found = model->index(itemRow, 0, parent);
        } else {
            for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
                if (model->index(row, 0, parent).data().toString() == step)
                    found = model->index(row, 0, parent);
            }
        }
        if (!found.isValid())
            return QModelIndex();
        parent = found;
    }
    return parent;
}

void TestTagTable::selectRows(const QStringList &paths)
{
    m_tree->selectionModel()->clearSelection();
    for (const QString &path : paths) {
        const QModelIndex index = rowAt(path);
        QVERIFY2(index.isValid(), qPrintable(path));
        m_tree->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TestTagTable::click(const char *button)
{
    auto *widget = m_window->findChild<QPushButton *>(button);
    QVERIFY(widget);
    widget->click();
}

// Each row as "Tag = Value".
QStringList TestTagTable::tableRows() const
{
    QStringList rows;
    const QAbstractItemModel *model = m_table->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + " = " + model->index(row, 1).data().toString();
    return rows;
}

void TestTagTable::copiesRowWithItsPath_data()
{
    QTest::addColumn<QString>("treeRow");
    QTest::addColumn<QString>("tableRow");

    QTest::newRow("top level") << "(0010,0010)"
                               << "(0010,0010) = Doe^John";
    QTest::newRow("meta") << "(0002,0010)"
                          << "(0002,0010) = 1.2.840.10008.1.2.1";
    QTest::newRow("sequence") << "(0008,1115)"
                              << "(0008,1115) = ";
    QTest::newRow("item") << "(0008,1115)/1"
                          << "(0008,1115)[1] = ";
    QTest::newRow("in item") << "(0008,1115)/1/(0020,000e)"
                             << "(0008,1115)[1].(0020,000e) = 1.2.3.2";
    QTest::newRow("two levels down") << "(0008,1115)/1/(0008,1140)/0/(0008,1155)"
                                     << "(0008,1115)[1].(0008,1140)[0].(0008,1155) = 1.2.3.2.7";
}

void TestTagTable::copiesRowWithItsPath()
{
    QFETCH(QString, treeRow);
    QFETCH(QString, tableRow);
    selectRows({treeRow});
    click("btnAddTags");
    QCOMPARE(tableRows(), QStringList{tableRow});
}

void TestTagTable::copiesSelectionInOrderEveryTime()
{
    selectRows({"(0010,0020)", "(0008,1115)/0/(0020,000e)", "(0010,0010)"});
    click("btnAddTags");
    click("btnAddTags");
    const QStringList once{"(0010,0020) = ID42", "(0008,1115)[0].(0020,000e) = 1.2.3.1",
                           "(0010,0010) = Doe^John"};
    QCOMPARE(tableRows(), once + once);

    // An empty selection adds nothing.
    m_tree->selectionModel()->clearSelection();
    click("btnAddTags");
    QCOMPARE(tableRows().size(), 6);
}

void TestTagTable::copiesValueEditedInTree()
{
    const QModelIndex name = rowAt("(0010,0010)");
    QVERIFY(m_tree->model()->setData(name.siblingAtColumn(5), "Edited^Name"));
    selectRows({"(0010,0010)"});
    click("btnAddTags");
    QCOMPARE(tableRows(), QStringList{"(0010,0010) = Edited^Name"});

    // The table's copy is its own: changing it leaves the tree alone.
    QVERIFY(m_table->model()->setData(m_table->model()->index(0, 1), "Table^Name"));
    QCOMPARE(name.siblingAtColumn(5).data().toString(), QString("Edited^Name"));
    QVERIFY(m_table->model()->flags(m_table->model()->index(0, 0)) & Qt::ItemIsEditable);
}

void TestTagTable::copiesEachValueOfText_data()
{
    QTest::addColumn<QString>("treeRow");
    QTest::addColumn<QString>("typed"); // typed into the tree before ">>"; null for none
    QTest::addColumn<QString>("tableRow");

    QTest::newRow("several values") << "(0018,1020)" << QString() << "(0018,1020) = V1\\V2";
    QTest::newRow("a slash within one of several")
        << "(0008,1080)" << QString() << "(0008,1080) = Flu/Cold\\Fever";
    QTest::newRow("several names") << "(0008,1048)" << QString() << "(0008,1048) = Doe^A\\Roe^B";
    QTest::newRow("a slash within the one value") << "(0018,1030)" << QString() << "(0018,1030) = Head/Neck";
    QTest::newRow("codes, where a slash separates")
        << "(0008,0008)" << QString() << "(0008,0008) = ORIGINAL/PRIMARY";
    QTest::newRow("typed into several values") << "(0018,1020)"
                                               << "V1/V3"
                                               << "(0018,1020) = V1\\V3";
    QTest::newRow("typed back as the tree shows it") << "(0008,1080)"
                                                     << "Flu/Cold/Fever"
                                                     << "(0008,1080) = Flu/Cold\\Fever";
    QTest::newRow("typed into the one value") << "(0018,1030)"
                                              << "Head/Neck/Spine"
                                              << "(0018,1030) = Head/Neck/Spine";
}

// ">>" copies the values of an element, not the "/" that the tree puts between them: "Save All" then sets
// the same values (see attributes/heldvalues.h).
void TestTagTable::copiesEachValueOfText()
{
    QFETCH(QString, treeRow);
    QFETCH(QString, typed);
    QFETCH(QString, tableRow);
    if (!typed.isNull())
        QVERIFY(m_tree->model()->setData(rowAt(treeRow).siblingAtColumn(5), typed));
    selectRows({treeRow});
    click("btnAddTags");
    QCOMPARE(tableRows(), QStringList{tableRow});
}

void TestTagTable::removeAllKeepsHeaders()
{
    click("btnRemoveAllTags");
    QVERIFY(tableRows().isEmpty());

    selectRows({"(0010,0010)", "(0010,0020)"});
    click("btnAddTags");
    click("btnRemoveAllTags");
    QVERIFY(tableRows().isEmpty());
    QCOMPARE(m_table->model()->columnCount(), 2);
    QCOMPARE(m_table->model()->headerData(0, Qt::Horizontal).toString(), QString("Tag"));
    QCOMPARE(m_table->model()->headerData(1, Qt::Horizontal).toString(), QString("Value"));

    selectRows({"(0010,0020)"});
    click("btnAddTags");
    QCOMPARE(tableRows(), QStringList{"(0010,0020) = ID42"});
}

// Answers the first visible modal dialog of type T that answer takes (returns true for), polling until then
// or for 20 s. Delete the timer it returns once the dialog is past.
template <typename T> QTimer *answerWhenShown(std::function<bool(T *)> answer)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer]() {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible() && answer(dialog))
            timer->stop();
    });
    QTimer::singleShot(20000, timer, &QObject::deleteLater);
    timer->start(50);
    return timer;
}

// Rows typed by hand ("Add row"), a deletion row ("Add deletion row") and rows copied from the tree are saved
// as a table file that kestrin-batch --table reads as the same edits, and loading it gives the same rows back.
void TestTagTable::typedRowsSavedAndLoaded()
{
    click("btnRemoveAllTags");
    selectRows({"(0010,0020)"});
    click("btnAddTags");

    // "Add row" opens the new row's tag cell for typing; a double click opens its value cell.
    const auto typeInto = [this](QLineEdit *editor, const QString &text) {
        if (!editor)
            return false;
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    };
    openTableMenu("Add row");
    QTRY_COMPARE(m_table->model()->rowCount(), 2);
    QVERIFY(typeInto(editorAt(m_table->model()->index(1, 0)), "PatientName"));
    const QModelIndex value = m_table->model()->index(1, 1);
    const QPoint centre = m_table->visualRect(value).center();
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, centre);
    QVERIFY(typeInto(editorAt(value), "Doe^Jane"));

    testutil::answerNextModal([](QWidget *modal) {
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            input->setTextValue("(0008,1115)[*].(0020,000e)");
            input->accept();
        }
    });
    openTableMenu("Add deletion row");
    const QStringList rows{"(0010,0020) = ID42", "PatientName = Doe^Jane",
                           "(0008,1115)[*].(0020,000e) = (delete attribute)"};
    QTRY_COMPARE(tableRows(), rows);

    const QString tablePath = m_dir->filePath("rows.tsv");
    // A file dialog takes a name given by selectFile only while its name field has no focus: the name is
    // typed into the field, as a user does.
    const auto answerFileDialog = [](const QString &path) {
        return answerWhenShown<QFileDialog>([path](QFileDialog *chooser) {
            auto *name = chooser->findChild<QLineEdit *>("fileNameEdit");
            if (!name)
                return false;
            chooser->setDirectory(QFileInfo(path).absolutePath());
            name->setText(QFileInfo(path).fileName());
            QMetaObject::invokeMethod(chooser, "accept");
            return true;
        });
    };
    QPointer<QTimer> answering = answerFileDialog(tablePath);
    openTableMenu("Save Table...");
    delete answering;
    QTRY_VERIFY(QFileInfo::exists(tablePath));

    QString error;
    const QList<AttributeEdit> read = readEditTable(tablePath, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read.size(), 3);
    QCOMPARE(read[0].tag, QString("(0010,0020)"));
    QCOMPARE(read[0].value, QString("ID42"));
    QCOMPARE(read[1].tag, QString("PatientName"));
    QCOMPARE(read[1].value, QString("Doe^Jane"));
    QCOMPARE(read[2].tag, QString("(0008,1115)[*].(0020,000e)"));
    QVERIFY(read[2].isDeletion());

    click("btnRemoveAllTags");
    QVERIFY(tableRows().isEmpty());
    answering = answerFileDialog(tablePath);
    openTableMenu("Load Table...");
    delete answering;
    QTRY_COMPARE(tableRows(), rows);
    // The loaded deletion row is one again, not a value that reads "(delete attribute)".
    QVERIFY(!(m_table->model()->flags(m_table->model()->index(2, 1)) & Qt::ItemIsEditable));

    // A table with a tag no file could take is not loaded, and says which row.
    const QString badPath = m_dir->filePath("bad.tsv");
    QFile bad(badPath);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("PatientName\tX\nPatientsNmae\tY\n");
    bad.close();
    QString refusal;
    answering = answerFileDialog(badPath);
    QPointer<QTimer> refusing = answerWhenShown<QMessageBox>([&refusal](QMessageBox *box) {
        refusal = box->text();
        box->accept();
        return true;
    });
    openTableMenu("Load Table...");
    delete answering;
    delete refusing;
    QVERIFY2(refusal.contains("row 2, \"PatientsNmae\""), qPrintable(refusal));
    QCOMPARE(tableRows(), rows);
}

// The table's editor that is open, or nullptr.
QLineEdit *TestTagTable::openTagEditor() const
{
    for (QLineEdit *editor : m_table->viewport()->findChildren<QLineEdit *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// The editor of cell, once open: the one a menu or double click opened, or else one that F2 opens as a user
// would (making the window active again after a menu may take the focus from an editor, which closes it).
QLineEdit *TestTagTable::editorAt(const QModelIndex &cell)
{
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window))
        return nullptr;
    QCoreApplication::processEvents();
    if (!openTagEditor()) {
        m_table->setFocus();
        m_table->setCurrentIndex(cell);
        QTest::keyClick(m_table, Qt::Key_F2);
    }
    QLineEdit *editor = nullptr;
    if (!QTest::qWaitFor([this, &editor]() { return (editor = openTagEditor()) != nullptr; }))
        return nullptr;
    return editor;
}

void TestTagTable::openTableMenu(const QString &caption)
{
    windowactions::chooseFromNextMenu(caption);
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_table->viewport(), &event);
}

// Every name of the dictionary is taken, retired ones with and without "RETIRED_"; a tag, keyword or path
// that no file could take is refused where it is typed into the Tag cell or given for a deletion row, with
// the reason, never stored for "Save All" to refuse in every file. A refused typed text stays in the
// editor, which opens again, for the user to correct.
void TestTagTable::tagIsCheckedWhereEntered_data()
{
    QTest::addColumn<bool>("deletion"); // "Add deletion row", or typed into the Tag cell of "Add row"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty where the text is taken

    for (const bool deletion : {false, true}) {
        const QString way = deletion ? QStringLiteral("deletion row: ") : QStringLiteral("typed: ");
        // QTest::newRow copies the name it is given: the bytes need only outlive the call.
        const auto row = [&way](const char *name) { return (way + QLatin1String(name)).toUtf8(); };
        QTest::newRow(row("keyword").constData()) << deletion << "PatientName"
                                      << "";
        QTest::newRow(row("retired keyword").constData()) << deletion << "OtherPatientIDs"
                                              << "";
        QTest::newRow(row("retired keyword as shown").constData()) << deletion << "RETIRED_OtherPatientIDs"
                                                       << "";
        QTest::newRow(row("path with wildcard").constData())
            << deletion << "ReferencedSeriesSequence[*].RETIRED_ReferencedFrameNumbers"
            << "";
        QTest::newRow(row("misspelt keyword").constData()) << deletion << "PatientNmae"
                                               << "not a tag (gggg,eeee) or a known keyword";
        QTest::newRow(row("meta tag").constData()) << deletion << "(0002,0010)"
                                       << "group 0002";
        QTest::newRow(row("item").constData()) << deletion << "(0008,1115)[0]"
                                   << "item has no value to set";
    }
}

void TestTagTable::tagIsCheckedWhereEntered()
{
    QFETCH(bool, deletion);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QString told;
    const auto answerRefusal = [&told]() {
        testutil::answerNextModal([&told](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            told = box ? box->text() + ' ' + box->informativeText() : QStringLiteral("no message box");
            modal->close();
        });
    };

    if (deletion) {
        testutil::answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            QVERIFY(dialog);
            if (!refusal.isEmpty())
                answerRefusal();
            dialog->setTextValue(text);
            dialog->accept();
        });
        openTableMenu("Add deletion row");
        if (refusal.isEmpty()) {
            QTRY_COMPARE(tableRows(), QStringList{text + " = (delete attribute)"});
            return;
        }
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(tableRows(), QStringList());
    } else {
        openTableMenu("Add row");
        QTRY_COMPARE(m_table->model()->rowCount(), 1);
        // The editor "Add row" opens.
        QLineEdit *editor = editorAt(m_table->model()->index(0, 0));
        QVERIFY(editor);
        QTest::keyClicks(editor, text);
        if (!refusal.isEmpty())
            answerRefusal();
        QTest::keyClick(editor, Qt::Key_Return);
        if (refusal.isEmpty()) {
            QTRY_COMPARE(tableRows(), QStringList{text + " = "});
            return;
        }
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(tableRows(), QStringList{" = "});
        // The editor opens again holding the refused text; Esc leaves the cell empty.
        QTRY_VERIFY((editor = openTagEditor()) != nullptr);
        QCOMPARE(editor->text(), text);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(openTagEditor() == nullptr);
        QCOMPARE(tableRows(), QStringList{" = "});
    }
    QVERIFY2(told.contains('"' + text + '"') && told.contains(refusal), qPrintable(told));
}
QTEST_MAIN(TestTagTable)
#include "tst_tagtable.moc"
