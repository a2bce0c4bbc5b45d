// Qt
#include <QApplication>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "window/mainwindow.h"
#include "engine/attributes/safeload.h"
#include "engine/imaging/dicomrender.h"
#include "engine/imaging/voiwindow.h"
#include "window/qkestringraphicsview.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

#include <climits>
#include <functional>

namespace {

using DatasetEdit = std::function<void(DcmDataset &)>;

// A null pointer leaves that attribute out of the dataset, which is how the "missing" row makes a
// file without a window, while an empty string writes the attribute with an empty value.
DatasetEdit windowTexts(const char *center, const char *width)
{
    // The lambda holds the pointers, not copies of the text, so the strings must live until the
    // edit has run. The callers pass literals or the constData of byte arrays that outlive
    // parseFile.
    return [center, width](DcmDataset &dataset) {
        if (center)
            dataset.putAndInsertString(DCM_WindowCenter, center);
        if (width)
            dataset.putAndInsertString(DCM_WindowWidth, width);
    };
}

} // namespace

// The image pane of the main window: the picture after a load, the overlay, dragging, resizing and the
// pane toggle, through parseFile and real mouse events.
class TestImagePane : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadShowsFirstFrameScaledToPane();
    void firstWindowFromFile_data();
    void firstWindowFromFile();
    void minMaxWindowBeyondWholeNumbers();
    void colourImageInTrueColours();
    void frameBeyondScreensShownReduced();
    void noImageClearsPane_data();
    void noImageClearsPane();
    void dragSetsWindowAndOverlay();
    void overlayFormatsLargeWidth();
    void widthStopsAtLibrarysSmallest();
    void smallRangeDragsInSmallSteps();
    void loadShowsOpenFilesWindow();
    void resizeRerendersWithSameWindow();
    void doubleClickBeforeImageDoesNothing();
    void doubleClickEnlargesAndRestores();
    void resizedWhileEnlarged();
    void restoreBeforeAnyEnlargementKeepsPlace();

private:
    QString writeImage(const QString &name, const DatasetEdit &edit = {}, bool colour = false,
                       E_TransferSyntax xfer = EXS_LittleEndianExplicit);
    QKestrinGraphicsView *view() const;
    QSplitter *splitter() const;
    QLabel *overlay() const;
    QLabel *shadow() const;
    QImage picture() const;
    void press(QPoint position);
    void drag(QPoint position);
    void doubleClick();
};

void TestImagePane::init()
{
    QVERIFY(makeFolder());
    // The window is made and sized here, and the test waits for it to be exposed, so the pane has
    // its laid-out size before any file is rendered into it.
    m_window = new MainWindow;
    m_window->resize(1100, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestImagePane::cleanup()
{
    tearDown();
}

// A 255 x 255 16-bit monochrome gradient (or a 3 x 3 RGB image whose first pixel is red), edited, written.
QString TestImagePane::writeImage(const QString &name, const DatasetEdit &edit, bool colour,
                                  E_TransferSyntax xfer)
{
    // The edit runs after the fixture's image is added, so it can overwrite rows, columns, bit
    // depth or pixel data, as the 32-bit and reduced-frame tests do.
    auto dataset = fixtures::basicDataset();
    if (colour)
        fixtures::addRgbImage(*dataset, 3, 3, 255, 0, 0);
    else
        fixtures::addMonochromeImage(*dataset, 255, 255, 16);
    if (edit)
        edit(*dataset);
    const QString path = m_dir->filePath(name);
    const QString status = fixtures::writeFile(path, *dataset, xfer);
    // A failed write only warns. The path is still returned, and the test's own checks then fail
    // on what parseFile finds there.
    if (status != "Normal")
        qWarning() << "writing" << name << "failed:" << status;
    return path;
}

QKestrinGraphicsView *TestImagePane::view() const
{
    // The view is looked up by object name on each call, since enlarging moves it between the
    // splitter and the window.
    return m_window->findChild<QKestrinGraphicsView *>("graphicsView");
}

QSplitter *TestImagePane::splitter() const
{
    return m_window->findChild<QSplitter *>("pixelDataSplitter");
}

QLabel *TestImagePane::overlay() const
{
    return windowactions::paneOverlay(m_window);
}

QLabel *TestImagePane::shadow() const
{
    // The shadow is the view's direct child label with black text. Without such a label, callers
    // get a null pointer.
    for (QLabel *label : view()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (label->styleSheet().contains("color: rgb(0, 0, 0)"))
            return label;
    return nullptr;
}

// The picture in the scene, or a null image when nothing was rendered yet.
QImage TestImagePane::picture() const
{
    return windowactions::panePicture(m_window);
}

void TestImagePane::press(QPoint position)
{
    // Events go straight to the viewport and are handled before sendEvent returns, so no real
    // cursor is needed. A press carries the left button as both the cause and the held button.
    QMouseEvent event(QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &event);
}

void TestImagePane::drag(QPoint position)
{
    // A move with no button of its own but the left button held is what the view sees during a
    // drag.
    QMouseEvent event(QEvent::MouseMove, position, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &event);
}

void TestImagePane::doubleClick()
{
    // A double-click at the viewport's centre. Processing events afterwards lets any deferred
    // relayout finish before the test checks geometry.
    const QPoint centre = view()->viewport()->rect().center();
    QMouseEvent event(QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &event);
    QCoreApplication::processEvents();
}

void TestImagePane::loadShowsFirstFrameScaledToPane()
{
    // The spy is created before parseFile, so the single announcement made during the load is
    // counted.
    QSignalSpy announced(m_window, &MainWindow::windowChanged);
    m_window->parseFile(writeImage("mono.dcm", windowTexts("200", "300")));

    QCOMPARE(announced.count(), 1);
    // windowChanged carries the centre and then the width, both as doubles.
    QCOMPARE(announced.at(0), QVariantList({200.0, 300.0}));
    QCOMPARE(view()->windowCenter(), 200);
    QCOMPARE(view()->windowWidth(), 300);
    double center = 0;
    double width = 0;
    QVERIFY(m_window->dicomImage()->getWindow(center, width));
    QCOMPARE(center, 200.0);
    QCOMPARE(width, 300.0);

    // A square image fills the shorter side of the pane.
    const QImage shown = picture();
    const QSize pane = view()->size();
    // The pane's shorter side bounds the square picture: with a pane of, say, 800 x 700 pixels,
    // the picture is 700 x 700.
    QCOMPARE(shown.width(), qMin(pane.width(), pane.height()));
    QCOMPARE(shown.height(), shown.width());
    // The scene is exactly the picture's size, with no margin around it.
    QCOMPARE(view()->scene()->sceneRect(), QRectF(0, 0, shown.width(), shown.height()));
    // The gradient runs from dark top-left to light bottom-right.
    QVERIFY(qGray(shown.pixel(0, 0)) < 20);
    QVERIFY(qGray(shown.pixel(shown.width() - 1, shown.height() - 1)) > 235);
}

void TestImagePane::firstWindowFromFile_data()
{
    QTest::addColumn<QByteArray>("center");
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<double>("expectedCenter");
    QTest::addColumn<double>("expectedWidth");

    // Only the first of several values is used: 40 and 400.
    QTest::newRow("several values") << QByteArray("40\\60") << QByteArray("400\\1500") << 40.0 << 400.0;
    QTest::newRow("decimal") << QByteArray("127.9") << QByteArray("255.5") << 127.9 << 255.5;
    QTest::newRow("small decimals") << QByteArray("1.7") << QByteArray("2.9") << 1.7 << 2.9;
    // The library takes no width below 1: the file's centre with the smallest width it takes.
    QTest::newRow("width below 1") << QByteArray("0.3") << QByteArray("0.5") << 0.3 << 1.0;
    // Without a window of its own (no width above 0) the file gets the library's min-max window over its
    // values, 0 to 508: centre 254.5, width 509.
    QTest::newRow("garbled") << QByteArray("abc") << QByteArray("abc") << 254.5 << 509.0;
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << 254.5 << 509.0;
    QTest::newRow("missing") << QByteArray() << QByteArray() << 254.5 << 509.0;
    // A usable centre without a usable width still falls back to the min-max window, and the
    // centre 40 is dropped as well.
    QTest::newRow("width 0") << QByteArray("40") << QByteArray("0") << 254.5 << 509.0;
}

void TestImagePane::firstWindowFromFile()
{
    QFETCH(QByteArray, center);
    QFETCH(QByteArray, width);
    QFETCH(double, expectedCenter);
    QFETCH(double, expectedWidth);

    QSignalSpy announced(m_window, &MainWindow::windowChanged);
    // A null byte array becomes a null pointer, so the attribute is left out. An empty but
    // non-null one is written as an empty value.
    m_window->parseFile(writeImage("window.dcm", windowTexts(center.isNull() ? nullptr : center.constData(),
                                                             width.isNull() ? nullptr : width.constData())));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0), QVariantList({expectedCenter, expectedWidth}));
    QCOMPARE(view()->windowCenter(), expectedCenter);
    QCOMPARE(view()->windowWidth(), expectedWidth);
    double libraryCenter = 0;
    double libraryWidth = 0;
    QVERIFY(m_window->dicomImage()->getWindow(libraryCenter, libraryWidth));
    QCOMPARE(libraryCenter, expectedCenter);
    QCOMPARE(libraryWidth, expectedWidth);
    // The overlay prints the width first, then the centre, separated by CR LF, as the shortest
    // form of each double: "255.5" and "509" rather than "509.0".
    QCOMPARE(overlay()->text(), QString("WW: %1\r\nWC: %2").arg(expectedWidth).arg(expectedCenter));
    QVERIFY(!picture().isNull());
}

// 32-bit pixels from 0 to 2^32 - 1: the min-max window's centre and width lie beyond the range of int, and
// are announced as the library has them.
void TestImagePane::minMaxWindowBeyondWholeNumbers()
{
    QSignalSpy announced(m_window, &MainWindow::windowChanged);
    m_window->parseFile(writeImage("wide.dcm", [](DcmDataset &dataset) {
        // Each 32-bit pixel as two 16-bit words: 0, 2^32 - 1, 0, 2^32 - 1.
        const Uint16 pixels[] = {0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0xffff};
        // These replace the fixture's 255 x 255, 16-bit image with a 2 x 2, 32-bit one.
        dataset.putAndInsertUint16(DCM_Rows, 2);
        dataset.putAndInsertUint16(DCM_Columns, 2);
        dataset.putAndInsertUint16(DCM_BitsAllocated, 32);
        dataset.putAndInsertUint16(DCM_BitsStored, 32);
        dataset.putAndInsertUint16(DCM_HighBit, 31);
        dataset.putAndInsertUint16Array(DCM_PixelData, pixels, 8);
    }));
    QCOMPARE(announced.count(), 1);
    double center = 0;
    double width = 0;
    QVERIFY(m_window->dicomImage()->getWindow(center, width));
    // The range 0 to 4294967295 gives a width of about 4.29e9, above INT_MAX (2147483647), so an
    // int could not hold it.
    QVERIFY2(width > double(INT_MAX), qPrintable(QString::number(width)));
    // The announcement must equal the library's values exactly, with no rounding through an int.
    QCOMPARE(announced.at(0), QVariantList({center, width}));
    QVERIFY(!picture().isNull());
}

void TestImagePane::colourImageInTrueColours()
{
    QSignalSpy announced(m_window, &MainWindow::windowChanged);
    m_window->parseFile(writeImage("rgb.dcm", windowTexts("40", "400"), true));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0), QVariantList({40.0, 400.0}));

    const QImage shown = picture();
    QVERIFY(!shown.isNull());
    const QRgb first = shown.pixel(0, 0);
    // A strong red and a weak blue confirm the colours were not swapped or turned grey. The pixel
    // is printed in hex when the check fails.
    QVERIFY2(qRed(first) > 200 && qBlue(first) < 50, qPrintable(QString::number(first, 16)));

    // Windows do not apply to colour: no window numbers that mean nothing, and a drag changes nothing.
    QVERIFY(overlay()->text().isEmpty());
    QVERIFY(!overlay()->isVisible());
    press({100, 100});
    drag({120, 80});
    QCOMPARE(picture(), shown);
    QVERIFY(overlay()->text().isEmpty());
    QVERIFY(!overlay()->isVisible());
}

// A frame wider than any screen is shown from every other pixel here, in its own window, and the log says so.
void TestImagePane::frameBeyondScreensShownReduced()
{
    const QString path = writeImage("wide.dcm", [](DcmDataset &dataset) {
        // A frame 2 rows by MaxShownSide + 8 columns. Taking every other pixel gives (MaxShownSide
        // + 8) / 2 = MaxShownSide / 2 + 4 columns by 2 / 2 = 1 row.
        fixtures::addMonochromeImage(dataset, 2, MaxShownSide + 8, 16);
        dataset.putAndInsertString(DCM_WindowCenter, "200");
        dataset.putAndInsertString(DCM_WindowWidth, "300");
    });
    m_window->parseFile(path);
    QVERIFY(m_window->dicomImage());
    // The library image itself has the halved width, not just the picture shown.
    QCOMPARE(int(m_window->dicomImage()->getWidth()), MaxShownSide / 2 + 4);
    QVERIFY(!picture().isNull());
    QCOMPARE(overlay()->text(), QString("WW: 300\r\nWC: 200"));
    const QString log = m_window->findChild<QTextEdit *>("textLog")->toPlainText();
    QVERIFY2(log.contains(QString("Image shown reduced: %1: from %2 x 1 of its %3 x 2 pixels")
                              .arg(path)
                              .arg(MaxShownSide / 2 + 4)
                              .arg(MaxShownSide + 8)),
             qPrintable(log));

    // A file shown whole says nothing of it.
    m_window->parseFile(writeImage("mono.dcm"));
    // The reduction message names the file followed by ": from", so its absence shows that a
    // normal file logs nothing of the kind.
    QVERIFY(!m_window->findChild<QTextEdit *>("textLog")->toPlainText().contains("mono.dcm: from"));
}

void TestImagePane::noImageClearsPane_data()
{
    QTest::addColumn<QString>("kind");

    // Each kind names one way a file can fail to give an image, from a missing attribute to a read
    // the user declines to go on with.
    QTest::newRow("no pixel data") << "none";
    QTest::newRow("JPEG 2000") << "jpeg2000";
    QTest::newRow("rows 0") << "rows0";
    QTest::newRow("columns 0") << "columns0";
    QTest::newRow("read error answered No") << "truncated";
    QTest::newRow("nested too deep") << "nested";
}

// Whatever keeps the open file from showing an image, the pane shows nothing of the file before: no picture,
// no overlay, and neither a drag nor a resize brings them back.
void TestImagePane::noImageClearsPane()
{
    QFETCH(QString, kind);

    // A rendered and dragged first file leaves a picture and an overlay behind, which the failed
    // load must clear.
    m_window->parseFile(writeImage("first.dcm", windowTexts("200", "300")));
    QVERIFY(!picture().isNull());
    press({100, 100});
    drag({110, 95});
    // With a step of 8, moving 10 pixels right adds 80 to the centre (200 to 280), and moving 5
    // pixels up adds 40 to the width (300 to 340).
    QCOMPARE(overlay()->text(), QString("WW: 340\r\nWC: 280"));

    QString path;
    if (kind == "none") {
        path = m_dir->filePath("none.dcm");
        QCOMPARE(fixtures::writeBasicFile(path), QString("Normal"));
    } else if (kind == "jpeg2000") {
        path = writeImage("j2k.dcm", fixtures::addJpeg2000PixelData, false, EXS_JPEG2000);
    } else if (kind == "truncated") {
        path = writeImage("truncated.dcm");
        QFile file(path);
        // Cutting the file in half makes the read fail partway, which brings up the question
        // answered below.
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == "nested") {
        path = m_dir->filePath("nested.dcm");
        // One level of nesting beyond MaxNestingDepth.
        QCOMPARE(fixtures::writeNestedFile(path, MaxNestingDepth + 1), QString("Normal"));
    } else {
        const DcmTagKey tag = kind == "rows0" ? DCM_Rows : DCM_Columns;
        path = writeImage("zero.dcm", [tag](DcmDataset &dataset) { dataset.putAndInsertUint16(tag, 0); });
    }
    bool asked = false;
    // The handler answers only a message box, with No, and records that one appeared. Only the
    // truncated file should cause one.
    testutil::answerNextModal(
        [&asked](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                asked = true;
                box->done(QMessageBox::No);
            }
        },
        2000);
    // This spy is made after the first file, so it counts only announcements from the failed load,
    // which must be none.
    QSignalSpy announced(m_window, &MainWindow::windowChanged);
    m_window->parseFile(path);
    QCOMPARE(asked, kind == "truncated");
    QCOMPARE(announced.count(), 0);
    QVERIFY(picture().isNull());
    QVERIFY(!m_window->dicomImage());
    // The text shadow must be emptied and hidden along with the overlay, or the old window numbers
    // would still show through.
    for (QLabel *label : {overlay(), shadow()}) {
        QVERIFY(label->text().isEmpty());
        QVERIFY(!label->isVisible());
    }
    // The view's window is reset to zero, so nothing of the previous file's window remains to drag
    // from.
    QCOMPARE(view()->windowCenter(), 0);
    QCOMPARE(view()->windowWidth(), 0);

    // A drag and a resize with no image must not bring the old picture or overlay back.
    press({100, 100});
    drag({110, 90});
    m_window->resize(900, 700);
    QCoreApplication::processEvents();
    QVERIFY(picture().isNull());
    QVERIFY(overlay()->text().isEmpty());
    QVERIFY(!overlay()->isVisible());

    // The next file with an image shows its own picture and window.
    m_window->parseFile(writeImage("next.dcm", windowTexts("40", "400")));
    QVERIFY(!picture().isNull());
    QCOMPARE(overlay()->text(), QString("WW: 400\r\nWC: 40"));
    QVERIFY(overlay()->isVisible());
}

void TestImagePane::dragSetsWindowAndOverlay()
{
    m_window->parseFile(writeImage("mono.dcm", windowTexts("200", "300")));
    press({100, 100});
    drag({110, 95});
    // The same drag as above: +10 in x gives centre 280, and -5 in y gives width 340. The library
    // image gets the same window.
    QCOMPARE(view()->windowCenter(), 280);
    QCOMPARE(view()->windowWidth(), 340);
    double center = 0;
    double width = 0;
    QVERIFY(m_window->dicomImage()->getWindow(center, width));
    QCOMPARE(center, 280.0);
    QCOMPARE(width, 340.0);

    QCOMPARE(overlay()->text(), QString("WW: 340\r\nWC: 280"));
    QCOMPARE(shadow()->text(), overlay()->text());
    QVERIFY(overlay()->isVisible());
    const QRect pane = view()->geometry();
    // A 60 x 30 label placed 10 pixels in from the pane's right and bottom edges (70 - 60 and 40 -
    // 30).
    QCOMPARE(overlay()->geometry(),
             QRect(pane.x() + pane.width() - 70, pane.y() + pane.height() - 40, 60, 30));
    // The shadow sits one pixel down and right of the overlay and shows the same text.
    QCOMPARE(shadow()->geometry(), overlay()->geometry().translated(1, 1));
}

void TestImagePane::overlayFormatsLargeWidth()
{
    m_window->parseFile(writeImage("wide.dcm", windowTexts("40", "1234567")));
    press({100, 100});
    drag({100, 100});
    // A drag that does not move still shows the overlay. 1234567 is printed in six significant
    // digits, so it appears as 1.23457e+06.
    QCOMPARE(overlay()->text(), QString("WW: 1.23457e+06\r\nWC: 40"));
}

// A drag never gives a width the library refuses: the width stops at the smallest it takes, and the picture
// shows that window.
void TestImagePane::widthStopsAtLibrarysSmallest()
{
    m_window->parseFile(writeImage("mono.dcm", windowTexts("100", "16")));
    const QImage windowed = picture();
    press({100, 100});
    drag({100, 110});
    // Moving 10 pixels down would take the width from 16 to 16 - 80 = -64. It stops at
    // SmallestWindowWidth instead, which the overlay prints as 1.
    QCOMPARE(view()->windowWidth(), SmallestWindowWidth);
    QCOMPARE(overlay()->text(), QString("WW: 1\r\nWC: 100"));
    double center = 0;
    double width = 0;
    QVERIFY(m_window->dicomImage()->getWindow(center, width));
    QCOMPARE(width, SmallestWindowWidth);
    // The picture is rendered again at the narrower window, so it differs from the one at width
    // 16.
    QVERIFY(picture() != windowed);

    // The drag counts from the last position, not from the press. Moving 2 pixels up from 110 to
    // 108 adds 2 x 8 = 16 to the stopped width of 1, giving 17 rather than 16 - 64.
    drag({100, 108});
    QCOMPARE(view()->windowWidth(), 1.0 + 16);
    QCOMPARE(overlay()->text(), QString("WW: 17\r\nWC: 100"));
}

// Values of a few units (a PET in SUV): the file's window with its decimals, and a drag in steps of that
// range, so that 16 pixels cross it.
void TestImagePane::smallRangeDragsInSmallSteps()
{
    m_window->parseFile(writeImage("pet.dcm", [](DcmDataset &dataset) {
        windowTexts("1.7", "2.9")(dataset);
        dataset.putAndInsertString(DCM_RescaleSlope, "0.01");
        dataset.putAndInsertString(DCM_RescaleIntercept, "0");
    }));
    QCOMPARE(overlay()->text(), QString("WW: 2.9\r\nWC: 1.7"));
    // The gradient's values 0 to 508, scaled to 0 to 5.08, which the library holds as 0 to 5.
    double lowest = 0;
    double highest = 0;
    QVERIFY(m_window->dicomImage()->getMinMaxValues(lowest, highest));
    QVERIFY2(highest - lowest > 4 && highest - lowest < 6, qPrintable(QString::number(highest - lowest)));
    // The step spreads the value range over 16 pixels. For example, a range of 5 gives a step of
    // 0.3125.
    const double step = (highest - lowest) / 16;
    QVERIFY2(qAbs(view()->dragStep() - step) < 1e-9, qPrintable(QString::number(view()->dragStep())));
    press({100, 100});
    // 4 pixels right moves the centre by 4 steps, and 10 pixels up widens the window by 10 steps.
    drag({104, 90});
    QVERIFY(qAbs(view()->windowCenter() - (1.7 + 4 * step)) < 1e-9);
    QVERIFY(qAbs(view()->windowWidth() - (2.9 + 10 * step)) < 1e-9);
    double center = 0;
    double width = 0;
    QVERIFY(m_window->dicomImage()->getWindow(center, width));
    QVERIFY(qAbs(width - (2.9 + 10 * step)) < 1e-9);

    // An image of a wide range keeps the usual step.
    m_window->parseFile(writeImage("ct.dcm", windowTexts("40", "400")));
    // Here the range is 0 to 508, and 508 / 16 would be 31.75, yet the step is 8. Dividing the
    // range by 16 applies only to a range this narrow.
    QCOMPARE(view()->dragStep(), 8.0);
}

// The overlay shows the window of the open file from its load on, never the one dragged on the file before.
void TestImagePane::loadShowsOpenFilesWindow()
{
    m_window->parseFile(writeImage("first.dcm", windowTexts("200", "300")));
    QCOMPARE(overlay()->text(), QString("WW: 300\r\nWC: 200"));
    QVERIFY(overlay()->isVisible());
    press({100, 100});
    drag({110, 95});
    QCOMPARE(overlay()->text(), QString("WW: 340\r\nWC: 280"));

    // The second file's own window replaces the dragged 340 / 280 at once, in the overlay and the
    // shadow alike.
    m_window->parseFile(writeImage("second.dcm", windowTexts("40", "400")));
    QCOMPARE(overlay()->text(), QString("WW: 400\r\nWC: 40"));
    QCOMPARE(shadow()->text(), overlay()->text());
}

void TestImagePane::resizeRerendersWithSameWindow()
{
    m_window->parseFile(writeImage("mono.dcm", windowTexts("200", "300")));
    const QSize before = picture().size();
    // After the resize, the pending events are processed so the view gets its new size and
    // re-renders before the checks.
    m_window->resize(700, 600);
    QCoreApplication::processEvents();
    const QSize pane = view()->size();
    QVERIFY(picture().size() != before);
    QCOMPARE(picture().width(), qMin(pane.width(), pane.height()));
    // The picture is rendered again at the new size with the same window, and the overlay moves
    // with the pane's corner.
    QCOMPARE(overlay()->text(), QString("WW: 300\r\nWC: 200"));
    const QRect paneRect = view()->geometry();
    QCOMPARE(overlay()->geometry().topLeft(),
             QPoint(paneRect.x() + paneRect.width() - 70, paneRect.y() + paneRect.height() - 40));
}

void TestImagePane::doubleClickBeforeImageDoesNothing()
{
    // Before any file there is no scene, so a double-click must neither emit the signal nor move
    // the view out of the splitter.
    QSignalSpy toggled(view(), &QKestrinGraphicsView::onMouseDoubleClickEvent);
    const QRect before = view()->geometry();
    doubleClick();
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(splitter()->widget(0), view());
    QCOMPARE(view()->geometry(), before);
    QVERIFY(view()->scene() == nullptr);
}

void TestImagePane::doubleClickEnlargesAndRestores()
{
    m_window->parseFile(writeImage("mono.dcm", windowTexts("200", "300")));
    QCoreApplication::processEvents();
    const QRect normal = view()->geometry();
    // The splitter holds the view and one other widget, and enlarging takes the view out of it.
    QCOMPARE(splitter()->count(), 2);

    doubleClick();
    // Enlarging re-parents the view to the main window and makes it fill the window, leaving one
    // widget in the splitter.
    QCOMPARE(view()->parentWidget(), m_window);
    QVERIFY(view()->isVisible());
    QCOMPARE(view()->geometry(), QRect(QPoint(0, 0), m_window->size()));
    QCOMPARE(splitter()->count(), 1);
    // The picture is rendered again for the larger pane, and the overlay follows the window's
    // bottom-right corner.
    QCOMPARE(picture().width(), qMin(m_window->width(), m_window->height()));
    QCOMPARE(overlay()->text(), QString("WW: 300\r\nWC: 200"));
    QCOMPARE(overlay()->geometry().topLeft(), QPoint(m_window->width() - 70, m_window->height() - 40));
    // On top of every other child of the window.
    QCOMPARE(m_window->childAt(m_window->width() / 2, m_window->height() / 2)->window(), m_window);
    QVERIFY(view()->isAncestorOf(m_window->childAt(m_window->width() / 2, m_window->height() / 2)));

    // A second double-click puts the view back at the splitter's first place with its former
    // geometry.
    doubleClick();
    QCOMPARE(splitter()->widget(0), view());
    QCOMPARE(splitter()->count(), 2);
    QVERIFY(view()->isVisible());
    QCOMPARE(view()->geometry(), normal);
    QCOMPARE(overlay()->geometry().topLeft(),
             QPoint(normal.x() + normal.width() - 70, normal.y() + normal.height() - 40));
}

void TestImagePane::resizedWhileEnlarged()
{
    m_window->parseFile(writeImage("mono.dcm", windowTexts("200", "300")));
    QCoreApplication::processEvents();
    doubleClick();
    // While enlarged, the view keeps its geometry when the window grows, so it no longer covers
    // the whole window.
    const QRect enlarged = view()->geometry();
    m_window->resize(1200, 900);
    QCoreApplication::processEvents();
    QCOMPARE(view()->geometry(), enlarged);

    // The view, no longer as wide as the window, enlarges itself again while the window puts it back.
    doubleClick();
    QCOMPARE(splitter()->widget(0), view());
    QCOMPARE(splitter()->count(), 2);
    QVERIFY(view()->isVisible());

    // The following double-click enlarges the view again, now to the window's new size.
    doubleClick();
    QCOMPARE(view()->parentWidget(), m_window);
    QCOMPARE(view()->geometry(), QRect(QPoint(0, 0), m_window->size()));
}

void TestImagePane::restoreBeforeAnyEnlargementKeepsPlace()
{
    // A view as wide as its top-level window takes the restoring branch at its first double-click.
    QKestrinGraphicsView view;
    QGraphicsScene scene;
    scene.addRect(0, 0, 10, 10);
    view.setScene(&scene);
    // A top-level view is always as wide as its own window. The first double-click emits the
    // signal once but leaves the geometry as it was.
    view.setGeometry(40, 50, 320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect before = view.geometry();
    QSignalSpy toggled(&view, &QKestrinGraphicsView::onMouseDoubleClickEvent);

    QMouseEvent event(QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(view.geometry(), before);
}

QTEST_MAIN(TestImagePane)
#include "tst_imagepane.moc"
