// Damaged files through the window: every kept damaged input (tests/fuzz/regressions) and a file nested far
// beyond the depth limit is opened with a click, the read-error question answered "Yes" or "No", then
// "Save" and "Save All" run over it. The window and its log live on, every "Saved to" names a readable
// copy, and "Save All" accounts for the file.

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QtTest>

// Kestrin
#include "window/mainwindow.h"
#include "engine/attributes/safeload.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

class TestDamagedFiles : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openSaveAndSaveAll_data();
    void openSaveAndSaveAll();

private:
    QString placeInput(const QString &input);
    QStringList newLogLines(int before) const;
    void verifySavedCopies(const QStringList &lines) const;
};

void TestDamagedFiles::init()
{
    QVERIFY(makeFolder({"src", "out"}, "src"));
    QVERIFY(openWindow());
    m_window->findChild<QRadioButton *>("radioSaveToSubDir")->setChecked(true);
    m_window->findChild<QLineEdit *>("editSaveDir")->setText(m_dir->filePath("out"));
}

void TestDamagedFiles::cleanup()
{
    tearDown();
}

void TestDamagedFiles::openSaveAndSaveAll_data()
{
    QTest::addColumn<QString>("input"); // a kept file, or "nested:LEVELS" for a generated one
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("openLine"); // what the log must say after the open, or empty
    QTest::addColumn<bool>("shown");       // whether the file's image is shown

    // What the log says of the inputs that are refused or shown without an image.
    const QString tooDeep = QString("its sequences are nested deeper than %1 levels").arg(MaxNestingDepth);
    const QString falseShape = "its %1 codestream is 64 x 64 pixels, Columns and Rows say 65535 x 65535";
    const QString outsideFrame = "starts at byte %1, outside its place in the frame of 5520 bytes";
    const QHash<QString, QString> openLines = {
        {"nested-8000-levels.dcm", "Not opened: %1: " + tooDeep},
        {"deflated-deep-nesting-slow.dcm", "Not opened: %1: " + tooDeep},
        {"nested:200000", "Not opened: %1: " + tooDeep},
        {"deflated-value-claims-gigabytes.dcm",
         "Not opened: %1: the value of (7fe1,1010) claims 2952790016 bytes, more than the file holds"},
        {"image-claims-65535-square.dcm",
         "No image shown: %1: the image claims 8589672450 bytes a frame, more than the file holds"},
        {"jpeg-claims-65535-square.dcm", "No image shown: %1: " + falseShape.arg("JPEG")},
        {"jpegls-claims-65535-square.dcm", "No image shown: %1: " + falseShape.arg("JPEG")},
        {"jpeg2000-claims-65535-square.dcm", "No image shown: %1: " + falseShape.arg("JPEG 2000")},
        {"jpeg2000-tile-claims-65535-square.dcm", "No image shown: %1: its JPEG 2000 frame of 65535 x 65535 "
                                                  "pixels has 1048576 code-blocks a tile, more "
                                                  "than the 131072 that can be shown"},
        {"jpeg-fragment-claims-2gb.dcm", "No image shown: %1: fragment 1 of its pixel data claims 2147483632 "
                                         "bytes, more than the file holds"},
        {"rle-claims-65535-square.dcm",
         "No image shown: %1: RLE segment 1 holds 1296 bytes, 65535 x 65535 pixels need at least 67106818"},
        {"rle-segment-beyond-fragment.dcm", "No image shown: %1: RLE segment 2 " + outsideFrame.arg(1048576)},
        {"rle-segments-out-of-order.dcm", "No image shown: %1: RLE segment 1 " + outsideFrame.arg(1024)},
        {"rle-15-segments.dcm", "No image shown: %1: its RLE header has 15 segments, Samples per Pixel 1 and "
                                "Bits Allocated 16 need 2"},
    };

    // Images once refused that are shown.
    const QStringList shown = {"one-bit-image.dcm", "jpeg2000-16-bit.dcm", "jpeg2000-rgb.dcm"};

    QStringList inputs;
    for (const QFileInfo &info : QDir(KESTRIN_DAMAGED_DIR).entryInfoList({"*.dcm"}, QDir::Files, QDir::Name))
        inputs << info.fileName();
    inputs << QString("nested:%1").arg(MaxNestingDepth) << "nested:200000";
    for (const QString &input : qAsConst(inputs))
        for (const bool yes : {true, false})
            QTest::newRow(qPrintable(input + (yes ? ", Yes" : ", No")))
                << input << yes << openLines.value(input) << shown.contains(input);
}

// The input as a file of the working folder, which the file list shows.
QString TestDamagedFiles::placeInput(const QString &input)
{
    const QString path = m_dir->filePath("src/input.dcm");
    if (input.startsWith("nested:")) {
        if (fixtures::writeNestedFile(path, input.mid(7).toInt()) != "Normal")
            return QString();
    } else if (!QFile::copy(QDir(KESTRIN_DAMAGED_DIR).filePath(input), path)) {
        return QString();
    }
    return path;
}

QStringList TestDamagedFiles::newLogLines(int before) const
{
    return windowactions::logLines(m_window).mid(before);
}

// Every "Saved to" names a copy that reads back without error.
void TestDamagedFiles::verifySavedCopies(const QStringList &lines) const
{
    for (const QString &line : lines) {
        if (!line.startsWith("Saved to: "))
            continue;
        const QString copy = line.mid(QString("Saved to: ").size());
        const LoadedFile loaded = loadFileSafely(OFFilename(QFile::encodeName(copy).constData()));
        QVERIFY2(!loaded.refused() && loaded.status.good(), qPrintable(copy));
    }
}

void TestDamagedFiles::openSaveAndSaveAll()
{
    QFETCH(QString, input);
    QFETCH(bool, answerYes);
    QFETCH(QString, openLine);
    QFETCH(bool, shown);

    const QString path = placeInput(input);
    QVERIFY(!path.isEmpty());

    bool asked = false;
    testutil::answerNextModal(
        [&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                asked = true;
                box->done(answerYes ? QMessageBox::Yes : QMessageBox::No);
            }
        },
        2000);
    QVERIFY(windowactions::openByClick(m_window, path));
    QStringList lines = newLogLines(0);
    if (!openLine.isEmpty() && (answerYes || !asked))
        QVERIFY2(lines.contains(openLine.arg(path)), qPrintable(lines.join('\n')));
    if (shown)
        QVERIFY2(!lines.join('\n').contains("No image shown") &&
                     !windowactions::panePicture(m_window).isNull(),
                 qPrintable(lines.join('\n')));

    // "Save": a true "Saved to", or a line that says why not.
    int before = windowactions::logLines(m_window).size();
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnApply"), Qt::LeftButton);
    lines = newLogLines(before);
    QVERIFY2(!lines.isEmpty() &&
                 (lines.last().startsWith("Saved to: ") || lines.last().startsWith("Not saved: ")),
             qPrintable(lines.join('\n')));
    verifySavedCopies(lines);

    // "Save All" over the file: written, or not read or not saved with its reason and the summary.
    auto *batch = qobject_cast<QStandardItemModel *>(
        m_window->findChild<QAbstractItemView *>("listAddedFiles")->model());
    batch->appendRow(new QStandardItem(path));
    before = windowactions::logLines(m_window).size();
    m_window->findChild<QPushButton *>("btnApplyAll")->click();
    lines = newLogLines(before);
    verifySavedCopies(lines);
    const bool written = lines.size() == 1 && lines.first().startsWith("Saved to: ");
    const bool accounted = lines.contains("Save All: 0 written, 0 not saved, 1 not read, 0 left undone") ||
                           lines.contains("Save All: 0 written, 1 not saved, 0 not read, 0 left undone");
    QVERIFY2(written || accounted, qPrintable(lines.join('\n')));
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TestDamagedFiles)
#include "tst_damagedfiles.moc"
