/*
 * Builds and runs the main window. The constructor registers the single instance, lays out every
 * control at fixed bounds through AnchoredLayout, and wires the menu actions, timers and burner
 * callback. Open must follow construction: it restores the bounds stored in the BurnWindow
 * settings container, shows the window, loads and lists the burners, reselects the stored burner
 * and only then starts watching for device changes. Move and resize events write the bounds back
 * through StoreBounds once Open has finished. Burn list changes arrive through BurnListHost and
 * are folded into one total recomputation by a short single-shot timer.
 */
#include "mainwindow/window1.h"

#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/csuperlist.h"
#include "dialogs/addtoburnlistdialog.h"
#include "discread/discreader.h"
#include "settings/xmlmodule.h"
#include "volumeindex/volumenamepopup.h"
#include "widgets/anchoredlayout.h"
#include "widgets/canvas.h"
#include "widgets/dialogsupport.h"
#include "widgets/globalpictures.h"
#include "widgets/menu.h"
#include "widgets/popupmenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace
{

// A function-local static, so the pointer exists before any window does. QPointer becomes null
// again once the window is destroyed, and instance() then returns nullptr.
QPointer<Window1>& theWindow()
{
    static QPointer<Window1> window;
    return window;
}

using Dialogs::isDark;
using Dialogs::systemFont;

// Timers are returned stopped. Calling start() on a running one restarts its interval, so repeated
// triggers within it collapse into one timeout.
QTimer* singleShotTimer(QObject* parent, int msec)
{
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(msec);
    return timer;
}

} // namespace

Window1::Window1(QWidget* parent)
    : QMainWindow(parent)
{
    // Registered before any control is built, so instance() returns this window from the start.
    theWindow() = this;
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(tr("Kestrow 4"));
    // Closing does not delete the window; closeEvent queues the application's quit instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMenuBar(Menu::shared()->createMenuBar(this));

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("Content"));
    setCentralWidget(m_content);
    // The window cannot be made smaller than the size it opens with; a
    // stored size must reach MinimumContentSize to be restored.
    m_content->setMinimumSize(DefaultContentSize);
    m_content->setMaximumSize(32000, 32000);
    // The menu bar's height is added because DefaultContentSize measures only the content area
    // below it.
    resize(DefaultContentSize.width(), DefaultContentSize.height() + menuBar()->sizeHint().height());

    createControls();
    DiskRecordingModule::SetBurnHost(this);

    Menu* menu = Menu::shared();
    connect(menu, &Menu::EnableMenuItems, this, &Window1::EnableMenuItems);
    connect(menu->FileNew(), &QAction::triggered, this, &Window1::FileNew);
    connect(menu->FileOpen(), &QAction::triggered, this, &Window1::FileOpen);
    // Queued, so quit runs after the menu action's own handling has returned.
    connect(menu->FileQuit(), &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

Window1::~Window1()
{
    // The devices handler and burn host are cleared first, so neither reaches a window being
    // destroyed. The selected burner then stops notifying CCallBack1.
    DiskRecordingModule::SetDevicesChangedHandler({});
    DiskRecordingModule::SetBurnHost(nullptr);
    if (SelectedDevice)
        SelectedDevice->UnRegisterForCallback(CCallBack1);
}

Window1* Window1::instance()
{
    return theWindow();
}

void Window1::createControls()
{
    using A = AnchoredLayout::Anchor;
    m_layout = new AnchoredLayout(m_content, DefaultContentSize);
    const QFont system12 = systemFont(12);

    DevicePopup = new PopupMenu(m_content);
    DevicePopup->setObjectName(QStringLiteral("DevicePopup"));
    DevicePopup->setFont(system12);
    DevicePopup->addItem(tr("none"));
    m_layout->place(DevicePopup, {250, 8, 280, 20}, A::Left | A::Right);
    connect(DevicePopup, &PopupMenu::Change, this, &Window1::DevicePopup_Change);

    // The two captions right of the disc picture: a text longer than the
    // designed bounds (a translation) takes the free room up to the picture,
    // which ends at 148, then a smaller font. English fits as designed.
    const auto placeLabel = [this](QLabel* label, QRect bounds) {
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        // The label grows leftwards by what it lacks, but never past x=152. For example, a label
        // at left 155 and width 88 that needs 120 pixels lacks 32. This is capped at 155-152=3, so
        // its left becomes 152, and fitFontToWidth shrinks the font for the rest.
        bounds.setLeft(bounds.left() - std::clamp(needed - bounds.width(), 0, bounds.left() - 152));
        m_layout->place(label, bounds);
        Dialogs::fitFontToWidth(label);
    };
    StaticText1 = new QLabel(tr("Select Burner:"), m_content);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setFont(system12);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeLabel(StaticText1, {155, 8, 88, 20});

    CCallBack1 = new CCallBack(this);
    CCallBack1->setObjectName(QStringLiteral("CCallBack1"));
    connect(CCallBack1, &CCallBack::EMediaReady, this, &Window1::CCallBack1_EMediaReady);

    VolumeNameField = new QLineEdit(QStringLiteral("Untitled Volume"), m_content);
    VolumeNameField->setAccessibleName(tr("Volume Name"));
    VolumeNameField->setObjectName(QStringLiteral("VolumeNameField"));
    VolumeNameField->setFont(system12);
    // White behind the name; a dark palette's light text needs its own base.
    if (!isDark(palette()))
        VolumeNameField->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
    m_layout->place(VolumeNameField, {250, 40, 200, 22}, A::Left | A::Right);

    Canvas1 = new Canvas(m_content);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setAccessibleName(tr("Disc"));
    Canvas1->setBackdrop(Globals::CDIcon_grey());
    Canvas1->setPaintHook([this](QPainter& g) {
        Canvas1_Paint(g);
    });
    m_layout->place(Canvas1, {20, 14, 128, 128});

    BurnerInfoButton = new QToolButton(m_content);
    BurnerInfoButton->setObjectName(QStringLiteral("BurnerInfoButton"));
    BurnerInfoButton->setText(tr("?"));
    BurnerInfoButton->setAccessibleName(tr("Burner Information"));
    BurnerInfoButton->setToolTip(tr("Burner Information"));
    BurnerInfoButton->setFont(systemFont(11, true));
    BurnerInfoButton->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 9px; background: palette(button); }"
                       "QToolButton:pressed { background: palette(midlight); }"
                       "QToolButton:disabled { color: palette(mid); }"));
    BurnerInfoButton->setEnabled(false);
    m_layout->place(BurnerInfoButton, {542, 8, 20, 20}, A::Right);
    connect(BurnerInfoButton, &QToolButton::clicked, this, &Window1::BurnerInfoButton_Action);

    auto makeBevel = [&](const QString& name, const QString& caption, int top, bool bold) {
        auto* button = new QPushButton(caption, m_content);
        button->setObjectName(name);
        button->setFont(systemFont(12, bold));
        button->setEnabled(false);
        button->setAutoDefault(false);
        // The three buttons anchor only to the bottom, so they keep their distance to it and move
        // down together as the window grows.
        m_layout->place(button, {20, top, 128, 28}, A::Bottom);
        return button;
    };
    EjectButton = makeBevel(QStringLiteral("EjectButton"), tr("Eject"), 154, false);
    EraseButton = makeBevel(QStringLiteral("EraseButton"), tr("Erase"), 182, false);
    BurnButton = makeBevel(QStringLiteral("BurnButton"), tr("Burn"), 210, true);
    connect(EjectButton, &QPushButton::clicked, this, &Window1::EjectButton_Action);
    connect(EraseButton, &QPushButton::clicked, this, &Window1::EraseButton_Action);
    connect(BurnButton, &QPushButton::clicked, this, &Window1::BurnButton_Action);

    StaticText2 = new QLabel(tr("Volume Name:"), m_content);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setFont(system12);
    StaticText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeLabel(StaticText2, {155, 41, 88, 20});
    // Screen readers give each control the label beside it.
    StaticText1->setBuddy(DevicePopup);
    StaticText2->setBuddy(VolumeNameField);

    DatabasePopup = new PopupMenu(m_content);
    DatabasePopup->setObjectName(QStringLiteral("DatabasePopup"));
    DatabasePopup->setFont(system12);
    m_layout->place(DatabasePopup, {462, 41, 100, 20}, A::Right);

    ListBox1 = new CSuperList(m_content);
    ListBox1->setAccessibleName(tr("Burn List"));
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFont(system12);
    ListBox1->setHost(this);
    // The list is the only control anchored on all four sides, so it takes up the window's growth
    // in both directions.
    m_layout->place(ListBox1, {170, 73, 390, 137}, A::Left | A::Top | A::Right | A::Bottom);

    SizeWarningCanvas = new Canvas(m_content);
    SizeWarningCanvas->setObjectName(QStringLiteral("SizeWarningCanvas"));
    m_layout->place(SizeWarningCanvas, {170, 221, 17, 17}, A::Bottom);

    TotalText = new QLabel(tr("Total:"), m_content);
    TotalText->setObjectName(QStringLiteral("TotalText"));
    TotalText->setFont(system12);
    m_layout->place(TotalText, {191, 221, 369, 20}, A::Left | A::Right | A::Bottom);

    // Ten milliseconds gathers a burst of BurnListChanged calls into one recomputation of the
    // total.
    CalculateTotalTimer = singleShotTimer(this, 10);
    CalculateTotalTimer->setObjectName(QStringLiteral("CalculateTotalTimer"));
    connect(CalculateTotalTimer, &QTimer::timeout, this, &Window1::CalculateTotalTimer_Action);
    // The retry timer gets a 2.5 second delay here but is not started here. HandleBurnError is the
    // one that arms it.
    BurnRetryTimer = singleShotTimer(this, 2500);
    BurnRetryTimer->setObjectName(QStringLiteral("BurnRetryTimer"));
    connect(BurnRetryTimer, &QTimer::timeout, this, &Window1::BurnRetryTimer_Action);
    // This timer has no slot here; it is handed to VolumeNamePopup below, which drives it.
    BuildPopupTimer = singleShotTimer(this, 300);
    BuildPopupTimer->setObjectName(QStringLiteral("BuildPopupTimer"));

    // Held by unique_ptr, so the popup logic is destroyed with the window.
    m_volumePopup = std::make_unique<VolumeNamePopup>(VolumeNameField, DatabasePopup, BuildPopupTimer);

    // Tab follows the layout: the top row left to right, the name and its
    // number, the list, then the buttons under the disc.
    const QList<QWidget*> tabOrder = {DevicePopup, BurnerInfoButton, VolumeNameField, DatabasePopup, ListBox1, EjectButton, EraseButton, BurnButton};
    // Each pass links one control to the next, so Tab visits them in the list's order.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // The list's own menu enabling and its changes of selection or rows.
    // Clear and Select All are the list's only while it has the focus; in
    // the volume name field they edit the text (Menu does that).
    connect(Menu::shared(), &Menu::EnableMenuItems, ListBox1, [this] {
        Menu* menu = Menu::shared();
        // Menu::EnableMenuItems fires on every menu update. This handler only turns Clear and
        // Select All on, and only while the list has the focus.
        if (menu->focusTarget() != ListBox1)
            return;
        if (ListBox1->canClear())
            menu->EditClear()->setEnabled(true);
        if (ListBox1->canSelectAll())
            menu->EditSelectAll()->setEnabled(true);
    });
    connect(Menu::shared()->EditClear(), &QAction::triggered, ListBox1, [this] {
        if (Menu::shared()->focusTarget() == ListBox1)
            (void)ListBox1->EditClear();
    });
    connect(Menu::shared()->EditSelectAll(), &QAction::triggered, ListBox1, [this] {
        if (Menu::shared()->focusTarget() == ListBox1)
            (void)ListBox1->EditSelectAll();
    });
    // A change in what the list allows asks the menu to update its enabled states.
    connect(ListBox1, &CSuperList::menuEnablingChanged, Menu::shared(), &Menu::RequestUpdate);
}

QRect Window1::contentBounds() const
{
    // The height excludes the menu bar, while x and y are the frame's own position.
    return {x(), y(), m_content->width(), m_content->height()};
}

void Window1::Open()
{
    // On a first run the container is created and inserted into the root, so StoreBounds and the
    // size clamps below have somewhere to write.
    CXMLRef root = XMLModule::XMLRoot();
    MyXML = root->GetContainer(QStringLiteral("BurnWindow"), 1);
    if (!MyXML) {
        MyXML = std::make_shared<CXML>();
        MyXML->Name = QStringLiteral("BurnWindow");
        root->InsertContainer(MyXML);
    }

    // While this is set, the move and resize done below are not written back, because StoreBounds
    // returns early.
    WindowBoundsUpdating = true;
    // INT_MIN marks a coordinate that was never stored. Any real value, even a negative one on a
    // screen to the left, is a valid position.
    constexpr int unset = std::numeric_limits<int>::min();
    const int left = MyXML->GetIntegerValue(QStringLiteral("Left"), unset);
    const int top = MyXML->GetIntegerValue(QStringLiteral("Top"), unset);
    QSize content = m_content->size();
    const int width = MyXML->GetIntegerValue(QStringLiteral("Width"), content.width());
    // A stored width below the minimum is ignored and the current width kept. For example, a
    // stored 400 leaves the default 582, since the minimum is 584.
    if (width >= MinimumContentSize.width())
        content.setWidth(width);
    const int height = MyXML->GetIntegerValue(QStringLiteral("Height"), content.height());
    if (height >= MinimumContentSize.height())
        content.setHeight(height);
    const int menuHeight = menuBar()->sizeHint().height();

    // A stored position is taken as it is while the window can still be
    // reached there (its top edge and a good part of its width on a screen);
    // otherwise, as on the first start, it opens in the middle of the primary
    // screen, and the unusable position is forgotten.
    const QList<QRect> areas = Dialogs::availableAreas();
    const QPoint position(left != unset ? left : x(), top != unset ? top : y());
    // One stored coordinate is enough to count as placed. The missing one falls back to the
    // window's current x or y.
    bool placed = left != unset || top != unset;
    qsizetype area = placed ? Dialogs::reachableArea(position, QSize(content.width(), content.height() + menuHeight), areas) : -1;
    // With no screen areas listed, reachability cannot be judged. The stored position is then
    // kept, and area stays -1, so no size clamp applies.
    if (placed && area < 0 && !areas.isEmpty()) {
        placed = false;
        MyXML->removeObject(QStringLiteral("Left"));
        MyXML->removeObject(QStringLiteral("Top"));
    }
    // An unplaced window is sized against the first listed area.
    if (!placed)
        area = 0;
    // Never larger than the screen it opens on.
    if (area >= 0 && area < areas.size()) {
        const QSize room = areas[area].size();
        // The limit never falls below the minimum content size, so a small screen still gets at
        // least 584 by 265. A clamped size is stored in place of the larger one.
        const int widthRoom = std::max(room.width(), MinimumContentSize.width());
        if (content.width() > widthRoom) {
            content.setWidth(widthRoom);
            MyXML->SetIntegervalue(QStringLiteral("Width"), widthRoom);
        }
        // The menu bar's height comes off the room first, because the stored height is the
        // content's.
        const int heightRoom = std::max(room.height() - menuHeight, MinimumContentSize.height());
        if (content.height() > heightRoom) {
            content.setHeight(heightRoom);
            MyXML->SetIntegervalue(QStringLiteral("Height"), heightRoom);
        }
    }
    // The move comes before the resize. The resize adds the menu bar's height back to the content
    // height.
    if (placed)
        move(position);
    resize(content.width(), content.height() + menuHeight);
    if (!placed) {
        // First start: in the middle of the primary screen, not in its corner.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame uses the size just set, menu bar included. size() excludes the window
            // decorations.
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    // Moves and resizes are still not stored until m_opened is set at the end of Open.
    WindowBoundsUpdating = false;

    // repaint() paints at once, so the grey disc picture is drawn with FindingDevices set before
    // the devices are loaded. The later update() only schedules the next paint.
    FindingDevices = true;
    Canvas1->setBackdrop(Globals::CDIcon_grey());
    MediaBlockSize = 2048;
    show();
    Canvas1->repaint();

    DiskRecordingModule::DRLoadBurnableDevices();
    BuildDevicePopup();
    FindingDevices = false;
    Canvas1->update();

    UpdateDatabasePopup(QString());

    // "None" is the default when no burner was ever stored.
    const QString selected = root->GetStringValue(QStringLiteral("SelectedBurner"), QStringLiteral("None"));
    if (!Globals::SetupPopup(DevicePopup, selected)) {
        DevicePopup->SelectIndex(0);
        // The optical drives come from a scan that ends after the window
        // opened (or are plugged in later): the burner chosen last is
        // chosen again once it is listed (burnersChanged).
        root->SetStringValue(QStringLiteral("SelectedBurner"), selected);
    }

    // Burners plugged in or unplugged from now on.
    DiskRecordingModule::SetDevicesChangedHandler([this] {
        burnersChanged();
    });
    DiskRecordingModule::WatchBurnableDevices();
    // Set last, so nothing Open did to the bounds is stored. From now on, moves and resizes are
    // written back.
    m_opened = true;
    Menu::shared()->UpdateEnabledStates();
}

void Window1::StoreBounds(bool position, bool size)
{
    // Nothing is stored during Open's own placement, before Open completes, or without the
    // settings container.
    if (WindowBoundsUpdating || !m_opened || !MyXML)
        return;
    if (position) {
        MyXML->SetIntegervalue(QStringLiteral("Left"), x());
        MyXML->SetIntegervalue(QStringLiteral("Top"), y());
    }
    if (size) {
        MyXML->SetIntegervalue(QStringLiteral("Width"), m_content->width());
        MyXML->SetIntegervalue(QStringLiteral("Height"), m_content->height());
    }
}

void Window1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    StoreBounds(true, false);
}

void Window1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    StoreBounds(false, true);
}

void Window1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program; the application's quit
    // sequence saves the settings.
    event->accept();
    // A zero-delay timer, so quit runs after this close event has been handled.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void Window1::EnableMenuItems()
{
    // Each item is only turned on here when its condition holds; this handler never turns one off.
    if (ListBox1->count() > 0)
        Menu::shared()->FileNew()->setEnabled(true);
    // A disc with at least one session in the selected burner.
    if (SelectedDevice && MediaAvailable && MediaSessionCount > 0)
        Menu::shared()->FileDiscContents()->setEnabled(true);
    // Files can be added whenever they can be dropped.
    Menu::shared()->FileOpen()->setEnabled(true);
}

bool Window1::FileOpen()
{
    // A cancelled dialog gives an empty list and adds nothing. The method returns true in both
    // cases.
    const QStringList paths = AddToBurnListDialog::Choose(this);
    if (!paths.isEmpty())
        ListBox1->AddFiles(paths);
    return true;
}

bool Window1::FileNew()
{
    ListBox1->ClearAll();
    return false;
}

// --- burn list

bool Window1::CalculateTotal()
{
    // Free space in bytes is blocks times block size. For example, 100,000 blocks of 2048 bytes
    // give 204,800,000 bytes. The callback shows whatever warning mark the list picks in
    // SizeWarningCanvas.
    return ListBox1->CalculateTotal(MediaBlocksAvailable * MediaBlockSize, *TotalText, [this](const QImage& mark) {
        SizeWarningCanvas->setBackdrop(mark);
    });
}

void Window1::CalculateTotalTimer_Action()
{
    (void)CalculateTotal();
    // The list's viewport is repainted after every recomputation.
    ListBox1->viewport()->update();
}

void Window1::RedrawDiscPicture()
{
    // repaint() draws at once rather than waiting for the event loop, unlike the update() used
    // elsewhere.
    Canvas1->repaint();
}

QString Window1::VolumeName() const
{
    return VolumeNameField->text();
}

void Window1::SetVolumeName(const QString& name)
{
    VolumeNameField->setText(name);
}

void Window1::BurnListChanged()
{
    // Restarting the timer defers the total by 10 ms, merging quick successive changes into one
    // recomputation.
    CalculateTotalTimer->start();
    Menu::shared()->RequestUpdate();
}

void Window1::UpdateDatabasePopup(const QString& name)
{
    m_volumePopup->UpdateDatabasePopup(name);
}

QString Window1::volumeNameFieldText() const
{
    return VolumeNameField->text();
}

int Window1::databasePopupIndex() const
{
    return DatabasePopup->currentIndex();
}

QString Window1::databasePopupText() const
{
    return DatabasePopup->currentText();
}
