#include "widgets/globalpictures.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStyle>

#include <optional>

namespace Globals
{

namespace
{

// Each picture is built the first time a window asks for it: most runs
// show only the grey disc at start, and decoding the artwork of all of them
// would delay the first frame. Once built, a picture is kept.
struct Pictures {
    std::optional<QImage> normal, grey, red, green, smallAlert, smallBlueFolder;
};

Pictures& pictures()
{
    static Pictures p;
    return p;
}

QString sourcePath(const QString& name)
{
    return QStringLiteral(":/pictures/") + name + QStringLiteral(".png");
}

// A source picture, decoded for the picture being built (each is used by
// one or two pictures, each built once: none is kept decoded).
QImage sourcePicture(const QString& name)
{
    QImage image(sourcePath(name));
    if (name == QLatin1String("bluefolder"))
        image = whiteTransparent(image);
    return image;
}

// Pixels per logical pixel the pictures are built with: 2 on a screen
// scaled by more than 1 (the 256-pixel artwork then shows at full
// detail), 1 otherwise, where the pictures are exactly what a plain
// 128-pixel build gives.
int pictureScale()
{
    return (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) ? 2 : 1;
}

// A 128 x 128 disc (logical size): the coloured picture scaled from cd1's
// rectangle, its alpha taken from the disc's mask.
QImage buildDisc(const QString& colouredName, int scale)
{
    const int side = 128 * scale;
    // Only cd1's size is needed: read from its header, not decoded.
    const QSize cd1 = QImageReader(sourcePath(QStringLiteral("cd1"))).size();
    const QImage coloured = sourcePicture(colouredName);
    const QImage mask = sourcePicture(QStringLiteral("cd1alpha"));

    QImage disc(side, side, QImage::Format_ARGB32);
    disc.fill(Qt::white);
    {
        QPainter p(&disc);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, side, side), coloured, QRectF(0, 0, cd1.width(), cd1.height()));
    }
    // The mask's grey level is the disc's opacity (white opaque). Copied pixel
    // by pixel: painting into a grey-scale image or setAlphaChannel dither the
    // edge into a dotted rim.
    const QImage alpha = mask.convertToFormat(QImage::Format_Grayscale8).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(disc.scanLine(y));
        const uchar* a = alpha.constScanLine(y);
        for (int x = 0; x < side; ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a[x]);
    }
    disc.setDevicePixelRatio(scale);
    return disc;
}

} // namespace

QImage whiteTransparent(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00ffffffu) == 0x00ffffffu)
                line[x] = 0;
        }
    }
    return image;
}

namespace
{

QImage buildSmallAlert(int scale)
{
    // The caution icon is drawn at 32 x 32 and reduced to 16 x 16. It keeps
    // the icon's own transparency, so its edges blend without a white halo.
    QImage scratch(32, 32, QImage::Format_ARGB32);
    scratch.fill(Qt::transparent);
    {
        QPainter painter(&scratch);
        const QIcon caution = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        caution.paint(&painter, QRect(0, 0, 32, 32));
    }
    QImage alert = whiteTransparent(scratch.scaled(16 * scale, 16 * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    alert.setDevicePixelRatio(scale);
    return alert;
}

QImage buildSmallBlueFolder(int scale)
{
    const QImage folder = sourcePicture(QStringLiteral("bluefolder"));
    QImage small(16 * scale, 16 * scale, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 16 * scale, 16 * scale), folder, QRectF(0, 0, 32, 32));
    }
    QImage result = whiteTransparent(small);
    result.setDevicePixelRatio(scale);
    return result;
}

// The picture in slot, built by build on first use. Null without a
// QGuiApplication (the scale and the caution icon need one).
template<typename Build>
const QImage& built(std::optional<QImage>& slot, Build build)
{
    static const QImage none;
    if (!slot) {
        if (!qGuiApp)
            return none;
        slot = build(pictureScale());
    }
    return *slot;
}

} // namespace

const QImage& CDIcon_normal()
{
    return built(pictures().normal, [](int scale) {
        return buildDisc(QStringLiteral("cd1"), scale);
    });
}
const QImage& CDIcon_grey()
{
    return built(pictures().grey, [](int scale) {
        return buildDisc(QStringLiteral("cdicongrey"), scale);
    });
}
const QImage& CDIcon_red()
{
    return built(pictures().red, [](int scale) {
        return buildDisc(QStringLiteral("cdiconred"), scale);
    });
}
const QImage& CDIcon_green()
{
    return built(pictures().green, [](int scale) {
        return buildDisc(QStringLiteral("cdicongreen"), scale);
    });
}
const QImage& SmallAlertIcon()
{
    return built(pictures().smallAlert, buildSmallAlert);
}
const QImage& SmallBlueFolder()
{
    return built(pictures().smallBlueFolder, buildSmallBlueFolder);
}

void BuildPictures()
{
    (void)CDIcon_normal();
    (void)CDIcon_grey();
    (void)CDIcon_red();
    (void)CDIcon_green();
    (void)SmallAlertIcon();
    (void)SmallBlueFolder();
}

} // namespace Globals
