// Qt
#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmimgle/dcmimage.h"

// Kestrin
#include "window/mainwindow.h"
#include "window/qkestringraphicsview.h"
#include "engine/imaging/voiwindow.h"
#include "tests/dicomfixtures.h"
#include "tests/testutil.h"
#include "tests/windowactions.h"
#include "tests/windowtestcase.h"

// The window an image starts with: the file's own, or the library's min-max window for a file without one
// (not a flat picture); Ctrl+double-click and the pane's "Reset Window" go back to it; the overlay counts
// the frames of a multi-frame file.
class TestStartWindow : public WindowTestCase
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every case starts with a fresh folder
    // and a newly opened window; cleanup's tearDown undoes both afterwards.
    void init();
    void cleanup();

    void overlayText_data();
    void overlayText();
    void fileWithoutWindowIsNotFlat();
    void resetGoesBackToStartWindow_data();
    void resetGoesBackToStartWindow();
    void overlayCountsFrames();

private:
    // A null center or width leaves that attribute out of the file, so passing two nulls writes an
    // image with no window of its own.
    QString writeImage(const QString &name, const char *center, const char *width, unsigned frames = 1);
    QKestrinGraphicsView *view() const { return m_window->findChild<QKestrinGraphicsView *>("graphicsView"); }
    QLabel *overlay() const { return windowactions::paneOverlay(m_window); }
    QImage picture() const { return windowactions::panePicture(m_window); }
    void drag(QPoint from, QPoint to);
    // Gives the window that the DicomImage is applying right now, as (center, width), and not the
    // one stored in the file.
    QPair<double, double> libraryWindow() const;
};

void TestStartWindow::init()
{
    QVERIFY(makeFolder());
    QVERIFY(openWindow());
}

void TestStartWindow::cleanup()
{
    tearDown();
}

// A 12-bit-range gradient in 16 bits: values 0 to 2 * 63 + frame, far below the 65535 the library maps to
// white without a window.
QString TestStartWindow::writeImage(const QString &name, const char *center, const char *width,
                                    unsigned frames)
{
    auto dataset = fixtures::basicDataset();
    fixtures::addMonochromeImage(*dataset, 64, 64, 16, frames);
    if (center)
        dataset->putAndInsertString(DCM_WindowCenter, center);
    if (width)
        dataset->putAndInsertString(DCM_WindowWidth, width);
    const QString path = m_dir->filePath(name);
    const QString status = fixtures::writeFile(path, *dataset);
    // A failed write is only reported as a warning, and the path is still returned, so the caller
    // goes on to open whatever is there.
    if (status != "Normal")
        qWarning() << "writing" << name << "failed:" << status;
    return path;
}

void TestStartWindow::drag(QPoint from, QPoint to)
{
    // The hand-built move event carries the held left button, so the view sees one drag step
    // between the press and the release.
    QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &move);
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, to);
}

QPair<double, double> TestStartWindow::libraryWindow() const
{
    // Both values start at 0, so the pair reads (0, 0) if getWindow does not set them.
    double center = 0;
    double width = 0;
    m_window->dicomImage()->getWindow(center, width);
    return {center, width};
}

void TestStartWindow::overlayText_data()
{
    QTest::addColumn<unsigned long>("frames");
    QTest::addColumn<QString>("text");
    // With 1 frame or 0 frames there is no frame line; with 400 frames a third line, "Frame 1 of
    // 400", follows width then center, each line ending in CRLF.
    QTest::newRow("one frame") << 1ul << "WW: 300\r\nWC: 40.5";
    QTest::newRow("no frame count") << 0ul << "WW: 300\r\nWC: 40.5";
    QTest::newRow("400 frames") << 400ul << "WW: 300\r\nWC: 40.5\r\nFrame 1 of 400";
}

void TestStartWindow::overlayText()
{
    QFETCH(unsigned long, frames);
    QFETCH(QString, text);
    QCOMPARE(windowOverlayText(300, 40.5, frames), text);
}

void TestStartWindow::fileWithoutWindowIsNotFlat()
{
    // The spy is attached before openFile, so it counts the single windowChanged that loading
    // emits.
    QSignalSpy announced(m_window, &MainWindow::windowChanged);
    m_window->openFile(writeImage("plain.dcm", nullptr, nullptr));

    // The library's min-max window spans the values 0 to 126 of the gradient.
    const QPair<double, double> window = libraryWindow();
    // The ranges allow either min-max convention: with values 0 to 126, the width is 126 or 127
    // and the center is 63.
    QVERIFY2(window.second >= 126 && window.second <= 128, qPrintable(QString::number(window.second)));
    QVERIFY2(window.first >= 62 && window.first <= 64, qPrintable(QString::number(window.first)));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0), QVariantList({window.first, window.second}));
    QCOMPARE(view()->windowWidth(), window.second);

    // Sampling every other pixel of every other row keeps the count of greys cheap; more than 64
    // distinct greys, a dark first pixel and a light last pixel show that the gradient spans the
    // window.
    const QImage shown = picture().convertToFormat(QImage::Format_Grayscale8);
    QSet<int> greys;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            greys.insert(qGray(shown.pixel(x, y)));
    QVERIFY2(greys.size() > 64, qPrintable(QString::number(greys.size())));
    QVERIFY(qGray(shown.pixel(0, 0)) < 20);
    QVERIFY(qGray(shown.pixel(shown.width() - 1, shown.height() - 1)) > 235);
    QVERIFY(testutil::photograph(*m_window, "no-own-window.png"));
}

void TestStartWindow::resetGoesBackToStartWindow_data()
{
    QTest::addColumn<bool>("ownWindow");
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("own window, Ctrl+double-click") << true << false;
    QTest::newRow("own window, context menu") << true << true;
    QTest::newRow("min-max window, Ctrl+double-click") << false << false;
    QTest::newRow("min-max window, context menu") << false << true;
}

void TestStartWindow::resetGoesBackToStartWindow()
{
    QFETCH(bool, ownWindow);
    QFETCH(bool, fromMenu);
    // The own window is center 40 and width 80; without it, start holds the library's min-max
    // window.
    m_window->openFile(writeImage("image.dcm", ownWindow ? "40" : nullptr, ownWindow ? "80" : nullptr));
    const QPair<double, double> start = libraryWindow();
    const QImage startPicture = picture();
    // Only the own window has known numbers; the min-max start is checked only against itself
    // after the reset.
    if (ownWindow)
        QCOMPARE(start, qMakePair(40.0, 80.0));

    // Dragging 30 right and 20 up from (100, 100) must change both the window and the picture, so
    // the reset has something to undo.
    drag({100, 100}, {130, 80});
    QVERIFY(libraryWindow() != start);
    QVERIFY(picture() != startPicture);

    auto *splitter = m_window->findChild<QSplitter *>("pixelDataSplitter");
    if (fromMenu) {
        // Chooses entry 0 and also checks that the menu holds exactly these two entries.
        QCOMPARE(testutil::chooseFromContextMenu(view()->viewport(), 0),
                 QStringList({"Reset Window", "About Kestrin"}));
    } else {
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::ControlModifier, {100, 100});
    }

    QCOMPARE(libraryWindow(), start);
    QCOMPARE(picture(), startPicture);
    QCOMPARE(view()->windowCenter(), start.first);
    QCOMPARE(view()->windowWidth(), start.second);
    // startsWith leaves any lines after width and center unchecked.
    QVERIFY(overlay()->text().startsWith(QString("WW: %1\r\nWC: %2").arg(start.second).arg(start.first)));
    // A reset does not enlarge the pane.
    QCOMPARE(splitter->count(), 2);
}

void TestStartWindow::overlayCountsFrames()
{
    m_window->openFile(writeImage("frames.dcm", "40", "80", 3));
    // The three-frame file shows its first frame, so the overlay text is matched in full.
    QCOMPARE(overlay()->text(), QString("WW: 80\r\nWC: 40\r\nFrame 1 of 3"));
    QVERIFY(overlay()->isVisible());
    const QRect pane = view()->geometry();
    QVERIFY(pane.contains(overlay()->geometry()));

    // Opening a single-frame file afterwards must drop the frame line.
    m_window->openFile(writeImage("single.dcm", "50", "90"));
    QCOMPARE(overlay()->text(), QString("WW: 90\r\nWC: 50"));
}

// QTEST_MAIN creates the application and runs each private slot, with init and cleanup around each
// one.
QTEST_MAIN(TestStartWindow)
#include "tst_startwindow.moc"
