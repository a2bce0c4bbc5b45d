// Qt
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcmetinf.h"

// Kestrin
#include "window/mainwindow.h"
#include "window/qkestrintreeview.h"
#include "window/qkestringraphicsview.h"
#include "tests/attributerows.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

#include <memory>

// Opening a file from the file list: the path, the resets before the load, and the question box on every
// kind of bad input.
class TestLoading : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badInput_data();
    void badInput();
    void folderAsksAndShowsNothing();
    void unreadableFileAsks();
    void unknownVrOpensWithoutQuestion();
    void clickComposesPathAndResets();
    void nonAsciiNamesOpen();

private:
    void openWindowIn(const QString &folder);
    void clickFile(const QString &name);
    QStandardItemModel *model() const { return attributerows::model(m_window); }
};

namespace {

// What the question box showed, read by the answer just before it presses a button.
struct QuestionSeen
{
    bool shown = false;
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

std::shared_ptr<QuestionSeen> answerQuestion(QMessageBox::StandardButton answer, int timeoutMs = 10000)
{
    auto seen = std::make_shared<QuestionSeen>();
    testutil::answerNextModal(
        [seen, answer](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            seen->shown = true;
            seen->text = box->text();
            seen->informativeText = box->informativeText();
            seen->buttons = box->standardButtons();
            seen->defaultButton = box->standardButton(box->defaultButton());
            box->button(answer)->click();
        },
        timeoutMs);
    return seen;
}

// The condition the library itself reports for the file.
QString libraryCondition(const QString &path)
{
    DcmFileFormat fileFormat;
    return QString::fromUtf8(fileFormat.loadFile(OFFilename(path.toUtf8().constData(), OFFalse)).text());
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void TestLoading::init()
{
    QVERIFY(makeFolder({}, "."));
    openWindowIn(m_dir->path());
}

void TestLoading::cleanup()
{
    tearDown();
}

// The file list starts in the working folder, so the window is made there.
void TestLoading::openWindowIn(const QString &folder)
{
    QVERIFY(QDir::setCurrent(folder));
    QVERIFY(openWindow());
}

void TestLoading::clickFile(const QString &name)
{
    QVERIFY(windowactions::openByClick(m_window, QDir::currentPath() + '/' + name));
}

void TestLoading::badInput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<QString>("problem"); // empty: the library's condition text

    const QList<QPair<const char *, QString>> kinds{{"missing", ""},
                                                    {"empty", "not a DICOM file"},
                                                    {"not DICOM", "not a DICOM file"},
                                                    {"truncated", "the file ends "},
                                                    {"bad VR", "the file ends inside (0010,0010)"}};
    for (const auto &kind : kinds) {
        QTest::newRow(qPrintable(QString("%1, Yes").arg(kind.first))) << QString(kind.first) << true
                                                                       << kind.second;
        QTest::newRow(qPrintable(QString("%1, No").arg(kind.first))) << QString(kind.first) << false
                                                                      << kind.second;
    }
}

// Every bad read asks with the library's own condition text; No ends the load with an empty tree, Yes shows
// what was read. The clicked file is the current file either way.
void TestLoading::badInput()
{
    QFETCH(QString, kind);
    QFETCH(bool, goOn);
    QFETCH(QString, problem);

    const QString name = "input.dcm";
    const QString path = QDir(QDir::currentPath()).filePath(name);
    if (kind == "empty") {
        writeBytes(path, QByteArray());
    } else if (kind == "not DICOM") {
        writeBytes(path, QByteArray("Just a text file, nothing of DICOM in here.\n").repeated(20));
    } else {
        QCOMPARE(attributerows::writeRichFile(path), QStringLiteral("Normal"));
        QByteArray bytes = fixtures::readAll(path);
        if (kind == "truncated") {
            bytes.truncate(bytes.indexOf(QByteArray("ID42")) + 2);
        } else if (kind == "bad VR") {
            // The VR of Patient's Name becomes ZZ, which the library reads with a 4-byte length field.
            const int at = bytes.indexOf(QByteArray("\x10\x00\x10\x00PN", 6));
            QVERIFY(at > 0);
            bytes.replace(at + 4, 2, "ZZ");
        }
        writeBytes(path, bytes);
    }
    // Existing first so that the list shows it; the missing file goes just before the click.
    if (kind == "missing")
        writeBytes(path, QByteArray("x"));

    // Something to lose: an earlier file's rows.
    const QString earlier = m_dir->filePath("earlier.dcm");
    QCOMPARE(fixtures::writeBasicFile(earlier), QStringLiteral("Normal"));
    m_window->parseFile(earlier);
    QVERIFY(model()->rowCount() > 0);

    auto *list = m_window->findChild<QListView *>("listFile");
    QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) >= 2);
    if (kind == "missing")
        QVERIFY(QFile::remove(path));
    const QString condition = libraryCondition(path);
    QVERIFY2(condition != QLatin1String("Normal"), qPrintable(kind));

    auto seen = answerQuestion(goOn ? QMessageBox::Yes : QMessageBox::No);
    clickFile(name);
    QVERIFY(seen->shown);
    // The file and what went wrong, in the log's words too.
    const QString prefix = "<b>DICOM Error: </b>" + path.toHtmlEscaped() + ": ";
    QVERIFY2(seen->text.startsWith(prefix + (problem.isEmpty() ? condition : problem).toHtmlEscaped()),
             qPrintable(seen->text));
    const QString reason = QTextDocumentFragment::fromHtml(seen->text.mid(prefix.size())).toPlainText();
    QCOMPARE(windowactions::logLines(m_window).last(),
             (goOn ? "Opened in part: " : "Not opened: ") + path + ": " + reason);
    QCOMPARE(seen->informativeText,
             QStringLiteral("Would you like to force to open it? \r\n(This may cause unexpected problems)"));
    QCOMPARE(seen->buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen->defaultButton, QMessageBox::Yes);
    QVERIFY(!QApplication::activeModalWidget());

    QCOMPARE(m_window->currentFile(), path);
    QVERIFY(m_window->fileFormat());
    DcmFileFormat *fileFormat = m_window->fileFormat();
    const int elementsRead = int(fileFormat->getMetaInfo()->card() + fileFormat->getDataset()->card());
    if (!goOn) {
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(!m_window->dicomImage());
    } else {
        QCOMPARE(model()->rowCount(), elementsRead);
    }
    if (goOn && (kind == "truncated" || kind == "bad VR")) {
        // The elements before the damage are shown.
        QVERIFY(!attributerows::rowAt(model(), "(0008,0008)").isEmpty());
        QCOMPARE(attributerows::rowAt(model(), "(0002,0010)").value(5)->text(),
                 QStringLiteral("1.2.840.10008.1.2.1"));
    }
}

void TestLoading::folderAsksAndShowsNothing()
{
    const QString folder = m_dir->filePath("folder.dcm");
    QVERIFY(QDir().mkdir(folder));
    const QString condition = libraryCondition(folder);
    QVERIFY(condition != QLatin1String("Normal"));
    auto seen = answerQuestion(QMessageBox::Yes);
    m_window->parseFile(folder);
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, "<b>DICOM Error: </b>" + folder + ": not a DICOM file");
    QCOMPARE(model()->rowCount(), 0);
}

void TestLoading::unreadableFileAsks()
{
    const QString path = m_dir->filePath("locked.dcm");
    QCOMPARE(fixtures::writeBasicFile(path), QStringLiteral("Normal"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("This user reads files without read permission (root).");
    auto seen = answerQuestion(QMessageBox::No);
    m_window->parseFile(path);
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, "<b>DICOM Error: </b>" + path + ": " + libraryCondition(path));
    QCOMPARE(model()->rowCount(), 0);
}

// A VR the library does not know but can step over is no read error: the element is shown with VR "??".
void TestLoading::unknownVrOpensWithoutQuestion()
{
    const QString path = m_dir->filePath("zerovr.dcm");
    QCOMPARE(fixtures::writeBasicFile(path), QStringLiteral("Normal"));
    QByteArray bytes = fixtures::readAll(path);
    const int at = bytes.indexOf(QByteArray("\x10\x00\x10\x00PN", 6));
    QVERIFY(at > 0);
    bytes.replace(at + 4, 2, QByteArray(2, '\0'));
    writeBytes(path, bytes);
    QCOMPARE(libraryCondition(path), QStringLiteral("Normal"));

    auto seen = answerQuestion(QMessageBox::No, 500);
    m_window->parseFile(path);
    QTest::qWait(600); // lets the answer's polling run out: no box may have been there
    QVERIFY(!seen->shown);
    const QList<QStandardItem *> row = attributerows::rowAt(model(), "(0010,0010)");
    QCOMPARE(row.value(1)->text(), QStringLiteral("??"));
    QCOMPARE(row.value(2)->text(), QStringLiteral("8"));
    // Its text is its first byte only, so the cell is read-only.
    QVERIFY(!row.value(5)->isEditable());
}

void TestLoading::clickComposesPathAndResets()
{
    const QString path = QDir(QDir::currentPath()).filePath("plain.dcm");
    QCOMPARE(fixtures::writeBasicFile(path), QStringLiteral("Normal"));
    m_window->parseFile(path);
    auto *tree = attributerows::tree(m_window);
    auto *search = m_window->findChild<QLineEdit *>("editSearch");
    auto *count = m_window->findChild<QLabel *>("labelSearchCount");
    QTest::keyClicks(search, "Doe");
    QCOMPARE(count->text(), QStringLiteral("1 found."));
    QCOMPARE(tree->foundItems().size(), 1);
    auto *view = m_window->findChild<QKestrinGraphicsView *>("graphicsView");
    view->onWindowChanged(40, 400);
    QCOMPARE(view->windowWidth(), 400);

    clickFile("plain.dcm");
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_window->currentFile(), path);
    QVERIFY(search->text().isEmpty());
    QVERIFY(count->text().isEmpty());
    QVERIFY(tree->foundItems().isEmpty());
    QCOMPARE(view->windowCenter(), 0);
    QCOMPARE(view->windowWidth(), 0);
    QCOMPARE(attributerows::rowAt(model(), "(0010,0010)").value(5)->text(), QStringLiteral("Doe^John"));
    // The previous rows and their highlight are gone with the reload.
    QCOMPARE(attributerows::rowAt(model(), "(0010,0010)").value(5)->data(Qt::BackgroundRole), QVariant());
}

void TestLoading::nonAsciiNamesOpen()
{
    const QString folder = m_dir->filePath(QString::fromUtf8("Ordner-äöü-名前"));
    QVERIFY(QDir().mkdir(folder));
    const QString name = QString::fromUtf8("Bild-ñø-画像.dcm");
    QCOMPARE(attributerows::writeRichFile(QDir(folder).filePath(name)), QStringLiteral("Normal"));
    openWindowIn(folder);

    clickFile(name);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_window->currentFile(), QDir::currentPath() + '/' + name);
    QCOMPARE(attributerows::rowAt(model(), "(0008,1115)/0/(0008,1140)/0/(0008,1155)").value(5)->text(),
             QStringLiteral("1.2.3"));
}

QTEST_MAIN(TestLoading)
#include "tst_loading.moc"
