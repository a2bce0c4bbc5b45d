// Qt
#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

// Kestrin
#include "window/fonts.h"
#include "window/mainwindow.h"
#include "window/qkestrintreeview.h"
#include "window/qkestringraphicsview.h"
#include "tests/windowtestcase.h"
#include "tests/windowactions.h"

// The form, the start-up state and the folder click, seen from outside the window.
class TestMainWindow : public WindowTestCase
{
    Q_OBJECT

private slots:
    // Each test starts from a working folder with six files and two nested folders, and a fresh
    // window opened there.
    void init();
    void cleanup();

    void widgetsHaveClassAndCaption_data();
    void widgetsHaveClassAndCaption();
    void windowProperties();
    void paletteInEveryGroup();
    void radioPairIsExclusive();
    void headersAndViews();
    void saveAllRowFitsSmallestWindow();
    void consolasIsSubstituted();
    void startUpState();
    void shownFolderStaysInView_data();
    void shownFolderStaysInView();
    void folderClickShowsOnlyFiles();
    void logFollowsAndGrows();
    void restoredLogLeavesNoBand();

private:
    QStringList listedNames() const;
};

void TestMainWindow::init()
{
    QVERIFY(makeFolder({"sub", "sub/inner"}, "."));
    // Each file holds the single byte "x"; only the names matter: a name without extension, an
    // upper-case extension and a dot-file check what the file list shows.
    for (const QString &name : {"a.dcm", "b.txt", "noextension", "sub/c.dcm", "sub/d.IMA", "sub/.hidden"}) {
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The window is opened only after the files exist, so its first listing of the working folder
    // already holds them.
    QVERIFY(openWindow());
}

void TestMainWindow::cleanup()
{
    tearDown();
}

// Each row names a child widget by object name, the exact class its meta-object reports, and the
// text it shows; widgets that show no caption expect "".
void TestMainWindow::widgetsHaveClassAndCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");

    QTest::newRow("labelEditMultipleFiles_3") << "labelEditMultipleFiles_3"
                                              << "QLabel"
                                              << "Select file(s)";
    QTest::newRow("treeDir") << "treeDir"
                             << "QTreeView"
                             << "";
    QTest::newRow("listFile") << "listFile"
                              << "QListView"
                              << "";
    QTest::newRow("btnAddFiles") << "btnAddFiles"
                                 << "QPushButton"
                                 << "+";
    QTest::newRow("listAddedFiles") << "listAddedFiles"
                                    << "QListView"
                                    << "";
    QTest::newRow("btnRemoveAll") << "btnRemoveAll"
                                  << "QPushButton"
                                  << "Remove All";
    QTest::newRow("btnRemove") << "btnRemove"
                               << "QPushButton"
                               << "Remove";
    QTest::newRow("labelEditMultipleFiles_2") << "labelEditMultipleFiles_2"
                                              << "QLabel"
                                              << "Current file";
    QTest::newRow("labelSearch") << "labelSearch"
                                 << "QLabel"
                                 << "Search";
    QTest::newRow("editSearch") << "editSearch"
                                << "QLineEdit"
                                << "";
    QTest::newRow("labelSearchCount") << "labelSearchCount"
                                      << "QLabel"
                                      << "";
    QTest::newRow("treeParse") << "treeParse"
                               << "QKestrinTreeView"
                               << "";
    QTest::newRow("btnDumpToFile") << "btnDumpToFile"
                                   << "QPushButton"
                                   << "Dump to text file";
    QTest::newRow("btnApply") << "btnApply"
                              << "QPushButton"
                              << "Save";
    QTest::newRow("graphicsView") << "graphicsView"
                                  << "QKestrinGraphicsView"
                                  << "";
    QTest::newRow("labelEditMultipleFiles") << "labelEditMultipleFiles"
                                            << "QLabel"
                                            << "Edit multiple tags";
    QTest::newRow("btnAddTags") << "btnAddTags"
                                << "QPushButton"
                                << ">>";
    QTest::newRow("tableModifyTags") << "tableModifyTags"
                                     << "QTableView"
                                     << "";
    QTest::newRow("btnRemoveAllTags") << "btnRemoveAllTags"
                                      << "QPushButton"
                                      << "Remove All";
    QTest::newRow("btnApplyAll") << "btnApplyAll"
                                 << "QPushButton"
                                 << "Save All";
    QTest::newRow("label_6") << "label_6"
                             << "QLabel"
                             << "Save files to...";
    QTest::newRow("radioSaveToSameDir") << "radioSaveToSameDir"
                                        << "QRadioButton"
                                        << " Original file path";
    QTest::newRow("label_11") << "label_11"
                              << "QLabel"
                              << "*Files are saved under subdirectory \"mod\" ";
    QTest::newRow("radioSaveToSubDir") << "radioSaveToSubDir"
                                       << "QRadioButton"
                                       << "";
    QTest::newRow("editSaveDir") << "editSaveDir"
                                 << "QLineEdit"
                                 << "<working directory>";
    QTest::newRow("btnSaveDir") << "btnSaveDir"
                                << "QPushButton"
                                << "...";
    QTest::newRow("label_12") << "label_12"
                              << "QLabel"
                              << "Status log";
    QTest::newRow("textLog") << "textLog"
                             << "QTextEdit"
                             << "";
    QTest::newRow("splitter_3") << "splitter_3"
                                << "QSplitter"
                                << "";
    QTest::newRow("pixelDataSplitter") << "pixelDataSplitter"
                                       << "QSplitter"
                                       << "";
    QTest::newRow("line") << "line"
                          << "QFrame"
                          << "";
}

void TestMainWindow::widgetsHaveClassAndCaption()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    // The working folder is known only at run time, so this marker stands in the table for the
    // path the save field starts with.
    if (caption == QLatin1String("<working directory>"))
        caption = QDir::currentPath();

    QWidget *widget = m_window->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // The class name is compared exactly, so a subclass such as QKestrinTreeView must be listed
    // under its own name, not under its base class.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QString text;
    // The casts are tried in this order; views, splitters and the frame match none of them and
    // leave text empty.
    if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        text = edit->text();
    else if (auto *textEdit = qobject_cast<QTextEdit *>(widget))
        text = textEdit->toPlainText();
    QCOMPARE(text, caption);
}

void TestMainWindow::windowProperties()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Kestrin DICOM batch editor"));
    QCOMPARE(m_window->minimumSize(), QSize(1024, 768));
    QVERIFY(!m_window->windowIcon().isNull());
    // Qt clamps a resize below the minimum size, so asking for 600 by 400 must still leave at
    // least 1024 by 768.
    m_window->resize(600, 400);
    QVERIFY(m_window->width() >= 1024 && m_window->height() >= 768);

    auto tooltip = [this](const char *name) {
        return m_window->findChild<QWidget *>(name)->toolTip();
    };
    QCOMPARE(tooltip("editSaveDir"), QStringLiteral("Output directory (where files are saved)"));
    QCOMPARE(tooltip("btnSaveDir"), QStringLiteral("Choose output directory "));
    QCOMPARE(m_window->findChild<QLineEdit *>("editSearch")->width(), 200);
    // These paths are in the compiled-in resources; the window and tree decorations would show no
    // icon without them.
    QVERIFY(QFile::exists(":/icon/branch-closed.png"));
    QVERIFY(QFile::exists(":/icon/branch-open.png"));
    QVERIFY(QFile::exists(":/icon/KestrinLogoSmall.png"));
}

void TestMainWindow::paletteInEveryGroup()
{
    const QPalette palette = m_window->palette();
    // Checking all three colour groups catches a colour set for the active group only, which would
    // change when the window loses focus or is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(palette.color(group, QPalette::Window), QColor(43, 43, 43));
        QCOMPARE(palette.color(group, QPalette::Base), QColor(43, 43, 43));
    }
}

void TestMainWindow::radioPairIsExclusive()
{
    auto *same = m_window->findChild<QRadioButton *>("radioSaveToSameDir");
    auto *sub = m_window->findChild<QRadioButton *>("radioSaveToSubDir");
    auto *group = m_window->findChild<QButtonGroup *>("buttonGroup");
    QVERIFY(group);
    QCOMPARE(group->parent(), m_window);
    // The group must be owned by the window and hold exactly these two buttons in this order, with
    // the same-folder choice checked at start.
    QCOMPARE(group->buttons(), (QList<QAbstractButton *>{same, sub}));
    QVERIFY(group->exclusive());
    QVERIFY(same->isChecked());
    QVERIFY(!sub->isChecked());
    // The click lands 6 px from the left edge at half height, inside the button even though
    // radioSaveToSubDir has an empty caption.
    QTest::mouseClick(sub, Qt::LeftButton, {}, QPoint(6, sub->height() / 2));
    QVERIFY(sub->isChecked());
    QVERIFY(!same->isChecked());
    QTest::mouseClick(same, Qt::LeftButton, {}, QPoint(6, same->height() / 2));
    QVERIFY(same->isChecked());
    QVERIFY(!sub->isChecked());
}

void TestMainWindow::headersAndViews()
{
    auto *treeDir = m_window->findChild<QTreeView *>("treeDir");
    QVERIFY(treeDir->header()->isHidden());
    QVERIFY(!treeDir->rootIsDecorated());
    // The folder model's columns after the first (size, type, date) are hidden, so only the names
    // show.
    for (int column = 1; column <= 3; ++column)
        QVERIFY(treeDir->isColumnHidden(column));
    // The folder tree, the file list and the batch list fill the width of their column, under its title.
    const int columnWidth = m_window->findChild<QLabel *>("labelEditMultipleFiles_3")->width();
    for (const char *name : {"treeDir", "listFile", "btnAddFiles", "listAddedFiles"})
        QCOMPARE(m_window->findChild<QWidget *>(name)->width(), columnWidth);

    auto *table = m_window->findChild<QTableView *>("tableModifyTags");
    QVERIFY(table->verticalHeader()->isHidden());
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    QCOMPARE(table->model()->columnCount(), 2);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tag"));
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    // Of the modify table only the Tag column has a fixed width; the last column stretches to the
    // table's edge.
    QCOMPARE(table->columnWidth(0), 100);

    auto *tree = m_window->findChild<QTreeView *>("treeParse");
    QCOMPARE(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    const QStringList labels = {"Tag", "VR", "Length", "Desc", "Original Value", "Value"};
    QCOMPARE(tree->model()->columnCount(), labels.size());
    // Widths are given for the first five columns only; the loop checks the sixth column's title
    // but not its width.
    const int widths[] = {120, 50, 50, 150, 100};
    for (int column = 0; column < labels.size(); ++column) {
        QCOMPARE(tree->model()->headerData(column, Qt::Horizontal).toString(), labels[column]);
        if (column < 5)
            QCOMPARE(tree->columnWidth(column), widths[column]);
    }
    // At start no file is loaded, so the attribute tree and the batch list are both empty.
    QCOMPARE(tree->model()->rowCount(), 0);
    QCOMPARE(m_window->findChild<QListView *>("listAddedFiles")->model()->rowCount(), 0);
    QCOMPARE(m_window->findChild<QListView *>("listFile")->selectionMode(),
             QAbstractItemView::ExtendedSelection);
}

void TestMainWindow::consolasIsSubstituted()
{
    const QFont font = m_window->findChild<QWidget *>("treeParse")->font();
    QCOMPARE(font.family(), QStringLiteral("Consolas"));
    // The widget asks for Consolas; QFontInfo reports the family actually used, which must be the
    // chosen substitute and fixed-pitch.
    QCOMPARE(QFontInfo(font).family(), consolasSubstitute());
    QVERIFY(QFontInfo(font).fixedPitch());
}

QStringList TestMainWindow::listedNames() const
{
    // Rows are read under the list's root index, which is the folder shown, and sorted so the
    // comparison does not depend on the model's order.
    auto *list = m_window->findChild<QListView *>("listFile");
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    names.sort();
    return names;
}

void TestMainWindow::startUpState()
{
    auto *treeDir = m_window->findChild<QTreeView *>("treeDir");
    auto *dirModel = qobject_cast<QFileSystemModel *>(treeDir->model());
    QVERIFY(dirModel);
    // The folder tree's current index starts on the working folder, expanded.
    QCOMPARE(dirModel->filePath(treeDir->currentIndex()), QDir::currentPath());
    // and in view, once the folders above it are read
    QTRY_VERIFY(treeDir->viewport()->rect().contains(treeDir->visualRect(treeDir->currentIndex()).topLeft()));
    QVERIFY(treeDir->isExpanded(treeDir->currentIndex()));
    // QTRY is needed because the file system model fills its rows later; the expected list leaves
    // out the folder "sub", so the list shows files only.
    QTRY_COMPARE(listedNames(), (QStringList{"a.dcm", "b.txt", "noextension"}));
    QCOMPARE(m_window->findChild<QLineEdit *>("editSaveDir")->text(), QDir::currentPath());
    QVERIFY(m_window->currentFile().isEmpty());
    QVERIFY(!m_window->fileFormat());
    QVERIFY(!m_window->dicomImage());
}

// In the smallest window, the buttons beside "Save All" stand side by side, none cut short or overlapping
// another.
void TestMainWindow::saveAllRowFitsSmallestWindow()
{
    // The resize is waited for and pending events are run so the layout has placed the buttons
    // before their geometry is read.
    m_window->resize(m_window->minimumSize());
    QTRY_COMPARE(m_window->size(), m_window->minimumSize());
    QApplication::processEvents();
    QList<QWidget *> row;
    for (const char *name : {"btnRemoveAllTags", "checkDeidentify", "btnDeidentifyOptions", "btnApplyAll"})
        row << m_window->findChild<QWidget *>(name);
    for (int i = 0; i < row.size(); ++i) {
        // A button narrower than its size hint would cut its text; the next check needs each right
        // edge strictly left of the next left edge, so neighbours never share a pixel.
        QVERIFY2(row[i]->width() >= row[i]->sizeHint().width(), qPrintable(row[i]->objectName()));
        if (i > 0)
            QVERIFY2(row[i - 1]->geometry().right() < row[i]->geometry().left(), qPrintable(row[i]->objectName()));
    }
}

void TestMainWindow::shownFolderStaysInView_data()
{
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("shown") << false;
    // F5 gives the tree a fresh model, which reads the folders above the shown one again; the wheel before it
    // is the user having moved in the tree, which F5 puts behind.
    QTest::newRow("after F5") << true;
}

// A folder shown (at start, or from the command line) comes into view in the folder tree once the folders
// above it are read, below many that sort before it; and again when F5 reads them all anew.
void TestMainWindow::shownFolderStaysInView()
{
    QFETCH(bool, refreshed);
    QDir dir(m_dir->path());
    // Sixty folders aa00 to aa59 (the number zero-padded to two digits, 5 giving "aa05") sort
    // before "zz", pushing the shown folder below the first screen so being in view needs a
    // scroll.
    for (int index = 0; index < 60; ++index)
        QVERIFY(dir.mkpath(QString("aa%1").arg(index, 2, 10, QChar('0'))));
    QVERIFY(dir.mkpath("zz/deep/er"));
    // The canonical path resolves links in the temporary folder's path, so it matches the paths
    // the file system model reports for its indexes.
    const QString top = QDir(m_dir->path()).canonicalPath();
    const QString shown = top + "/zz/deep/er";
    auto *treeDir = m_window->findChild<QTreeView *>("treeDir");
    // The window lists its working folder from the start: a listing begun before the folders above were made
    // can arrive after them and drop their rows, the current one with them. The check waits for a listing
    // that holds them all.
    const int folders = QDir(top).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    const auto listed = [treeDir, top]() {
        return treeDir->model()->rowCount(qobject_cast<QFileSystemModel *>(treeDir->model())->index(top));
    };
    QTRY_COMPARE(listed(), folders);
    m_window->showFolder(shown);
    // In view means the current row has a valid rectangle whose top-left lies inside the viewport.
    const auto inView = [treeDir]() {
        const QRect row = treeDir->visualRect(treeDir->currentIndex());
        return row.isValid() && treeDir->viewport()->rect().contains(row.topLeft());
    };
    const auto currentPath = [treeDir]() {
        return qobject_cast<QFileSystemModel *>(treeDir->model())->filePath(treeDir->currentIndex());
    };
    QCOMPARE(currentPath(), shown);
    QTRY_VERIFY(inView());
    if (refreshed) {
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // One notch down (angle delta -120) sent to the viewport; the window must be exposed first
        // so the tree has a real viewport to scroll.
        QWheelEvent wheel(QPointF(5, 5), QPointF(treeDir->viewport()->mapToGlobal(QPoint(5, 5))), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(treeDir->viewport(), &wheel);
        // The model pointer is kept to prove that F5 replaced the model rather than refreshing it
        // in place.
        const QAbstractItemModel *before = treeDir->model();
        QTest::keyClick(m_window, Qt::Key_F5);
        QVERIFY(treeDir->model() != before);
        QCOMPARE(currentPath(), shown);
    }
    // The check counts once the folders above have come: before, the row is in view anyway.
    QTRY_COMPARE(listed(), folders);
    QTRY_VERIFY(inView());
}

void TestMainWindow::folderClickShowsOnlyFiles()
{
    auto *treeDir = m_window->findChild<QTreeView *>("treeDir");
    auto *dirModel = qobject_cast<QFileSystemModel *>(treeDir->model());
    const QString sub = QDir(m_dir->path()).canonicalPath() + "/sub";
    const QModelIndex index = dirModel->index(sub);
    QVERIFY(index.isValid());
    // The folder tree lists folders only.
    for (int row = 0; row < dirModel->rowCount(index.parent()); ++row)
        QVERIFY(dirModel->fileInfo(dirModel->index(row, 0, index.parent())).isDir());

    auto *editSaveDir = m_window->findChild<QLineEdit *>("editSaveDir");
    // An unrelated save folder is put in first so that the click's overwrite to the clicked folder
    // can be seen.
    editSaveDir->setText("/chosen/elsewhere");
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(windowactions::clickFolder(m_window, sub));
    QCOMPARE(editSaveDir->text(), sub);
    // The list shows c.dcm and d.IMA but neither the dot-file nor the folder "inner".
    QTRY_COMPARE(listedNames(), (QStringList{"c.dcm", "d.IMA"}));
}

namespace {

// The log's last count lines lie wholly in its view.
bool showsLastLines(QTextEdit *log, int count)
{
    // Pending events are run first so scrolls and layouts from the last append or resize are
    // applied before measuring.
    QCoreApplication::processEvents();
    const int top = log->verticalScrollBar()->value();
    QTextBlock block = log->document()->lastBlock();
    // Walks back from the last block; if the log has fewer blocks than count, previous() yields an
    // invalid block and the result is false. Each block's rectangle is moved by the scroll value
    // into viewport coordinates and must fit between 0 and the viewport's height.
    for (int line = 0; line < count; ++line, block = block.previous()) {
        const QRectF rect = log->document()->documentLayout()->blockBoundingRect(block).translated(0, -top);
        if (!block.isValid() || rect.top() < 0 || rect.bottom() > log->viewport()->height())
            return false;
    }
    return true;
}

// Where the output choice's rows sit in the splitter's lower part.
QList<int> outputRows(MainWindow *window)
{
    QList<int> rows;
    for (const char *name : {"label_6", "radioSaveToSameDir", "radioSaveToSubDir", "editSaveDir"}) {
        auto *widget = window->findChild<QWidget *>(name);
        // Each row's height is measured from the frame "line", so the rows keep the same offsets
        // only if they stay put while the log part grows.
        rows << widget->mapTo(window, QPoint()).y() -
                    window->findChild<QFrame *>("line")->mapTo(window, QPoint()).y();
    }
    return rows;
}

// The gap between the log's bottom and the bottom of the splitter's lower part.
int bandBelowLog(MainWindow *window)
{
    auto *splitter = window->findChild<QSplitter *>("logSplitter");
    auto *log = window->findChild<QTextEdit *>("textLog");
    QWidget *lower = splitter->widget(1);
    // For example a lower part 300 px high with the log at y 100 and 198 px tall leaves a band of
    // 2 px.
    return lower->height() - (log->mapTo(lower, QPoint()).y() + log->height());
}

} // namespace

// At the start the log shows six lines and its newest one; taller, it takes all the height while the output
// choice stays at the top; it follows the newest line through resizes until the user scrolls up.
void TestMainWindow::logFollowsAndGrows()
{
    auto *log = m_window->findChild<QTextEdit *>("textLog");
    auto *splitter = m_window->findChild<QSplitter *>("logSplitter");
    for (int line = 1; line <= 40; ++line)
        log->append(QStringLiteral("<b>Saved to: </b>line %1").arg(line));
    QVERIFY(showsLastLines(log, 6));
    const QList<int> startRows = outputRows(m_window);
    const QList<int> startSizes = splitter->sizes();

    // Two hundred pixels move from the upper part to the lower one; the total stays the same, so
    // the splitter can take the sizes as given.
    splitter->setSizes({startSizes[0] - 200, startSizes[1] + 200});
    QTRY_COMPARE(splitter->sizes()[1], startSizes[1] + 200);
    QCOMPARE(outputRows(m_window), startRows);
    // The added height goes to the log, leaving at most 2 px below it, and it now shows twice as
    // many of the newest lines.
    QVERIFY(bandBelowLog(m_window) <= 2);
    QVERIFY(showsLastLines(log, 12));

    // Smaller again: still the newest lines, also of a line that comes now.
    splitter->setSizes(startSizes);
    QTRY_COMPARE(splitter->sizes(), startSizes);
    QVERIFY(showsLastLines(log, 6));
    log->append(QStringLiteral("line 41"));
    QVERIFY(showsLastLines(log, 6));

    // Scrolled up, the log stays where the user looks; scrolled to the end, it follows again.
    QScrollBar *scroll = log->verticalScrollBar();
    // One page up stands for the user reading older lines; the value then is the position the log
    // must not move down from.
    scroll->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int lookedAt = scroll->value();
    log->append(QStringLiteral("line 42"));
    splitter->setSizes({startSizes[0] - 100, startSizes[1] + 100});
    QCoreApplication::processEvents();
    // After a new line and a resize the newest line is still out of view, and the scroll position
    // has not moved past where the user looked.
    QVERIFY(!showsLastLines(log, 1));
    QVERIFY(scroll->value() <= lookedAt);
    // Scrolling to the end makes the log follow again, through the next line and resize.
    scroll->triggerAction(QAbstractSlider::SliderToMaximum);
    log->append(QStringLiteral("line 43"));
    splitter->setSizes(startSizes);
    QVERIFY(showsLastLines(log, 6));
}

void TestMainWindow::restoredLogLeavesNoBand()
{
    auto *splitter = m_window->findChild<QSplitter *>("logSplitter");
    const QList<int> startSizes = splitter->sizes();
    const QList<int> taller{startSizes[0] - 200, startSizes[1] + 200};
    splitter->setSizes(taller);
    QTRY_COMPARE(splitter->sizes(), taller);
    // The taller split is made before closing, so the reopened window must restore those exact
    // sizes, and the log must still fill its part.
    QVERIFY(m_window->close());
    QVERIFY(openWindow());
    splitter = m_window->findChild<QSplitter *>("logSplitter");
    QTRY_COMPARE(splitter->sizes(), taller);
    QVERIFY(bandBelowLog(m_window) <= 2);
}

// QTEST_MAIN supplies main with an application object; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
