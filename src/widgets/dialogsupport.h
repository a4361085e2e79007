#pragma once

// Small helpers every window shares: the program's "System" font, whether a
// palette is dark, and the two ways windows place themselves on the main
// screen.
// Main thread only (they read the application's font and screens).

#include <QFont>
#include <QLabel>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace Dialogs
{

// The application's default family at a size in pixels.
[[nodiscard]] QFont systemFont(int pixelSize, bool bold = false);

// Makes a one-line label's font smaller, a pixel at a time down to 9 pixels,
// until its text fits the label's width. The designed sizes were made for a
// narrower system font than most Linux desktops have; this keeps the designed
// bounds without cutting texts off.
void fitFontToWidth(QLabel* label);

// A dark palette: text lighter than the window behind it.
[[nodiscard]] bool isDark(const QPalette& palette);

// The main screen's bounds; a 1024 x 768 rectangle when there is no screen.
[[nodiscard]] QRect mainScreenGeometry();
// Its free area, without the desktop's panels; the same fallback.
[[nodiscard]] QRect mainScreenAvailableGeometry();

// Centred on a screen of the given size: left = width / 2 - window width / 2,
// top = height / 2 - window height / 2, each division dropping the remainder.
[[nodiscard]] QPoint centredOnScreen(QSize screen, QSize window);

// Centred horizontally with the window's lower edge on the screen's
// horizontal centre line: top = height / 2 - window height.
[[nodiscard]] QPoint aboveScreenCentre(QSize screen, QSize window);

// The available areas of every screen (without panels and docks), the
// primary screen's first; empty when there is no screen.
[[nodiscard]] QList<QRect> availableAreas();

// Whether a window with this frame can be reached and dragged: its top edge
// lies on one of the areas and at least MinimumReachableWidth pixels of its
// width lie over that same area. Answers the index of that area, or -1.
inline constexpr int MinimumReachableWidth = 100;
// (Position and size apart: a stored position near the ends of int would
// overflow a QRect.)
[[nodiscard]] qsizetype reachableArea(QPoint topLeft, QSize size, const QList<QRect>& areas);

} // namespace Dialogs
