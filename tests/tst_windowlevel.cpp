// Qt
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

// DCMTK
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcsequen.h"

// Kestrin
#include "engine/imaging/voiwindow.h"
#include "window/qkestringraphicsview.h"

#include <climits>

// The first window of a file, and the view's window arithmetic driven by real mouse events.
class TestWindowLevel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstWindowFromTexts_data();
    void firstWindowFromTexts();
    void firstWindowOnlyAtTopLevel();
    void windowChangedStoresCentreThenWidth();
    void dragRightAndUp();
    void pressAtXZeroSkipsCentreOnce();
    void otherButtonsDoNotDragButPressMoves_data();
    void otherButtonsDoNotDragButPressMoves();
    void widthStopsAtLibrarysSmallest();
    void dragStep_data();
    void dragStep();
    void resizeAsksForRenderWithWorkingWindow();
    void resetForgetsEverything();

private:
    void press(QPoint position, Qt::MouseButton button = Qt::LeftButton);
    void move(QPoint position, Qt::MouseButtons buttons = Qt::LeftButton);

    QKestrinGraphicsView *m_view = nullptr;
    QSignalSpy *m_requests = nullptr;
};

// Each test gets a new 400x300 view, shown and exposed before any event is sent; the spy is made
// after showing, so emissions while the view first appears are not counted.
void TestWindowLevel::init()
{
    m_view = new QKestrinGraphicsView;
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // The spy records each request the view makes for a render with its working window.
    m_requests = new QSignalSpy(m_view, &QKestrinGraphicsView::onApplyWindowWidthCenter);
}

void TestWindowLevel::cleanup()
{
    // The spy is deleted before the view it listens to, and both pointers are reset so the next
    // test starts clean.
    delete m_requests;
    m_requests = nullptr;
    delete m_view;
    m_view = nullptr;
}

// The view gets its mouse events through its viewport, in viewport coordinates.
void TestWindowLevel::press(QPoint position, Qt::MouseButton button)
{
    // The press gives the same button as both the cause and the held buttons; sendEvent delivers
    // it at once, so the view's state has changed when this returns.
    QMouseEvent event(QEvent::MouseButtonPress, position, button, button, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &event);
}

void TestWindowLevel::move(QPoint position, Qt::MouseButtons buttons)
{
    // A move changes no button itself; buttons says which are held, and the tests below show the
    // view drags only while the left one is held.
    QMouseEvent event(QEvent::MouseMove, position, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &event);
}

void TestWindowLevel::firstWindowFromTexts_data()
{
    QTest::addColumn<QByteArray>("center");
    QTest::addColumn<QByteArray>("width");
    // Expected values are doubles because the texts are read as decimal numbers, not integers.
    QTest::addColumn<double>("expectedCenter");
    QTest::addColumn<double>("expectedWidth");

    // A null text stands for a missing attribute.
    QTest::newRow("plain") << QByteArray("40") << QByteArray("400") << 40.0 << 400.0;
    QTest::newRow("missing both") << QByteArray() << QByteArray() << 0.0 << 0.0;
    QTest::newRow("missing width") << QByteArray("40") << QByteArray() << 40.0 << 0.0;
    // The C++ "\\" is DICOM's value separator, so only 40.5 and 400 are read.
    QTest::newRow("first of several values") << QByteArray("40.5\\60") << QByteArray("400\\1500") << 40.5
                                             << 400.0;
    QTest::newRow("decimals kept") << QByteArray("1.7") << QByteArray("2.9") << 1.7 << 2.9;
    QTest::newRow("exponent") << QByteArray("1.5e2") << QByteArray("-0.5") << 150.0 << -0.5;
    QTest::newRow("negative") << QByteArray("-1000") << QByteArray("-20") << -1000.0 << -20.0;
    // A leading non-numeric character spoils the whole value: x400 gives 0, not 400.
    QTest::newRow("garbled") << QByteArray("abc") << QByteArray("x400") << 0.0 << 0.0;
    QTest::newRow("not finite") << QByteArray("nan") << QByteArray("inf") << 0.0 << 0.0;
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << 0.0 << 0.0;
    // Blanks around the number and a plus sign are accepted.
    QTest::newRow("leading blanks and sign") << QByteArray(" +12") << QByteArray(" 7 ") << 12.0 << 7.0;
    // Values beyond the int range are kept whole as doubles.
    QTest::newRow("beyond int") << QByteArray("99999999999") << QByteArray("-99999999999") << 99999999999.0
                                << -99999999999.0;
}

void TestWindowLevel::firstWindowFromTexts()
{
    QFETCH(QByteArray, center);
    QFETCH(QByteArray, width);
    QFETCH(double, expectedCenter);
    QFETCH(double, expectedWidth);

    DcmDataset dataset;
    // Null texts insert nothing, so those rows test absent attributes, while the empty row inserts
    // empty strings.
    if (!center.isNull())
        QVERIFY(dataset.putAndInsertString(DCM_WindowCenter, center.constData()).good());
    if (!width.isNull())
        QVERIFY(dataset.putAndInsertString(DCM_WindowWidth, width.constData()).good());
    const VoiWindow window = firstWindow(dataset);
    QCOMPARE(window.center, expectedCenter);
    QCOMPARE(window.width, expectedWidth);
}

void TestWindowLevel::firstWindowOnlyAtTopLevel()
{
    DcmDataset dataset;
    DcmItem *item = nullptr;
    // Position -2 asks DCMTK to append a new item, so the window attributes exist only inside the
    // sequence and firstWindow must still give 0 and 0.
    QVERIFY(dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2).good());
    item->putAndInsertString(DCM_WindowCenter, "40");
    item->putAndInsertString(DCM_WindowWidth, "400");
    const VoiWindow window = firstWindow(dataset);
    QCOMPARE(window.center, 0.0);
    QCOMPARE(window.width, 0.0);
}

void TestWindowLevel::windowChangedStoresCentreThenWidth()
{
    // The press stores (30,30); onWindowChanged then sets centre 40 and width 400 without asking
    // for a render.
    press({30, 30});
    m_view->onWindowChanged(40, 400);
    QCOMPARE(m_view->windowCenter(), 40);
    QCOMPARE(m_view->windowWidth(), 400);
    QCOMPARE(m_requests->count(), 0);

    // The stored position was forgotten: the first move after a load only records where the mouse is.
    move({50, 10});
    QCOMPARE(m_view->windowCenter(), 40);
    QCOMPARE(m_view->windowWidth(), 400);
}

void TestWindowLevel::dragRightAndUp()
{
    m_view->onWindowChanged(40, 400);
    press({100, 100});
    move({110, 95});
    // From (100,100) to (110,95): 10 px right adds 10 × 8 to the centre, 40 → 120, and 5 px up
    // adds 5 × 8 to the width, 400 → 440.
    QCOMPARE(m_view->windowCenter(), 120);
    QCOMPARE(m_view->windowWidth(), 440);
    QCOMPARE(m_requests->count(), 1);
    // Width first, centre second.
    QCOMPARE(m_requests->at(0), QVariantList({440, 120}));

    // Left and down, relative to the last move.
    move({105, 100});
    // Now 5 px left and 5 px down: the centre becomes 120 − 40 = 80 and the width 440 − 40 = 400.
    QCOMPARE(m_view->windowCenter(), 80);
    QCOMPARE(m_view->windowWidth(), 400);
}

void TestWindowLevel::pressAtXZeroSkipsCentreOnce()
{
    // No window was loaded, so both start at 0; after a press at x = 0 the first move leaves the
    // centre alone, while the width still grows by 5 × 8 = 40.
    press({0, 50});
    move({10, 45});
    QCOMPARE(m_view->windowCenter(), 0);
    QCOMPARE(m_view->windowWidth(), 40);
    // The next move is measured from (10,45): 5 right and 5 up give centre 40 and width 80, and
    // both moves asked for a render.
    move({15, 40});
    QCOMPARE(m_view->windowCenter(), 40);
    QCOMPARE(m_view->windowWidth(), 80);
    QCOMPARE(m_requests->count(), 2);
}

void TestWindowLevel::otherButtonsDoNotDragButPressMoves_data()
{
    QTest::addColumn<int>("buttonValue");

    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestWindowLevel::otherButtonsDoNotDragButPressMoves()
{
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);

    m_view->onWindowChanged(40, 400);
    // A right or middle press followed by a drag changes nothing and requests nothing.
    press({100, 100}, button);
    move({150, 50}, button);
    QCOMPARE(m_view->windowCenter(), 40);
    QCOMPARE(m_view->windowWidth(), 400);
    QCOMPARE(m_requests->count(), 0);

    // The press still stored its position: a left-button move is measured from there.
    move({110, 100}, Qt::LeftButton | button);
    // The left-button move is measured from the press at (100,100), not from (150,50): 10 right
    // gives 40 + 80 = 120 and no vertical change keeps 400, so moves without the left button leave
    // the stored position as it was.
    QCOMPARE(m_view->windowCenter(), 120);
    QCOMPARE(m_view->windowWidth(), 400);
}

// The width stops at the smallest the library takes, however far the drag goes, and widens again at once.
void TestWindowLevel::widthStopsAtLibrarysSmallest()
{
    // Starting from width 16, 2 px down would take it to 16 − 16 = 0, below the smallest, so it
    // stops there.
    m_view->onWindowChanged(100, 16);
    press({50, 50});
    move({50, 52});
    QCOMPARE(m_view->windowWidth(), SmallestWindowWidth);
    // 8 more px down would reach −64 from the floor, yet the width stays at the smallest, because
    // the clamp applies to the stored width and not only to what is sent.
    move({50, 60});
    QCOMPARE(m_view->windowWidth(), SmallestWindowWidth);
    QCOMPARE(m_requests->last(), QVariantList({SmallestWindowWidth, 100.0}));
    move({50, 40});
    // 20 px up is measured as 160 from the floor, not from a running total below it.
    QCOMPARE(m_view->windowWidth(), SmallestWindowWidth + 160);
    QCOMPARE(m_requests->last(), QVariantList({SmallestWindowWidth + 160, 100.0}));
}

void TestWindowLevel::dragStep_data()
{
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("step");
    // As the rows show, the step is range / 16 when that is under eight and eight otherwise: 128 /
    // 16 is exactly 8, 12 / 16 = 0.75, 1 / 16 = 0.0625, and a zero range falls back to 8.
    QTest::newRow("12 bits") << 0.0 << 4095.0 << 8.0;
    QTest::newRow("8 bits") << 0.0 << 255.0 << 8.0;
    QTest::newRow("crossed in 16 pixels") << -64.0 << 64.0 << 8.0;
    QTest::newRow("SUV") << 0.0 << 12.0 << 0.75;
    QTest::newRow("parametric map") << -0.5 << 0.5 << 1.0 / 16;
    QTest::newRow("flat") << 7.0 << 7.0 << 8.0;
    QTest::newRow("no range") << 0.0 << 0.0 << 8.0;
}

// Images keep the usual eight units a pixel unless their range is crossed in fewer than 16 pixels.
void TestWindowLevel::dragStep()
{
    QFETCH(double, lowest);
    QFETCH(double, highest);
    QFETCH(double, step);
    QCOMPARE(windowDragStep(lowest, highest), step);

    // Centre 0.5 and width 2 keep small steps visible; the move is 3 right and 2 up, so with step
    // 0.75 the centre becomes 2.75 and the width 3.5.
    m_view->onWindowChanged(0.5, 2);
    m_view->setDragStep(windowDragStep(lowest, highest));
    press({50, 50});
    move({53, 48});
    QCOMPARE(m_view->windowCenter(), 0.5 + 3 * step);
    // qMax allows for tiny steps that would leave the width under the smallest the library takes.
    QCOMPARE(m_view->windowWidth(), qMax(SmallestWindowWidth, 2 + 2 * step));
}

void TestWindowLevel::resizeAsksForRenderWithWorkingWindow()
{
    // A resize alone asks for a render with the stored window, width 400 then centre 40; it may
    // ask more than once, so only the last request is checked.
    m_view->onWindowChanged(40, 400);
    m_view->resize(500, 350);
    QVERIFY(m_requests->count() >= 1);
    QCOMPARE(m_requests->last(), QVariantList({400, 40}));
}

void TestWindowLevel::resetForgetsEverything()
{
    m_view->onWindowChanged(40, 400);
    press({100, 100});
    // resetWindowState zeroes centre and width and drops the press position; otherwise the move
    // below, 10 right and 10 up, would give 80 and 80.
    m_view->resetWindowState();
    QCOMPARE(m_view->windowCenter(), 0);
    QCOMPARE(m_view->windowWidth(), 0);
    move({110, 90});
    QCOMPARE(m_view->windowCenter(), 0);
    QCOMPARE(m_view->windowWidth(), 0);
}

QTEST_MAIN(TestWindowLevel)
#include "tst_windowlevel.moc"
