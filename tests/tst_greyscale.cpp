// Qt
#include <QImage>
#include <QPixmap>
#include <QRandomGenerator>
#include <QtTest>

// Kestrin
#include "engine/imaging/dicomrender.h"
#include "engine/imaging/greyscale.h"

namespace {

// An 8-bit grey picture of noise, so that every weight shows in the result.
QImage noise(int width, int height, quint32 seed)
{
    // An indexed image whose table maps index i to grey i, so every pixel byte is its own grey
    // level.
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> greys(256);
    for (int i = 0; i < 256; ++i)
        greys[i] = qRgb(i, i, i);
    image.setColorTable(greys);
    // A fixed seed makes each run draw the same noise, so a failing row fails the same way again.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = uchar(random.bounded(256));
    }
    return image;
}

// What Qt itself makes of the picture.
QImage qtScaled(const QImage &image, int width, int height)
{
    // Converting to RGB32 gives the format that smoothScaledGrey is checked to return, so the two
    // images can be compared whole.
    return QPixmap::fromImage(image)
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The grey smooth scaling that stands in for Qt's: the same pixels in every direction and ratio.
class TestGreyscale : public QObject
{
    Q_OBJECT

private slots:
    void matchesQtSmoothScaling_data();
    void matchesQtSmoothScaling();
    void scaledToPaneMatchesQt_data();
    void scaledToPaneMatchesQt();
    void emptySizes();
};

void TestGreyscale::matchesQtSmoothScaling_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");

    // Each row pairs a source size with a target size. The rows cover shrinking, enlarging, each
    // axis going its own way, a one-pixel source or target, and no change, and every one is
    // compared pixel for pixel with Qt's result.
    QTest::newRow("down, 512 to the pane as opened") << QSize(512, 512) << QSize(246, 246);
    QTest::newRow("down, odd ratio") << QSize(255, 255) << QSize(100, 77);
    // 1000 to 95 across and 900 to 80 along are ratios above 10 and 11, so each target pixel is
    // built from more than ten source pixels in each direction.
    QTest::newRow("down, more than 8 taps") << QSize(1000, 900) << QSize(95, 80);
    QTest::newRow("down, to one pixel") << QSize(37, 23) << QSize(1, 1);
    QTest::newRow("down, barely") << QSize(513, 300) << QSize(512, 299);
    QTest::newRow("up, enlarged pane") << QSize(255, 255) << QSize(768, 700);
    QTest::newRow("up, from one pixel") << QSize(1, 1) << QSize(5, 7);
    QTest::newRow("up, from a column") << QSize(1, 9) << QSize(40, 30);
    QTest::newRow("same size") << QSize(33, 17) << QSize(33, 17);
    QTest::newRow("up across, down along") << QSize(100, 300) << QSize(150, 120);
    QTest::newRow("down across, up along") << QSize(300, 100) << QSize(120, 150);
}

void TestGreyscale::matchesQtSmoothScaling()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);

    const QImage image = noise(source.width(), source.height(), 7);
    const QImage scaled = smoothScaledGrey(image, target.width(), target.height());
    // The format is checked on its own first, so a format mismatch shows as that and not as a
    // difference of pixels.
    QCOMPARE(scaled.format(), QImage::Format_RGB32);
    // Exact equality with no tolerance: a single grey level off in any pixel fails the row.
    QCOMPARE(scaled, qtScaled(image, target.width(), target.height()));
}

void TestGreyscale::scaledToPaneMatchesQt_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<bool>("colour");

    // Each row gives a source size, a pane size, and whether the picture is turned into RGB32
    // before scaling.
    QTest::newRow("grey, wide pane") << QSize(512, 512) << QSize(348, 302) << false;
    QTest::newRow("grey, tall image") << QSize(200, 600) << QSize(400, 300) << false;
    QTest::newRow("grey, larger pane") << QSize(64, 48) << QSize(1024, 768) << false;
    QTest::newRow("grey, pane of its size") << QSize(300, 200) << QSize(300, 400) << false;
    QTest::newRow("RGB32 picture, Qt's own path") << QSize(50, 40) << QSize(300, 200) << true;
}

void TestGreyscale::scaledToPaneMatchesQt()
{
    QFETCH(QSize, source);
    QFETCH(QSize, pane);
    QFETCH(bool, colour);

    QImage image = noise(source.width(), source.height(), 11);
    // The picture becomes RGB32. Since red, green and blue are equal in a grey pixel, the swap
    // leaves the pixels grey and only the format changes.
    if (colour)
        image = image.convertToFormat(QImage::Format_RGB32).rgbSwapped();
    // Qt keeps the aspect ratio inside the pane. For example, 512 x 512 into 348 x 302 gives 302 x
    // 302, and 200 x 600 into 400 x 300 gives 100 x 300.
    const QImage expected =
        QPixmap::fromImage(image).scaled(pane, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
    QCOMPARE(scaledToPane(image, pane).toImage(), expected);
}

void TestGreyscale::emptySizes()
{
    const QImage image = noise(4, 4, 3);
    // A zero target side, a null source and an empty pane each give a null result rather than an
    // image.
    QVERIFY(smoothScaledGrey(image, 0, 4).isNull());
    QVERIFY(smoothScaledGrey(QImage(), 4, 4).isNull());
    QVERIFY(scaledToPane(image, QSize(0, 0)).isNull());
}

QTEST_MAIN(TestGreyscale)
#include "tst_greyscale.moc"
