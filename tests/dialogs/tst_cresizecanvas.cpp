// The picture canvas: the picture stretched to the canvas whatever its
// proportions, SetPicture asked once, NewPaint raised with or without a picture.

#include "widgets/cresizecanvas.h"

#include <QPainter>
#include <QTest>

namespace
{

// Four coloured quadrants, so scaling shows where each part lands.
QImage quadrants(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    p.fillRect(0, 0, w, h, Qt::red);
    p.fillRect(w, 0, size.width() - w, h, Qt::green);
    p.fillRect(0, h, w, size.height() - h, Qt::blue);
    p.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
    return image;
}

QImage render(CResizeCanvas& canvas)
{
    // Opening the canvas and then grabbing it gives the picture as drawn; `stretchesToFill` calls
    // this twice on one canvas and still expects a single SetPicture call.
    canvas.Open();
    return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestCResizeCanvas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stretchesToFill_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("128 x 128 at half size") << QSize(128, 128);
        QTest::newRow("100 x 50 stretched") << QSize(100, 50);
        QTest::newRow("16 x 16 enlarged") << QSize(16, 16);
    }

    void stretchesToFill()
    {
        QFETCH(QSize, picture);
        CResizeCanvas canvas;
        canvas.resize(64, 64);
        int asked = 0;
        canvas.onSetPicture([&] {
            ++asked;
            return quadrants(picture);
        });
        // The result of the first render is kept; the second render only shows whether the picture
        // is asked for again.
        const QImage image = render(canvas);
        render(canvas);
        QCOMPARE(asked, 1);
        QCOMPARE(image.size(), QSize(64, 64));
        // Each quadrant of the picture covers the same quadrant of the canvas,
        // to the corners: the proportions are not kept.
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(61, 2), QColor(Qt::green));
        QCOMPARE(image.pixelColor(2, 61), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(61, 61), QColor(Qt::yellow));
        // Pixels 29 and 34 lie either side of the canvas centre at 32, so the quadrant borders
        // land in the middle for all three sizes, including the 100 x 50 picture.
        QCOMPARE(image.pixelColor(29, 29), QColor(Qt::red));
        QCOMPARE(image.pixelColor(34, 34), QColor(Qt::yellow));
    }

    void newPaintWithoutPicture()
    {
        CResizeCanvas canvas;
        canvas.resize(40, 30);
        int painted = 0;
        canvas.onNewPaint([&](QPainter& g) {
            ++painted;
            g.fillRect(30, 20, 10, 10, Qt::magenta);
        });
        const QImage image = render(canvas);
        // No SetPicture handler is set, so MyPicture stays null and only the NewPaint handler
        // draws.
        QVERIFY(canvas.MyPicture.isNull());
        // At least once rather than exactly once, because a grab may paint the widget more than
        // once.
        QVERIFY(painted >= 1);
        QCOMPARE(image.pixelColor(35, 25), QColor(Qt::magenta));
        // Pixel (5, 5) lies outside the 10 x 10 rectangle at (30, 20), so it must keep the canvas
        // background.
        QVERIFY(image.pixelColor(5, 5) != QColor(Qt::magenta));
    }

    // NewPaint draws over the picture, not under it.
    void newPaintAfterPicture()
    {
        CResizeCanvas canvas;
        canvas.resize(64, 64);
        canvas.onSetPicture([] {
            return quadrants({8, 8});
        });
        canvas.onNewPaint([&](QPainter& g) {
            canvas.DrawCautionIcon(g);
        });
        const QImage image = render(canvas);
        CResizeCanvas bare;
        bare.resize(64, 64);
        bare.onSetPicture([] {
            return quadrants({8, 8});
        });
        const QImage plain = render(bare);
        // The left half and the top half match the canvas without NewPaint. Only the lower right
        // quarter differs, so the caution icon draws there and nowhere else.
        QCOMPARE(image.copy(0, 0, 32, 64), plain.copy(0, 0, 32, 64));
        QCOMPARE(image.copy(0, 0, 64, 32), plain.copy(0, 0, 64, 32));
        QVERIFY(image.copy(32, 32, 32, 32) != plain.copy(32, 32, 32, 32));
    }
};

QTEST_MAIN(TestCResizeCanvas)
#include "tst_cresizecanvas.moc"
