// Qt
#include <QFileSystemModel>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

// Kestrin
#include "engine/workspace/about.h"
#include "engine/workspace/launchplan.h"
#include "engine/workspace/places.h"
#include "tests/windowactions.h"
#include "window/mainwindow.h"
#include "tests/dicomfixtures.h"
#include "tests/windowtestcase.h"

// The window in its surroundings: the places it remembers between two sessions, the paths of its command
// line, files dropped on it.
class TestPlacesWindow : public WindowTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartShowsWorkingFolder();
    void placesRememberedAcrossSessions();
    void goneFolderFallsBackToWorkingFolder();
    void commandLineArguments_data();
    void commandLineArguments();
    void rememberedFolderAndCommandLine_data();
    void rememberedFolderAndCommandLine();
    void helpAndVersion_data();
    void helpAndVersion();
    void dropOnBatchList();
    void dropOnAttributeTree_data();
    void dropOnAttributeTree();
    void freshFolderShowsInOpenFolder();
    void f5ReadsFoldersAgain();
    void folderTreeKeysListFolder();

private:
    QString writeImage(const QString &relative);
    QStringList batchList() const;
    bool drop(QWidget *viewport, const QStringList &paths);
    QString shownFolder() const;
    QStringList folderNames(const QString &path) const;
    void clickFolder(const QString &path);
    void clickFolderRow(const QString &path);
    template <typename T> T *child(const char *name) const { return m_window->findChild<T *>(name); }
};

void TestPlacesWindow::initTestCase()
{
    setApplicationIdentity();
}

void TestPlacesWindow::init()
{
    QVERIFY(makeFolder({"work", "series/one", "out"}, "work"));
    // Each case has settings of its own, so each starts as a first start.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->filePath("settings"));
    QVERIFY(openWindow());
}

void TestPlacesWindow::cleanup()
{
    tearDown();
}

QString TestPlacesWindow::shownFolder() const
{
    return qobject_cast<QFileSystemModel *>(child<QListView>("listFile")->model())->rootPath();
}

void TestPlacesWindow::clickFolder(const QString &path)
{
    // The model reads folders in the background, so rows arrive and move until the folder is read, between
    // a press and its release too: as a user would, the click is made again until the folder is listed.
    for (int attempt = 0; attempt < 100 && shownFolder() != path; ++attempt) {
        clickFolderRow(path);
        QTest::qWait(50);
    }
    QCOMPARE(shownFolder(), path);
}

void TestPlacesWindow::clickFolderRow(const QString &path)
{
    auto *tree = child<QTreeView>("treeDir");
    auto *model = qobject_cast<QFileSystemModel *>(tree->model());
    const QModelIndex index = model->index(path);
    tree->scrollTo(index);
    // A deep row may start beyond the narrow pane: scrolled sideways to its name first, which starts at the
    // row's left.
    QScrollBar *sideways = tree->horizontalScrollBar();
    sideways->setValue(sideways->value() + tree->visualRect(index).left());
    const QRect row = tree->visualRect(index);
    const QPoint point(row.left() + 8, row.center().y());
    if (row.isValid() && tree->viewport()->rect().contains(point) && tree->indexAt(point) == index)
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
}

void TestPlacesWindow::firstStartShowsWorkingFolder()
{
    QCOMPARE(shownFolder(), QDir::currentPath());
    QCOMPARE(child<QLineEdit>("editSaveDir")->text(), QDir::currentPath());
    QVERIFY(!child<QRadioButton>("radioSaveToSubDir")->isChecked());
    QVERIFY(child<QRadioButton>("radioSaveToSameDir")->isChecked());
    QCOMPARE(child<QTreeView>("treeParse")->header()->sectionSize(0), 120);
}

void TestPlacesWindow::placesRememberedAcrossSessions()
{
    const QString series = QDir::cleanPath(m_dir->filePath("series"));
    const QString out = QDir::cleanPath(m_dir->filePath("out"));
    clickFolder(series);
    QCOMPARE(shownFolder(), series);
    QTest::mouseClick(child<QRadioButton>("radioSaveToSubDir"), Qt::LeftButton);
    auto *saveDir = child<QLineEdit>("editSaveDir");
    saveDir->selectAll();
    QTest::keyClicks(saveDir, out);
    const QSize size = m_window->size() + QSize(31, 17);
    m_window->resize(size);
    child<QTreeView>("treeParse")->header()->resizeSection(0, 177);
    child<QTableView>("tableModifyTags")->horizontalHeader()->resizeSection(0, 133);
    auto *splitter = child<QSplitter>("splitter_3");
    const QList<int> sizes{250, 450, 350};
    splitter->setSizes(sizes);
    const QList<int> setSizes = splitter->sizes();
    QTRY_COMPARE(m_window->size(), size);
    QVERIFY(m_window->close());

    QVERIFY(openWindow());
    QCOMPARE(shownFolder(), series);
    QCOMPARE(child<QTreeView>("treeDir")->currentIndex().data(QFileSystemModel::FilePathRole).toString(), series);
    QVERIFY(child<QRadioButton>("radioSaveToSubDir")->isChecked());
    QCOMPARE(child<QLineEdit>("editSaveDir")->text(), out);
    QCOMPARE(m_window->size(), size);
    QCOMPARE(child<QTreeView>("treeParse")->header()->sectionSize(0), 177);
    QCOMPARE(child<QTableView>("tableModifyTags")->horizontalHeader()->sectionSize(0), 133);
    QCOMPARE(child<QSplitter>("splitter_3")->sizes(), setSizes);
}

void TestPlacesWindow::goneFolderFallsBackToWorkingFolder()
{
    clickFolder(m_dir->filePath("series/one"));
    QVERIFY(m_window->close());
    QVERIFY(QDir(m_dir->filePath("series/one")).removeRecursively());

    QVERIFY(openWindow());
    QCOMPARE(shownFolder(), QDir::currentPath());
}

QString TestPlacesWindow::writeImage(const QString &relative)
{
    const QString path = QDir::cleanPath(m_dir->filePath(relative));
    QDir().mkpath(QFileInfo(path).path());
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 8, 8);
    const QString status = fixtures::writeFile(path, *dataset);
    if (status != "Normal")
        qWarning() << "fixture not written:" << status;
    return path;
}

QStringList TestPlacesWindow::batchList() const
{
    const QAbstractItemModel *model = child<QListView>("listAddedFiles")->model();
    QStringList paths;
    for (int row = 0; row < model->rowCount(); ++row)
        paths << model->index(row, 0).data().toString();
    return paths;
}

// A drag that enters the viewport and drops there, as the window system delivers it; true when the view
// accepted the drag.
bool TestPlacesWindow::drop(QWidget *viewport, const QStringList &paths)
{
    return windowactions::dropFiles(viewport, paths);
}

void TestPlacesWindow::commandLineArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("kestrin FILE") << QStringList{"../series/a.dcm"} << "series"
                                  << "series/a.dcm" << QStringList();
    QTest::newRow("kestrin FOLDER") << QStringList{"../series/one"} << "series/one"
                                    << "" << QStringList();
    QTest::newRow("kestrin FILE FILE") << QStringList{"../series/a.dcm", "../series/one/b.dcm"} << "series"
                                       << "" << QStringList{"series/a.dcm", "series/one/b.dcm"};
}

void TestPlacesWindow::commandLineArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(QString, opened);
    QFETCH(QStringList, listed);
    writeImage("series/a.dcm");
    writeImage("series/one/b.dcm");
    m_window->followLaunchPlan(planLaunch(arguments, QDir::currentPath()));

    QCOMPARE(shownFolder(), QDir::cleanPath(m_dir->filePath(folder)));
    QCOMPARE(child<QLineEdit>("editSaveDir")->text(), shownFolder());
    if (opened.isEmpty()) {
        QVERIFY(m_window->currentFile().isEmpty());
    } else {
        QCOMPARE(m_window->currentFile(), QDir::cleanPath(m_dir->filePath(opened)));
        QVERIFY(child<QTreeView>("treeParse")->model()->rowCount() > 0);
    }
    QStringList expected;
    for (const QString &path : listed)
        expected << QDir::cleanPath(m_dir->filePath(path));
    QCOMPARE(batchList(), expected);
}

void TestPlacesWindow::rememberedFolderAndCommandLine_data()
{
    QTest::addColumn<QString>("remembered"); // below the case's folder; empty: nothing remembered
    QTest::addColumn<QString>("target");     // the command line's argument
    for (const char *target : {"study/series3/rgb.dcm", "study/series3"}) {
        for (const char *remembered :
             {"", "study/series1", "study/series5", "study", "study/series3/deeper", "study/gone"})
            QTest::newRow(qPrintable(QString("%1, remembered %2").arg(target, *remembered ? remembered : "none")))
                << QString(remembered) << QString(target);
    }
}

// No remembered folder and no command line makes the window fall over: the folder tree opens the folders
// of both while its watcher follows them (a sibling folder sorting before the target's crashed it).
void TestPlacesWindow::rememberedFolderAndCommandLine()
{
    QFETCH(QString, remembered);
    QFETCH(QString, target);
    for (const char *folder : {"study/series1", "study/series3/deeper", "study/series5", "study/gone"})
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
    writeImage("study/series1/a.dcm");
    writeImage("study/series3/rgb.dcm");
    delete m_window;
    m_window = nullptr;
    {
        QSettings settings;
        RememberedPlaces places;
        places.lastFolder = remembered.isEmpty() ? QString() : m_dir->filePath(remembered);
        writePlaces(settings, places);
    }
    QVERIFY(QDir(m_dir->filePath("study/gone")).removeRecursively());

    QVERIFY(openWindow());
    m_window->followLaunchPlan(planLaunch({m_dir->filePath(target)}, QDir::currentPath()));
    QTest::qWait(200); // the tree's queued work after the folders opened

    const QString folder = QDir::cleanPath(m_dir->filePath(target.endsWith(".dcm") ? "study/series3" : target));
    QCOMPARE(shownFolder(), folder);
    QCOMPARE(m_window->currentFile(),
             target.endsWith(".dcm") ? QDir::cleanPath(m_dir->filePath(target)) : QString());
}

void TestPlacesWindow::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--version") << "--version"
                               << "Kestrin " + kestrinVersion();
    QTest::newRow("--version names Qt") << "--version"
                                        << "Qt " + QString(qVersion());
    QTest::newRow("--version names DCMTK") << "--version"
                                           << "DCMTK 3.";
    QTest::newRow("--help") << "--help"
                            << "[FILE... | FOLDER]";
    QTest::newRow("-h") << "-h"
                        << "--version";
}

void TestPlacesWindow::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // As on a terminal without any display: the texts need none.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(KESTRIN_PROGRAM, {option});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(output.contains(expected), qPrintable(output));
}

void TestPlacesWindow::dropOnBatchList()
{
    const QString single = writeImage("series/a.dcm");
    const QString first = writeImage("out/1.dcm");
    const QString second = writeImage("out/2.dcm");
    writeImage("out/deeper/3.dcm");
    auto *viewport = child<QListView>("listAddedFiles")->viewport();
    QVERIFY(drop(viewport, {single, m_dir->filePath("out")}));
    QCOMPARE(batchList(), QStringList({single, first, second}));
    // A folder with no file directly inside is refused.
    QVERIFY(!drop(viewport, {m_dir->filePath("series/one")}));
    QCOMPARE(batchList().size(), 3);
}

void TestPlacesWindow::dropOnAttributeTree_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<bool>("opens");
    QTest::newRow("one file") << QStringList{"series/a.dcm"} << true;
    QTest::newRow("two files") << QStringList{"series/a.dcm", "series/one/b.dcm"} << false;
    QTest::newRow("a folder") << QStringList{"series"} << false;
}

void TestPlacesWindow::dropOnAttributeTree()
{
    QFETCH(QStringList, dropped);
    QFETCH(bool, opens);
    writeImage("series/a.dcm");
    writeImage("series/one/b.dcm");
    QStringList paths;
    for (const QString &path : dropped)
        paths << QDir::cleanPath(m_dir->filePath(path));
    QCOMPARE(drop(child<QTreeView>("treeParse")->viewport(), paths), opens);
    QCOMPARE(m_window->currentFile(), opens ? paths.first() : QString());
    QCOMPARE(child<QTreeView>("treeParse")->model()->rowCount() > 0, opens);
}

QStringList TestPlacesWindow::folderNames(const QString &path) const
{
    auto *model = qobject_cast<QFileSystemModel *>(child<QTreeView>("treeDir")->model());
    const QModelIndex folder = model->index(path);
    // As the tree does when the folder is opened; the rows arrive from the model's reader.
    if (model->canFetchMore(folder))
        model->fetchMore(folder);
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row)
        names << model->index(row, 0, folder).data().toString();
    return names;
}

void TestPlacesWindow::freshFolderShowsInOpenFolder()
{
    // The working folder is open in the tree at the start.
    QVERIFY(folderNames(QDir::currentPath()).isEmpty());
    QVERIFY(QDir::current().mkdir("fresh"));
    QTRY_COMPARE(folderNames(QDir::currentPath()), QStringList({"fresh"}));
}

void TestPlacesWindow::f5ReadsFoldersAgain()
{
    // Folders read once and closed again are not watched: a new subfolder shows after F5 at the latest.
    auto *tree = child<QTreeView>("treeDir");
    auto *model = qobject_cast<QFileSystemModel *>(tree->model());
    const QString series = QDir::cleanPath(m_dir->filePath("series"));
    const QString one = series + "/one";
    tree->expand(model->index(series));
    QCoreApplication::processEvents(); // the opened folder is read again once open
    tree->expand(model->index(one));
    QCoreApplication::processEvents();
    QCOMPARE(folderNames(one), QStringList());
    tree->collapse(model->index(one));
    tree->collapse(model->index(series));
    QVERIFY(QDir(one).mkdir("late"));

    QTest::keyClick(m_window, Qt::Key_F5);
    QTRY_COMPARE(folderNames(one), QStringList({"late"}));
}

void TestPlacesWindow::folderTreeKeysListFolder()
{
    const QString first = QDir::cleanPath(m_dir->filePath("keys/first"));
    const QString second = QDir::cleanPath(m_dir->filePath("keys/second"));
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    clickFolder(first);
    auto *tree = child<QTreeView>("treeDir");
    auto *model = qobject_cast<QFileSystemModel *>(tree->model());
    // The model reads folders in the background: a listing of the parent read before the folders were made
    // can drop their rows once more, and with them the current folder (seen on a busy machine). As a user
    // would, the first folder is clicked again and the tree scrolled to the second (which opens their
    // parent) until the first is current and the second shows.
    const auto ready = [&]() {
        if (model->filePath(tree->currentIndex()) != first)
            clickFolderRow(first);
        tree->scrollTo(model->index(second));
        return model->filePath(tree->currentIndex()) == first && tree->visualRect(model->index(second)).isValid();
    };
    const auto state = [&]() {
        const QModelIndex keys = model->index(QFileInfo(second).path());
        return QStringLiteral("parent open %1, %2 rows; second found %3; current %4; listed %5")
            .arg(tree->isExpanded(keys))
            .arg(model->rowCount(keys))
            .arg(model->index(second).isValid())
            .arg(model->filePath(tree->currentIndex()), shownFolder());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ready(), qPrintable(state()), 20000);
    QCOMPARE(shownFolder(), first);
    tree->setFocus();

    // An arrow key lists the folder it reaches once the keys pause, as a click would.
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(model->filePath(tree->currentIndex()), second);
    QTRY_COMPARE(shownFolder(), second);
    QTRY_COMPARE(child<QLineEdit>("editSaveDir")->text(), second);
    // Enter lists it at once.
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(shownFolder(), first);
}

QTEST_MAIN(TestPlacesWindow)
#include "tst_placeswindow.moc"
