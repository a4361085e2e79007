/*
 * Window helpers: a sized copy of the application font, label shrinking, palette darkness, screen
 * bounds with a 1024 x 768 fallback, and placement arithmetic.
 */
#include "widgets/dialogsupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

#include <algorithm>

namespace Dialogs
{

QFont systemFont(int pixelSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void fitFontToWidth(QLabel* label)
{
    QFont font = label->font();
    int size = font.pixelSize();
    // A font sized in points reports no pixel size and is left as it is.
    if (size <= 0)
        return;
    // The loop stops at 9 pixels even when the text still does not fit.
    while (size > 9 && QFontMetrics(font).horizontalAdvance(label->text()) > label->width()) {
        font.setPixelSize(--size);
    }
    label->setFont(font);
}

bool isDark(const QPalette& palette)
{
    // Equal lightness counts as not dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QRect mainScreenGeometry()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    return {0, 0, 1024, 768};
}

QRect mainScreenAvailableGeometry()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return {0, 0, 1024, 768};
}

QPoint centredOnScreen(QSize screen, QSize window)
{
    // A 1920 x 1080 screen and a 500 x 301 window give 960 - 250 = 710 and 540 - 150 = 390.
    return {screen.width() / 2 - window.width() / 2, screen.height() / 2 - window.height() / 2};
}

QPoint aboveScreenCentre(QSize screen, QSize window)
{
    // With the same sizes the top is 540 - 301 = 239.
    return {screen.width() / 2 - window.width() / 2, screen.height() / 2 - window.height()};
}

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    // The primary screen comes first, so it wins when several areas qualify.
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    return areas;
}

qsizetype reachableArea(QPoint topLeft, QSize size, const QList<QRect>& areas)
{
    // In 64 bits: a stored position near the ends of int must not wrap round
    // onto a screen.
    const qint64 left = topLeft.x();
    const qint64 right = left + size.width();
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const QRect& area = areas[i];
        // The top edge must lie within the area's rows, both ends included.
        if (topLeft.y() < area.top() || topLeft.y() > area.bottom())
            continue;
        // With an area at x 0, 1920 wide, and a window at 1850, 400 wide, the overlap is 1920 -
        // 1850 = 70, below the minimum, so the next area is tried.
        const qint64 overlap = std::min<qint64>(right, qint64(area.x()) + area.width()) - std::max<qint64>(left, area.x());
        if (overlap >= MinimumReachableWidth)
            return i;
    }
    return -1;
}

} // namespace Dialogs
