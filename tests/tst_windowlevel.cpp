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
#include "engine/imaging/dicomrender.h"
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
    void widthBelowOneAndBack();
    void resizeAsksForRenderWithWorkingWindow();
    void resetForgetsEverything();

private:
    void press(QPoint position, Qt::MouseButton button = Qt::LeftButton);
    void move(QPoint position, Qt::MouseButtons buttons = Qt::LeftButton);

    QKestrinGraphicsView *m_view = nullptr;
    QSignalSpy *m_requests = nullptr;
};

void TestWindowLevel::init()
{
    m_view = new QKestrinGraphicsView;
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_requests = new QSignalSpy(m_view, &QKestrinGraphicsView::onApplyWindowWidthCenter);
}

void TestWindowLevel::cleanup()
{
    delete m_requests;
    m_requests = nullptr;
    delete m_view;
    m_view = nullptr;
}

// The view gets its mouse events through its viewport, in viewport coordinates.
void TestWindowLevel::press(QPoint position, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, position, button, button, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &event);
}

void TestWindowLevel::move(QPoint position, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, position, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &event);
}

void TestWindowLevel::firstWindowFromTexts_data()
{
    QTest::addColumn<QByteArray>("center");
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<int>("expectedCenter");
    QTest::addColumn<int>("expectedWidth");

    // A null text stands for a missing attribute.
    QTest::newRow("plain") << QByteArray("40") << QByteArray("400") << 40 << 400;
    QTest::newRow("missing both") << QByteArray() << QByteArray() << 0 << 0;
    QTest::newRow("missing width") << QByteArray("40") << QByteArray() << 40 << 0;
    QTest::newRow("first of several values") << QByteArray("40\\60") << QByteArray("400\\1500") << 40 << 400;
    QTest::newRow("decimal cut towards zero") << QByteArray("127.9") << QByteArray("-0.5") << 127 << 0;
    QTest::newRow("negative") << QByteArray("-1000") << QByteArray("-20") << -1000 << -20;
    QTest::newRow("garbled") << QByteArray("abc") << QByteArray("x400") << 0 << 0;
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << 0 << 0;
    QTest::newRow("leading blanks and sign") << QByteArray(" +12") << QByteArray(" 7 ") << 12 << 7;
    QTest::newRow("beyond int") << QByteArray("99999999999") << QByteArray("-99999999999") << INT_MAX
                                << INT_MIN;
}

void TestWindowLevel::firstWindowFromTexts()
{
    QFETCH(QByteArray, center);
    QFETCH(QByteArray, width);
    QFETCH(int, expectedCenter);
    QFETCH(int, expectedWidth);

    DcmDataset dataset;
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
    QVERIFY(dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2).good());
    item->putAndInsertString(DCM_WindowCenter, "40");
    item->putAndInsertString(DCM_WindowWidth, "400");
    const VoiWindow window = firstWindow(dataset);
    QCOMPARE(window.center, 0);
    QCOMPARE(window.width, 0);
}

void TestWindowLevel::windowChangedStoresCentreThenWidth()
{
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
    QCOMPARE(m_view->windowCenter(), 120);
    QCOMPARE(m_view->windowWidth(), 440);
    QCOMPARE(m_requests->count(), 1);
    // Width first, centre second.
    QCOMPARE(m_requests->at(0), QVariantList({440, 120}));

    // Left and down, relative to the last move.
    move({105, 100});
    QCOMPARE(m_view->windowCenter(), 80);
    QCOMPARE(m_view->windowWidth(), 400);
}

void TestWindowLevel::pressAtXZeroSkipsCentreOnce()
{
    press({0, 50});
    move({10, 45});
    QCOMPARE(m_view->windowCenter(), 0);
    QCOMPARE(m_view->windowWidth(), 40);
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
    press({100, 100}, button);
    move({150, 50}, button);
    QCOMPARE(m_view->windowCenter(), 40);
    QCOMPARE(m_view->windowWidth(), 400);
    QCOMPARE(m_requests->count(), 0);

    // The press still stored its position: a left-button move is measured from there.
    move({110, 100}, Qt::LeftButton | button);
    QCOMPARE(m_view->windowCenter(), 120);
    QCOMPARE(m_view->windowWidth(), 400);
}

void TestWindowLevel::widthBelowOneAndBack()
{
    m_view->onWindowChanged(100, 16);
    press({50, 50});
    move({50, 52});
    QCOMPARE(m_view->windowWidth(), 0);
    move({50, 60});
    QCOMPARE(m_view->windowWidth(), -64);
    QCOMPARE(m_requests->last(), QVariantList({-64, 100}));
    move({50, 40});
    QCOMPARE(m_view->windowWidth(), 96);
    QCOMPARE(m_requests->last(), QVariantList({96, 100}));
}

void TestWindowLevel::resizeAsksForRenderWithWorkingWindow()
{
    m_view->onWindowChanged(40, 400);
    m_view->resize(500, 350);
    QVERIFY(m_requests->count() >= 1);
    QCOMPARE(m_requests->last(), QVariantList({400, 40}));
}

void TestWindowLevel::resetForgetsEverything()
{
    m_view->onWindowChanged(40, 400);
    press({100, 100});
    m_view->resetWindowState();
    QCOMPARE(m_view->windowCenter(), 0);
    QCOMPARE(m_view->windowWidth(), 0);
    move({110, 90});
    QCOMPARE(m_view->windowCenter(), 0);
    QCOMPARE(m_view->windowWidth(), 0);
}

QTEST_MAIN(TestWindowLevel)
#include "tst_windowlevel.moc"
