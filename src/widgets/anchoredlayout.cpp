/*
 * Places each registered widget at bounds drawn for the design size and places it again whenever
 * the container is resized. The constructor hooks the container's events, place stores or replaces
 * a widget's entry and sets its geometry at once, and boundsFor shifts or stretches the stored
 * bounds by how far the container differs from the design size.
 */
#include "widgets/anchoredlayout.h"

#include <QEvent>

#include <algorithm>

AnchoredLayout::AnchoredLayout(QWidget* container, QSize designSize)
    : QObject(container)
    , m_container(container)
    , m_design(designSize)
{
    container->installEventFilter(this);
}

void AnchoredLayout::place(QWidget* widget, QRect bounds, Anchors anchors)
{
    const auto placed = std::find_if(m_items.begin(), m_items.end(), [widget](const Item& item) {
        return item.widget == widget;
    });
    if (placed != m_items.end())
        *placed = {widget, bounds, anchors};
    else
        m_items.append({widget, bounds, anchors});
    // Falls back to the design size while the container's size is invalid.
    widget->setGeometry(boundsFor(widget, m_container->size().isValid() ? m_container->size() : m_design));
}

QRect AnchoredLayout::boundsFor(QWidget* widget, QSize size) const
{
    for (const Item& item : m_items) {
        if (item.widget != widget)
            continue;
        QRect r = item.bounds;
        // With a 400 x 300 design and a 500 x 300 container, dw is 100: Left|Right stretches an
        // 80-wide control to 180, and Right alone moves a left edge at 10 to 110. A stretched
        // width is clamped at 0 when the container shrinks.
        const int dw = size.width() - m_design.width();
        const int dh = size.height() - m_design.height();
        if (item.anchors.testFlag(Right)) {
            if (item.anchors.testFlag(Left))
                r.setWidth(std::max(0, r.width() + dw));
            else
                r.moveLeft(r.left() + dw);
        }
        if (item.anchors.testFlag(Bottom)) {
            if (item.anchors.testFlag(Top))
                r.setHeight(std::max(0, r.height() + dh));
            else
                r.moveTop(r.top() + dh);
        }
        return r;
    }
    // A widget never placed keeps its current geometry.
    return widget->geometry();
}

void AnchoredLayout::apply(QSize size)
{
    for (const Item& item : std::as_const(m_items)) {
        // An entry whose widget was deleted stays in the list but is skipped.
        if (item.widget)
            item.widget->setGeometry(boundsFor(item.widget, size));
    }
}

bool AnchoredLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_container && event->type() == QEvent::Resize)
        apply(m_container->size());
    // Passing the event on lets the container still receive its resize.
    return QObject::eventFilter(watched, event);
}
