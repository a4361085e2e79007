/*
 * Builds and runs the About window. A single shared instance is held in a QPointer, and the window
 * deletes itself on close, so ShowShared makes a new window after each close. The constructor
 * places the icon, name, version and link labels on a fixed-size white window, lays a focusable
 * click area over the link and centres the window on the main screen. An event filter on that area
 * opens the home page and draws its focus frame, and the menu's signals act only while this window
 * is active.
 */
#include "about/aboutbox.h"

#include "widgets/cresizecanvas.h"
#include "widgets/dialogsupport.h"
#include "widgets/globalpictures.h"
#include "widgets/menu.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

namespace
{

QPointer<AboutBox>& sharedBox()
{
    // QPointer clears itself when the window is deleted on close, so SharedInstance then returns
    // nullptr.
    static QPointer<AboutBox> box;
    return box;
}

QLabel* centredLabel(QWidget* parent, const char* name, QRect bounds, int pixels)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // No accessible name: a screen reader reads the label's text.
    label->setGeometry(bounds);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    return label;
}

} // namespace

AboutBox* AboutBox::SharedInstance()
{
    return sharedBox().data();
}

AboutBox* AboutBox::ShowShared(const QUrl& homepage, QWidget* parent)
{
    AboutBox* box = sharedBox();
    // `homepage` and `parent` are used only when a new window is made; an open window keeps the
    // ones it was made with.
    if (!box) {
        box = new AboutBox(homepage, parent);
        sharedBox() = box;
    }
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

AboutBox::AboutBox(const QUrl& homepage, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_homepage(homepage)
{
    setObjectName(QStringLiteral("AboutBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("About: Kestrow"));
    setFixedSize(WindowSize);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    CResizeCanvas1 = new CResizeCanvas(this);
    CResizeCanvas1->setObjectName(QStringLiteral("CResizeCanvas1"));
    CResizeCanvas1->setAccessibleName(tr("Disc"));
    CResizeCanvas1->setGeometry(118, 9, 64, 64);
    // The canvas is given a function that returns the picture, not the picture itself.
    CResizeCanvas1->onSetPicture([] {
        return Globals::CDIcon_normal();
    });

    StaticText1 = centredLabel(this, "StaticText1", {20, 77, 260, 20}, 16);
    StaticText1->setText(QStringLiteral("Kestrow"));
    VersionText = centredLabel(this, "VersionText", {20, 97, 260, 16}, 10);
    VersionText->setText(tr("version: 4.0"));

    StaticText2 = centredLabel(this, "StaticText2", {20, 147, 260, 20}, 12);
    QFont link = StaticText2->font();
    link.setUnderline(true);
    StaticText2->setFont(link);
    QPalette blue = StaticText2->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    StaticText2->setPalette(blue);
    Canvas1 = new QWidget(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    // Canvas1 has the link label's top and height and sits inside its width. Because it is created
    // after StaticText2, it lies above the text and receives its clicks and keys.
    Canvas1->setGeometry(49, 147, 202, 20);
    Canvas1->setCursor(Qt::PointingHandCursor);
    Canvas1->installEventFilter(this);
    // The link reads as what it opens, the program's manual; the address
    // itself is its tool tip. It takes the keyboard focus and opens with
    // Space or Return.
    StaticText2->setText(tr("Kestrow Manual"));
    const QString address = homepage.toDisplayString(QUrl::PreferLocalFile);
    StaticText2->setToolTip(address);
    Canvas1->setToolTip(address);
    Canvas1->setAccessibleName(StaticText2->text());
    Canvas1->setAccessibleDescription(address);
    Canvas1->setFocusPolicy(Qt::StrongFocus);

    const QRect screen = Dialogs::mainScreenGeometry();
    // The centring offset is added to the screen's top left, so the window lands on the main
    // screen even when that screen does not start at the origin.
    setGeometry(QRect(screen.topLeft() + Dialogs::centredOnScreen(screen.size(), WindowSize), WindowSize));

    // File > Close closes the window while it is in front; its shortcut and
    // Quit's work here too.
    Menu* menu = Menu::shared();
    menu->addWindowShortcuts(this);
    connect(menu, &Menu::EnableMenuItems, this, &AboutBox::EnableMenuItems);
    connect(menu->FileClose(), &QAction::triggered, this, &AboutBox::FileClose);
}

void AboutBox::EnableMenuItems()
{
    // The item is left as it is when another window is in front, so that window decides whether it
    // is enabled.
    if (isActiveWindow())
        Menu::shared()->FileClose()->setEnabled(true);
}

void AboutBox::FileClose()
{
    // Each window that connects to the shared Close action gets every trigger, so this test makes
    // sure only the front window closes.
    if (isActiveWindow())
        close();
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only Canvas1 is filtered; events for any other object go through the normal handling.
    if (watched != Canvas1)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        QDesktopServices::openUrl(m_homepage);
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            QDesktopServices::openUrl(m_homepage);
            return true;
        }
        // Other keys, such as Tab, go on to the normal handling so the focus can still move.
        break;
    }
    case QEvent::Paint:
        // The focus frame around the link's text.
        if (Canvas1->hasFocus()) {
            QPainter painter(Canvas1);
            QStyleOptionFocusRect frame;
            frame.initFrom(Canvas1);
            // The frame is the text's width plus 6 pixels, centred in Canvas1. For example, 100
            // pixels of text in the 202-pixel area gives a width of 106 and a left edge of (202 −
            // 106) / 2 = 48.
            const int width = StaticText2->fontMetrics().horizontalAdvance(StaticText2->text()) + 6;
            frame.rect = QRect((Canvas1->width() - width) / 2, 0, width, Canvas1->height());
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, Canvas1);
        }
        // Every paint event is consumed, so Canvas1 draws nothing when it does not have the focus.
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // A repaint is needed so the focus frame is drawn when the area gains the focus and
        // removed when it loses it.
        Canvas1->update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
