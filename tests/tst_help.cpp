// Qt
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcuid.h"

// Kestrin
#include "engine/workspace/about.h"
#include "window/mainwindow.h"
#include "tests/testutil.h"
#include "tests/windowtestcase.h"

// Help inside the window: tool tips of the terse and unlabelled controls, and the "About" box on F1.
class TestHelp : public WindowTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolTips_data();
    void toolTips();
    void aboutOnF1();
};

void TestHelp::initTestCase()
{
    // Runs once before the first test function, while init and cleanup run around every one.
    setApplicationIdentity();
}

void TestHelp::init()
{
    // Each test gets a fresh folder and window, and a failure to make either fails that test at
    // once.
    QVERIFY(makeFolder());
    QVERIFY(openWindow());
}

void TestHelp::cleanup()
{
    // Undoes what init made, so no window or folder carries over to the next test.
    tearDown();
}

void TestHelp::toolTips_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    // The columns are the control's object name, its visible caption (empty for controls without
    // one) and the exact tool tip it must carry.
    QTest::newRow("+") << "btnAddFiles"
                       << "+"
                       << "Add the selected files to the batch list";
    QTest::newRow(">>")
        << "btnAddTags"
        << ">>"
        << "Add the selected attributes with their values to the table that \"Save All\" sets";
    QTest::newRow("Remove") << "btnRemove"
                            << "Remove"
                            << "Remove the selected files from the batch list";
    QTest::newRow("Remove All (files)") << "btnRemoveAll"
                                        << "Remove All"
                                        << "Remove every file from the batch list";
    QTest::newRow("Remove All (tags)") << "btnRemoveAllTags"
                                       << "Remove All"
                                       << "Remove every attribute from the table";
    QTest::newRow("unlabelled radio") << "radioSaveToSubDir"
                                      << ""
                                      << "Save under the output directory beside it";
    QTest::newRow("search field") << "editSearch"
                                  << ""
                                  << "Find attributes: type two characters or more of a tag, name or value";
}

void TestHelp::toolTips()
{
    QFETCH(QString, widget);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    // The control is found by object name anywhere below the window. A missing name fails on the
    // next check rather than crashing.
    QWidget *control = m_window->findChild<QWidget *>(widget);
    QVERIFY(control);
    // Only buttons have a caption to check; the search field is not a button, so only its tool tip
    // is compared. The unlabelled radio button is a button, so its empty caption is checked.
    // Trimming lets spaces around a caption pass.
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text().trimmed(), caption);
    QCOMPARE(control->toolTip(), toolTip);
}

void TestHelp::aboutOnF1()
{
    QString title;
    QString text;
    // The handler is registered before the key press because the About box is modal. It reads the
    // title and text, then accepts the box so the key click can return.
    testutil::answerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // Pressing F1 on the main window opens the box, which the handler above answers.
    QTest::keyClick(m_window, Qt::Key_F1);
    QCOMPARE(title, QString("About Kestrin"));
    // The text must carry the program's version after its bolded name. QVERIFY2 prints the whole
    // text when it fails.
    QVERIFY2(text.contains("Kestrin DICOM batch editor</b> " + kestrinVersion()), qPrintable(text));
    // Both versions come from the libraries themselves, so the check holds whichever Qt and DCMTK
    // the tests are built against.
    QVERIFY2(text.contains(QString("Qt ") + qVersion()), qPrintable(text));
    QVERIFY2(text.contains(QString("DCMTK ") + OFFIS_DCMTK_VERSION), qPrintable(text));
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
