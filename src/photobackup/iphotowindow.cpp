/*
 * Shows one photo-backup dialog that loads a library, lets the user select images by a date range,
 * by rolls or by albums, and adds the selection to the burn list. Open reads the library folder
 * from the preferences and runs IPhotoLibrary::Load on a worker thread while a nested event loop
 * keeps the windows drawn. It then fills the summary and the roll and album lists; while it runs,
 * m_loading stops the window from closing. Each selection change replaces SelectedImages and lists
 * its captions in batches, the first at once and the rest from a single-shot timer. Add Selected
 * builds one virtual folder per roll, refreshes the host and closes; closing deletes the window,
 * so the next ShowShared makes and loads a new one.
 */
#include "photobackup/iphotowindow.h"

#include "base/formatbytes.h"
#include "base/usermessage.h"
#include "burnlist/burnlisthost.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "photobackup/imagewellextender.h"
#include "photobackup/loadingsheet.h"
#include "photobackup/monthcalendar.h"
#include "photobackup/prefsmod.h"
#include "photobackup/stripedlistbox.h"
#include "widgets/dialogsupport.h"
#include "widgets/menu.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace
{

QPointer<IPhotoWindow>& sharedWindow()
{
    // A guarded pointer: it turns null once the closed window has been deleted, and SharedInstance
    // and ShowShared then find no window.
    static QPointer<IPhotoWindow> window;
    return window;
}

// Rows listed at once by a selection build, and per timer run after that.
constexpr int kLinesPerCall = 3;
// SetSelection calls AddSelectionLines five times, so 5 × 3 = 15 rows appear at once. For 40
// images, the timer then adds rows 16 to 39 three at a time and the last row alone, in nine runs
// about 100 ms apart.
constexpr int kCallsAtOnce = 5;
constexpr int kListBuilderPeriodMs = 100;

// A control at its window bounds. Its accessible name is left to what it
// shows (a label's or button's text, a group box's title); controls without
// a caption are given one where they are made.
template<typename T>
T* control(QWidget* parent, const char* name, QRect bounds)
{
    // The parent owns each control, so the controls are deleted with the window.
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(bounds);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, QRect bounds, const QString& text, int pixels)
{
    auto* widget = control<QLabel>(parent, name, bounds);
    widget->setText(text);
    widget->setFont(Dialogs::systemFont(pixels));
    return widget;
}

// An image well: a sunken frame, its picture centred.
QLabel* imageWell(QWidget* parent, const char* name, QRect bounds)
{
    auto* well = control<QLabel>(parent, name, bounds);
    well->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    well->setAlignment(Qt::AlignCenter);
    return well;
}

// A path as the preferences give it; a leading "~/" is the user's home.
QString expandHome(const QString& path)
{
    // Only a "~/" prefix is expanded; "~" alone or "~name/..." stays relative and then fails the
    // absolute-path check in Open.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::home().filePath(path.mid(2));
    return path;
}

} // namespace

IPhotoWindow* IPhotoWindow::SharedInstance()
{
    return sharedWindow().data();
}

IPhotoWindow* IPhotoWindow::ShowShared(CSuperList* burnList, BurnListHost* host, QWidget* parent)
{
    // A window that is already open, even one still loading, is only brought to the front; it is
    // not loaded again.
    if (IPhotoWindow* open = sharedWindow()) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    QPointer<IPhotoWindow> window = new IPhotoWindow(burnList, host, parent);
    // The shared pointer is set before Open because Open runs a nested event loop. A second
    // ShowShared during the load then finds this window instead of making another.
    sharedWindow() = window;
    // On failure, Fail has already shown the message and closed the window, which deletes itself
    // later, so the caller gets nullptr.
    if (!window->Open())
        return nullptr;
    return window;
}

IPhotoWindow::IPhotoWindow(CSuperList* burnList, BurnListHost* host, QWidget* parent)
    : QDialog(parent)
    , m_burnList(burnList)
    , m_host(host)
{
    setObjectName(QStringLiteral("IPhotoWindow"));
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("iPhoto Backup"));
    // The size is fixed because every control is placed at absolute window coordinates.
    setFixedSize(580, 563);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFont(Dialogs::systemFont(12));
    // Closing (Cancel, Escape, the close box or Add Selected) ends the
    // window; the next showing makes and loads a new one.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    // The tabs' controls are children of the window at their window bounds,
    // lying over the tab panel's empty pages; each tab shows its own.
    TabPanel1 = control<QTabWidget>(this, "TabPanel1", {20, 14, 540, 220});
    // QT_TR_NOOP only marks the captions for translation; tr(tab) translates them when the tabs
    // are added.
    for (const char* tab : {QT_TR_NOOP("Backup By Date"), QT_TR_NOOP("Backup By Roll"), QT_TR_NOOP("Backup By Album")})
        TabPanel1->addTab(new QWidget(TabPanel1), tr(tab));
    // Its tabs read their captions; the panel itself is the choice they make.
    TabPanel1->setAccessibleName(tr("Backup By"));

    ImageWell2 = imageWell(this, "ImageWell2", {126, 53, 142, 170});
    StaticText1 = label(this, "StaticText1", {126, 57, 142, 20}, tr("Begin Selection"), 12);
    StaticText1->setAlignment(Qt::AlignCenter);
    StartSelectionDate = control<MonthCalendar>(this, "StartSelectionDate", {133, 80, 135, 143});
    ImageWell3 = imageWell(this, "ImageWell3", {337, 53, 142, 170});
    StaticText2 = label(this, "StaticText2", {338, 57, 142, 20}, tr("End Selection"), 12);
    StaticText2->setAlignment(Qt::AlignCenter);
    EndSelectionDate = control<MonthCalendar>(this, "EndSelectionDate", {345, 80, 135, 143});
    // The calendars take their accessible names from the labels above them, so the two texts
    // cannot drift apart.
    StartSelectionDate->setAccessibleName(StaticText1->text());
    EndSelectionDate->setAccessibleName(StaticText2->text());

    StaticText3 = label(this, "StaticText3", {48, 60, 89, 20}, tr("Select Rolls:"), 12);
    StaticText3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RollsListbox = control<QListWidget>(this, "RollsListbox", {149, 60, 356, 152});
    RollsListbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RollsListbox->setAccessibleName(tr("Select Rolls"));

    StaticText4 = label(this, "StaticText4", {38, 60, 99, 20}, tr("Select Albums:"), 12);
    StaticText4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AlbumListbox = control<QListWidget>(this, "AlbumListbox", {149, 60, 356, 152});
    AlbumListbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AlbumListbox->setAccessibleName(tr("Select Albums"));

    SelectedGroupbox = control<QGroupBox>(this, "SelectedGroupbox", {20, 242, 540, 251});
    SelectedGroupbox->setTitle(tr("No Images Selected:"));
    SelectedImagesListbox = control<StripedListBox>(this, "SelectedImagesListbox", {38, 272, 211, 205});
    SelectedImagesListbox->setSelectionMode(QAbstractItemView::SingleSelection);
    SelectedImagesListbox->setAccessibleName(tr("Selected Images"));
    ImageWell1 = imageWell(this, "ImageWell1", {261, 269, 283, 212});
    ImageWell1->setAccessibleName(tr("Picture"));

    InfoText = label(this, "InfoText", {20, 505, 305, 42}, QString(), 10);
    InfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Without auto-default, Enter goes to Add Selected, the default button, and not to Cancel.
    PushButton1 = control<QPushButton>(this, "PushButton1", {366, 523, 69, 20});
    PushButton1->setText(tr("Cancel"));
    PushButton1->setAutoDefault(false);
    AddButton = control<QPushButton>(this, "AddButton", {447, 523, 113, 20});
    AddButton->setText(tr("Add Selected"));
    AddButton->setDefault(true);

    ListBuilderTimer = new QTimer(this);
    ListBuilderTimer->setObjectName(QStringLiteral("ListBuilderTimer"));
    ListBuilderTimer->setInterval(1000);

    // Row i holds the controls of tab i; TabPanel1_Change shows a row only when its index is the
    // current tab. Tab 0's row stays visible at the start, because the loop below hides only rows
    // 1 and 2.
    m_tabControls = {
        {ImageWell2, StaticText1, StartSelectionDate, ImageWell3, StaticText2, EndSelectionDate},
        {StaticText3, RollsListbox},
        {StaticText4, AlbumListbox},
    };
    // The frames lie under their labels and calendars.
    ImageWell2->lower();
    ImageWell3->lower();
    // The panel is lowered last, so it ends up beneath both image wells, and they lie beneath the
    // labels and calendars made after them.
    TabPanel1->lower();
    SelectedGroupbox->stackUnder(SelectedImagesListbox);
    for (qsizetype tab = 1; tab < m_tabControls.size(); ++tab) {
        for (QWidget* widget : std::as_const(m_tabControls[tab]))
            widget->hide();
    }

    connect(TabPanel1, &QTabWidget::currentChanged, this, &IPhotoWindow::TabPanel1_Change);
    // These slots return at once while m_library is null, so signals fired while the window is
    // built or loaded change nothing.
    connect(StartSelectionDate, &QCalendarWidget::selectionChanged, this, &IPhotoWindow::BuildSelectionByDates);
    connect(EndSelectionDate, &QCalendarWidget::selectionChanged, this, &IPhotoWindow::BuildSelectionByDates);
    connect(RollsListbox, &QListWidget::itemSelectionChanged, this, &IPhotoWindow::BuildSelectionByRolls);
    connect(AlbumListbox, &QListWidget::itemSelectionChanged, this, &IPhotoWindow::BuildSelectionByAlbums);
    connect(ListBuilderTimer, &QTimer::timeout, this, &IPhotoWindow::ListBuilderTimer_Action);
    connect(SelectedImagesListbox, &QListWidget::itemSelectionChanged, this, &IPhotoWindow::SelectedImagesListbox_Change);
    connect(PushButton1, &QPushButton::clicked, this, &QWidget::close);
    connect(AddButton, &QPushButton::clicked, this, &IPhotoWindow::AddButton_Action);

    // File > Close (Ctrl+W) closes the window while it is in front; Quit's
    // shortcut works here too.
    Menu* menu = Menu::shared();
    menu->addWindowShortcuts(this);
    // The menu is shared by every window, so this only enables Close while this window is active.
    connect(menu, &Menu::EnableMenuItems, this, [this] {
        if (isActiveWindow())
            Menu::shared()->FileClose()->setEnabled(true);
    });
    // The same check keeps Ctrl+W from closing this window when another window is in front.
    connect(menu->FileClose(), &QAction::triggered, this, [this] {
        if (isActiveWindow())
            close();
    });
}

IPhotoWindow::~IPhotoWindow() = default;

void IPhotoWindow::closeEvent(QCloseEvent* event)
{
    // The loader still works with this window; it closes it itself when it
    // fails.
    if (m_loading) {
        // Fail clears m_loading before it calls close, so only closes from outside the load are
        // refused here.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void IPhotoWindow::Fail(int message)
{
    // The sheet is finished first so that it does not stay over the failure message.
    if (m_loadingSheet)
        m_loadingSheet->Finish();
    UserMessage::show(IPhotoLibrary::Message(message));
    m_loading = false;
    close();
}

bool IPhotoWindow::Open()
{
    m_loading = true;
    show();
    m_loadingSheet = new LoadingSheet(this);
    m_loadingSheet->open();

    // A preference file that cannot be read leaves the library as unknown
    // as no preference file at all.
    QString prefsError;
    const bool prefsRead = PrefsMod::InitPreferences(QLatin1String(PhotoAppID), &prefsError);
    // The "Not Found" default is not an absolute path, so a missing key fails the same way as an
    // unreadable preference file.
    const QString root = expandHome(PrefsMod::GetPrefString(QLatin1String(RootDirectoryKey), QStringLiteral("Not Found")));
    if (!prefsRead || root.isEmpty() || !QDir::isAbsolutePath(root) || !QFileInfo::exists(root)) {
        // Message 1 covers every way of not finding a library folder: no preferences, an empty or
        // relative path, or a path that does not exist.
        Fail(1);
        return false;
    }
    const QString libraryFolder = QDir::cleanPath(root);
    setWindowTitle(tr("Kestrow Photo Backup: %1").arg(QFileInfo(libraryFolder).fileName()));

    // Reading and parsing tens of megabytes takes a moment: the work goes to
    // a worker thread while this one keeps the windows drawn. The library
    // object is handed over only after the worker has ended.
    std::unique_ptr<IPhotoLibrary> loaded;
    IPhotoLibrary::LoadError error = IPhotoLibrary::LoadError::None;
    // loaded and error are captured by reference; worker->wait() below keeps them alive until the
    // thread has written them. No detail pointer is passed, so Load's technical detail is not
    // shown.
    std::unique_ptr<QThread> worker(QThread::create([&loaded, &error, libraryFolder] {
        loaded = IPhotoLibrary::Load(libraryFolder, &error);
    }));
    QEventLoop wait;
    connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    wait.exec();
    // The application may have been told to quit meanwhile, which ends every
    // event loop: the worker still has to end before its results go.
    worker->wait();

    if (!loaded) {
        // The LoadError values double as Message numbers 2 to 4. A null library reported with None
        // falls back to 4.
        Fail(static_cast<int>(error == IPhotoLibrary::LoadError::None ? IPhotoLibrary::LoadError::NotUnderstood : error));
        return false;
    }
    m_library = std::move(loaded);
    // The dates in their long form where it fits the summary's width (a
    // long weekday and month may not), else in the short form.
    QString info = m_library->InfoText().replace(QChar(13), QChar(10));
    const QFontMetrics metrics(InfoText->font());
    const QStringList lines = info.split(QChar(10));
    if (std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
            return metrics.horizontalAdvance(line) > InfoText->contentsRect().width();
        }))
        info = m_library->InfoText(true).replace(QChar(13), QChar(10));
    InfoText->setText(info);
    // BuildRollsList refills RollDictionary from the roll list even though Load has already built
    // it.
    BuildRollsList();
    BuildAlbumsList();
    // The sheet stays up until the summary and both lists are filled.
    m_loadingSheet->Finish();
    m_loading = false;
    return true;
}

void IPhotoWindow::BuildRollsList()
{
    RollsListbox->clear();
    if (!m_library)
        return;
    m_library->BuildRollDictionary();
    for (const CFDictionaryRef& roll : m_library->Rolls()) {
        const auto name = roll->stringValue(QStringLiteral("AlbumName"));
        auto* row = new QListWidgetItem(name ? name->value() : QString());
        // The row keeps its roll dictionary under TagRole; SelectedTags reads it back to build the
        // selection.
        row->setData(TagRole, QVariant::fromValue(roll));
        RollsListbox->addItem(row);
    }
}

void IPhotoWindow::BuildAlbumsList()
{
    AlbumListbox->clear();
    if (!m_library)
        return;
    for (const CFDictionaryRef& album : m_library->Albums()) {
        const auto name = album->stringValue(QStringLiteral("AlbumName"));
        auto* row = new QListWidgetItem(name ? name->value() : QString());
        row->setData(TagRole, QVariant::fromValue(album));
        AlbumListbox->addItem(row);
    }
}

QVector<CFDictionaryRef> IPhotoWindow::SelectedTags(const QListWidget* list)
{
    QVector<CFDictionaryRef> tags;
    // Rows are taken in list order, not in the order they were clicked, so ImagesOf joins the key
    // lists of the rolls or albums in list order.
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item->isSelected())
            tags.append(item->data(TagRole).value<CFDictionaryRef>());
    }
    return tags;
}

void IPhotoWindow::BuildSelectionByDates()
{
    if (m_library)
        SetSelection(m_library->ImagesByDates(StartSelectionDate->selectedDate(), EndSelectionDate->selectedDate()));
}

void IPhotoWindow::BuildSelectionByRolls()
{
    if (m_library)
        SetSelection(m_library->ImagesOf(SelectedTags(RollsListbox)));
}

void IPhotoWindow::BuildSelectionByAlbums()
{
    if (m_library)
        SetSelection(m_library->ImagesOf(SelectedTags(AlbumListbox)));
}

void IPhotoWindow::SetSelection(QVector<CFDictionaryRef> images)
{
    SelectedImages = std::move(images);
    // TotalBytes uses the lengths that Load read for the master list, so a large selection adds up
    // without touching the disk again.
    const double bytes = m_library->TotalBytes(SelectedImages);
    ListBuilderIndex = 0;
    // Restarting the timer and resetting ListBuilderIndex drops any rows still pending from the
    // previous selection. The listbox is cleared next so that none of the old rows remain.
    ListBuilderTimer->setSingleShot(true);
    ListBuilderTimer->start(kListBuilderPeriodMs);
    SelectedImagesListbox->clear();
    SelectedGroupbox->setTitle(tr("%1 Images Selected. ( %2 )").arg(QString::number(SelectedImages.size()), Globals::formatBytes(bytes)));
    for (int i = 0; i < kCallsAtOnce; ++i)
        AddSelectionLines();
}

bool IPhotoWindow::AddSelectionLines()
{
    for (int i = 0; i < kLinesPerCall && ListBuilderIndex < SelectedImages.size(); ++i) {
        const CFDictionaryRef& image = SelectedImages.at(ListBuilderIndex);
        const auto caption = image->stringValue(QStringLiteral("Caption"));
        auto* row = new QListWidgetItem(caption ? caption->value() : QString());
        row->setData(TagRole, QVariant::fromValue(image));
        SelectedImagesListbox->addItem(row);
        ++ListBuilderIndex;
    }
    // True while rows remain; the timer action restarts the timer only then, so listing stops by
    // itself after the last row.
    return ListBuilderIndex < SelectedImages.size();
}

void IPhotoWindow::ListBuilderTimer_Action()
{
    if (AddSelectionLines()) {
        ListBuilderTimer->setSingleShot(true);
        ListBuilderTimer->start(kListBuilderPeriodMs);
    }
}

void IPhotoWindow::TabPanel1_Change(int tab)
{
    // A tab index of -1 (no current tab) hides every row of controls.
    for (qsizetype i = 0; i < m_tabControls.size(); ++i) {
        for (QWidget* widget : std::as_const(m_tabControls[i]))
            widget->setVisible(i == tab);
    }
    // Switching tabs rebuilds the selection from the new tab's controls, so the selection always
    // matches the visible tab.
    switch (tab) {
    case 0:
        BuildSelectionByDates();
        break;
    case 1:
        BuildSelectionByRolls();
        break;
    case 2:
        BuildSelectionByAlbums();
        break;
    default:
        break;
    }
}

void IPhotoWindow::SelectedImagesListbox_Change()
{
    const QList<QListWidgetItem*> selected = SelectedImagesListbox->selectedItems();
    if (selected.isEmpty())
        return;
    const auto image = selected.first()->data(TagRole).value<CFDictionaryRef>();
    const auto thumb = image ? image->stringValue(QStringLiteral("ThumbPath")) : nullptr;
    // A missing or unreadable thumbnail shows no preview rather than the
    // previous image's.
    QImage picture;
    // An image without a "ThumbPath" leaves picture null, and the well is cleared rather than
    // showing the previous preview.
    if (thumb && !thumb->value().isEmpty()) {
        QImageReader reader(thumb->value());
        reader.setAutoTransform(true);
        picture = reader.read();
    }
    ImagewellExtender::AddScaledImage(ImageWell1, picture);
}

void IPhotoWindow::AddButton_Action()
{
    int leftOut = 0;
    if (m_library && m_burnList) {
        // RollFolders checks each file as it is now; images whose file is missing or unreadable
        // are counted in leftOut.
        const QVector<IPhotoLibrary::RollFolder> folders = m_library->RollFolders(SelectedImages, &leftOut);
        for (const IPhotoLibrary::RollFolder& folder : folders) {
            const auto item = CFileToBurn::CreateVirtual(folder.name);
            for (const QString& path : folder.paths)
                item->AddItemToVirtualFolder(path);
            // Each virtual folder is scanned through the host before its row is added by unique
            // ID.
            item->Scan(m_host);
            m_burnList->AddItemRow(item->GetUniqueID());
        }
    }
    // The host is refreshed even when no folder was added, for example when every file was
    // missing.
    if (m_host) {
        m_host->DoBurnButton();
        m_host->SetScanningFolder(false);
        m_host->RedrawDiscPicture();
        m_host->BurnListChanged();
    }
    // The count of skipped images is reported before the window closes, so the user learns why
    // fewer images were added.
    if (leftOut > 0) {
        UserMessage::show(leftOut == 1 ? tr("1 image was left out because its file is missing or cannot be read.")
                                       : tr("%1 images were left out because their files are missing or cannot be read.").arg(leftOut));
    }
    // Closing emits finished, which deletes the window, so the next showing builds and loads a new
    // one.
    close();
}
