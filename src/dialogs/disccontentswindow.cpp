/*
 * Shows what is on a disc, by session and as a sortable, searchable file tree, and lets the user
 * check the disc or restore selected items to a folder. ShowShared keeps one window and hands it a
 * device; setDevice makes a DiscReader and connects its signals, and Refresh asks it to read the
 * contents. The reader answers through signals: contentsRead fills the session list and the item
 * model, showProgress moves the bar, and checked and restored report results. A
 * QSortFilterProxyModel sits between the model and the view, and every item stores the components
 * of its entry, so a selection maps back to reader entries. updateButtons recomputes which
 * controls are usable after each step.
 */
#include "dialogs/disccontentswindow.h"

#include "base/formatbytes.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Item data of the tree: the entry's components, and the value a column
// sorts by.
constexpr int ComponentsRole = Qt::UserRole + 1;
// Each column sorts by its own value: the name column by nameKey, the size column by the byte
// count, the date column by the QDateTime and the session column by its number, so sizes compare
// as numbers and not as text.
constexpr int SortRole = Qt::UserRole + 2;

// Guarded static pointer: when the window is destroyed it turns null, and ShowShared makes a new
// window.
QPointer<DiscContentsWindow>& theWindow()
{
    static QPointer<DiscContentsWindow> window;
    return window;
}

QString dateText(const QDateTime& date)
{
    // An invalid date leaves the cell empty.
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
}

// Folders sort before files by name; the key keeps that in either order.
QString nameKey(const DiscEntry& e)
{
    // A folder "Docs" gets the key "0docs" and a file "a.txt" gets "1a.txt"; lowering the case
    // makes names compare without regard to case.
    return (e.kind == DiscEntry::Kind::Folder ? QStringLiteral("0") : QStringLiteral("1")) + e.name().toLower();
}
} // namespace

DiscContentsWindow* DiscContentsWindow::shared()
{
    return theWindow();
}

DiscContentsWindow* DiscContentsWindow::ShowShared(const DRDeviceRef& device, QWidget* parent)
{
    if (!theWindow())
        theWindow() = new DiscContentsWindow(parent);
    DiscContentsWindow* window = theWindow();
    // While the window is busy it keeps its reader, and only comes forward.
    if (!window->isBusy())
        window->setDevice(device);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

DiscContentsWindow::DiscContentsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DiscContentsWindow"));
    setWindowTitle(tr("Disc Contents"));
    resize(720, 560);

    auto* sessionsLabel = new QLabel(tr("Sessions:"), this);
    SessionList = new QTreeWidget(this);
    SessionList->setObjectName(QStringLiteral("SessionList"));
    SessionList->setAccessibleName(tr("Sessions"));
    SessionList->setRootIsDecorated(false);
    SessionList->setHeaderLabels({tr("Session"), tr("Volume Name"), tr("Date"), tr("Size")});
    SessionList->setMaximumHeight(120);
    SessionList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the volume name column stretches; the other columns fit their contents.
    SessionList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    SessionList->header()->setStretchLastSection(false);
    sessionsLabel->setBuddy(SessionList);

    auto* searchLabel = new QLabel(tr("Search:"), this);
    SearchField = new QLineEdit(this);
    SearchField->setObjectName(QStringLiteral("SearchField"));
    SearchField->setAccessibleName(tr("Search"));
    SearchField->setPlaceholderText(tr("Name contains"));
    SearchField->setClearButtonEnabled(true);
    searchLabel->setBuddy(SearchField);

    Model = new QStandardItemModel(this);
    Model->setHorizontalHeaderLabels({tr("Name"), tr("Size"), tr("Date"), tr("Session")});
    Proxy = new QSortFilterProxyModel(this);
    Proxy->setSourceModel(Model);
    Proxy->setSortRole(SortRole);
    Proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Only the name column is matched against the search text.
    Proxy->setFilterKeyColumn(0);
    // A folder stays when something below it matches.
    Proxy->setRecursiveFilteringEnabled(true);
    ContentsView = new QTreeView(this);
    ContentsView->setObjectName(QStringLiteral("ContentsView"));
    ContentsView->setAccessibleName(tr("Contents"));
    ContentsView->setModel(Proxy);
    ContentsView->setSortingEnabled(true);
    ContentsView->sortByColumn(0, Qt::AscendingOrder);
    ContentsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ContentsView->setUniformRowHeights(true);
    ContentsView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ContentsView->header()->setStretchLastSection(false);
    // Expanding the tree shows matches that sit deep in folders. Clearing the field leaves the
    // tree expanded.
    connect(SearchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        Proxy->setFilterFixedString(text);
        if (!text.isEmpty())
            ContentsView->expandAll();
    });
    // The Restore button depends on there being a selection, so it is re-checked whenever the
    // selection changes.
    connect(ContentsView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DiscContentsWindow::updateButtons);

    ProblemsText = new QPlainTextEdit(this);
    ProblemsText->setObjectName(QStringLiteral("ProblemsText"));
    ProblemsText->setAccessibleName(tr("Results"));
    ProblemsText->setReadOnly(true);
    ProblemsText->setMaximumHeight(110);
    ProblemsText->hide();

    StatusText = new QLabel(this);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(tr("Progress"));
    // The bar counts in thousandths of the work. Refresh switches it to a busy indicator (0, 0)
    // while the contents are read.
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    CheckButton = new QPushButton(tr("Check Disc"), this);
    CheckButton->setObjectName(QStringLiteral("CheckButton"));
    StopButton = new QPushButton(tr("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    RestoreButton = new QPushButton(tr("Restore..."), this);
    RestoreButton->setObjectName(QStringLiteral("RestoreButton"));
    RestoreButton->setDefault(true);
    connect(CheckButton, &QPushButton::clicked, this, &DiscContentsWindow::CheckDisc);
    connect(StopButton, &QPushButton::clicked, this, &DiscContentsWindow::Stop);
    connect(RestoreButton, &QPushButton::clicked, this, &DiscContentsWindow::RestoreButton_Action);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchField, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar, 1);
    buttons->addWidget(StopButton);
    buttons->addSpacing(12);
    buttons->addWidget(CheckButton);
    buttons->addWidget(RestoreButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sessionsLabel);
    layout->addWidget(SessionList);
    layout->addLayout(searchRow);
    layout->addWidget(ContentsView, 1);
    layout->addWidget(ProblemsText);
    layout->addWidget(StatusText);
    layout->addLayout(buttons);
    updateButtons();
}

DiscContentsWindow::~DiscContentsWindow() = default;

void DiscContentsWindow::setDevice(const DRDeviceRef& device)
{
    // create can answer null, which Refresh then reports as an unreadable disc.
    m_reader = DiscReader::create(device);
    if (m_reader) {
        connect(m_reader.get(), &DiscReader::contentsRead, this, &DiscContentsWindow::contentsRead);
        connect(m_reader.get(), &DiscReader::progress, this, &DiscContentsWindow::showProgress);
        connect(m_reader.get(), &DiscReader::checked, this, &DiscContentsWindow::checked);
        connect(m_reader.get(), &DiscReader::restored, this, [this](const RestoreResult& result) {
            // m_restoreFolder is read when the signal arrives, so the report names the folder that
            // restoreTo stored before it started the restore.
            restored(result, m_restoreFolder);
        });
    }
    Refresh();
}

void DiscContentsWindow::Refresh()
{
    // The old sessions, tree, problems and contents are cleared first, so nothing from an earlier
    // disc shows while the new read runs.
    SessionList->clear();
    Model->removeRows(0, Model->rowCount());
    ProblemsText->clear();
    ProblemsText->hide();
    m_contents = {};
    if (!m_reader) {
        StatusText->setText(tr("The contents of this disc cannot be read."));
        updateButtons();
        return;
    }
    // When readContents answers false, the status text and the bar are left as they were.
    if (m_reader->readContents()) {
        StatusText->setText(tr("Reading the disc..."));
        ProgressBar->setRange(0, 0);
    }
    updateButtons();
}

void DiscContentsWindow::contentsRead(const DiscContents& contents)
{
    m_contents = contents;
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    for (const DiscSession& s : contents.sessions) {
        auto* row =
            new QTreeWidgetItem(SessionList,
                                {QString::number(s.number), s.volumeName, dateText(s.date), Globals::formatBytes(static_cast<double>(s.blocks) * 2048.0)});
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }

    QFileIconProvider icons;
    QHash<QByteArray, QStandardItem*> folders;
    QStandardItem* root = Model->invisibleRootItem();
    for (const DiscEntry& e : contents.entries) {
        QList<QByteArray> up = e.components;
        up.removeLast();
        // The parent is looked up by the entry's components without the last one, joined with NUL
        // bytes. For ["Docs", "a.txt"] the key is "Docs"; a folder that was not listed before its
        // contents is not found, and the item goes to the top level.
        QStandardItem* parent = up.isEmpty() ? root : folders.value(up.join('\0'), root);
        auto* name = new QStandardItem(e.name());
        name->setEditable(false);
        // The full components go with the name cell, so selectedEntries can rebuild entry paths
        // through the proxy whatever the sort or filter.
        name->setData(QVariant::fromValue(e.components), ComponentsRole);
        name->setData(nameKey(e), SortRole);
        name->setIcon(icons.icon(e.kind == DiscEntry::Kind::Folder ? QFileIconProvider::Folder : QFileIconProvider::File));
        if (e.kind == DiscEntry::Kind::Link)
            name->setToolTip(tr("Link to %1").arg(e.linkTarget));
        auto* size = new QStandardItem(
            e.kind == DiscEntry::Kind::Link || e.kind == DiscEntry::Kind::Special ? QString() : Globals::formatBytes(static_cast<double>(e.size)));
        size->setData(e.size, SortRole);
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* date = new QStandardItem(dateText(e.modified));
        date->setData(e.modified, SortRole);
        // A session number of 0 or less shows an empty cell.
        auto* session = new QStandardItem(e.session > 0 ? QString::number(e.session) : QString());
        session->setData(e.session, SortRole);
        session->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QStandardItem* cell : {size, date, session})
            cell->setEditable(false);
        parent->appendRow({name, size, date, session});
        if (e.kind == DiscEntry::Kind::Folder)
            folders.insert(e.components.join('\0'), name);
    }
    // These columns are set to fit their contents after the rows are added.
    ContentsView->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ContentsView->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    ContentsView->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    if (!SearchField->text().isEmpty())
        ContentsView->expandAll();

    if (!contents.error.isEmpty()) {
        StatusText->setText(contents.error);
    } else {
        qint64 files = 0;
        qint64 bytes = 0;
        // Only plain files count toward the totals; folders, links and special entries are left
        // out.
        for (const DiscEntry& e : contents.entries) {
            if (e.kind == DiscEntry::Kind::File) {
                ++files;
                bytes += e.size;
            }
        }
        const qsizetype n = contents.sessions.size();
        // With 2 sessions and 1 file the line reads "2 sessions, 1 file, " followed by the
        // formatted byte total.
        StatusText->setText(tr("%1 %2, %3 %4, %5.")
                                .arg(n)
                                .arg(n == 1 ? tr("session") : tr("sessions"))
                                .arg(files)
                                .arg(files == 1 ? tr("file") : tr("files"))
                                .arg(Globals::formatBytes(static_cast<double>(bytes))));
    }
    updateButtons();
}

QList<QList<QByteArray>> DiscContentsWindow::selectedEntries() const
{
    QList<QList<QByteArray>> picked;
    // selectedRows(0) gives one index per selected row, however many of its cells are selected;
    // data() on a proxy index reads the source item.
    const QModelIndexList rows = ContentsView->selectionModel()->selectedRows(0);
    for (const QModelIndex& index : rows)
        picked.append(index.data(ComponentsRole).value<QList<QByteArray>>());
    // Shortest first, so that a folder is seen before what is in it.
    std::sort(picked.begin(), picked.end(), [](const QList<QByteArray>& a, const QList<QByteArray>& b) {
        return a.size() < b.size();
    });
    QList<QList<QByteArray>> kept;
    for (const QList<QByteArray>& entry : std::as_const(picked)) {
        const bool inside = std::any_of(kept.cbegin(), kept.cend(), [&entry](const QList<QByteArray>& folder) {
            // Components are compared whole: the folder ["A"] takes ["A", "b"] in, but not ["AB",
            // "c"], because ["AB"] is not equal to ["A"].
            return folder.size() < entry.size() && entry.mid(0, folder.size()) == folder;
        });
        // Only entries that lie under no kept folder are kept: of ["A"] and ["A", "b"], only ["A"]
        // stays.
        if (!inside)
            kept.append(entry);
    }
    return kept;
}

void DiscContentsWindow::RestoreButton_Action()
{
    // A cancelled folder dialog answers an empty string, and then nothing happens.
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Restore To"));
    if (!folder.isEmpty())
        restoreTo(folder);
}

void DiscContentsWindow::restoreTo(const QString& folder)
{
    const QList<QList<QByteArray>> entries = selectedEntries();
    // With no reader or an empty selection, nothing is stored and nothing starts.
    if (!m_reader || entries.isEmpty())
        return;
    m_restoreFolder = folder;
    // When restore answers false, the window stays as it was, though the folder is already stored.
    if (!m_reader->restore(entries, folder))
        return;
    ProblemsText->hide();
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    StatusText->setText(tr("Restoring to \"%1\"...").arg(folder));
    updateButtons();
}

void DiscContentsWindow::restored(const RestoreResult& result, const QString& folder)
{
    // The bar shows full only when the restore finished without being stopped and without an
    // error.
    ProgressBar->setValue(result.cancelled || !result.error.isEmpty() ? 0 : 1000);
    const QString items = result.restored == 1 ? tr("1 item") : tr("%1 items").arg(result.restored);
    if (!result.error.isEmpty())
        StatusText->setText(result.error);
    else if (result.cancelled)
        StatusText->setText(tr("The restore was stopped after %1.").arg(items));
    else
        StatusText->setText(tr("%1 restored to \"%2\".").arg(items, folder));
    // An empty problem list hides the box again.
    showProblems(tr("These items were not restored:"), result.problems);
    updateButtons();
}

void DiscContentsWindow::CheckDisc()
{
    // When check answers false, the window is left as it was.
    if (!m_reader || !m_reader->check())
        return;
    ProblemsText->hide();
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    StatusText->setText(tr("Checking the disc..."));
    updateButtons();
}

void DiscContentsWindow::checked(const CheckResult& result)
{
    ProgressBar->setValue(result.cancelled || !result.error.isEmpty() ? 0 : 1000);
    StatusText->setText(result.summary());
    // The damaged list takes the place of any earlier problem list, or hides the box when it is
    // empty.
    showProblems(tr("Damaged:"), result.damaged);
    updateButtons();
}

void DiscContentsWindow::Stop()
{
    if (!isBusy())
        return;
    // Only the request is sent here; the buttons are updated when the reader's result arrives.
    m_reader->stop();
    StatusText->setText(tr("Stopping..."));
}

void DiscContentsWindow::showProgress(qint64 done, qint64 total)
{
    // A maximum of 0 means the busy indicator from Refresh is showing; a real range is set back
    // before the value.
    if (ProgressBar->maximum() == 0)
        ProgressBar->setRange(0, 1000);
    // done 512 of total 2048 gives 250. A total of 0 gives 0, and the clamp holds a done above
    // total at 1000.
    ProgressBar->setValue(total > 0 ? static_cast<int>(std::clamp<double>(1000.0 * static_cast<double>(done) / static_cast<double>(total), 0, 1000)) : 0);
}

void DiscContentsWindow::showProblems(const QString& heading, const QStringList& lines)
{
    if (lines.isEmpty()) {
        ProblemsText->clear();
        ProblemsText->hide();
        return;
    }
    ProblemsText->setPlainText(heading + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    ProblemsText->show();
}

void DiscContentsWindow::updateButtons()
{
    const bool busy = isBusy();
    StopButton->setEnabled(busy);
    // Check needs a reader, no running job and at least one session read from the disc.
    CheckButton->setEnabled(m_reader && !busy && !m_contents.sessions.isEmpty());
    RestoreButton->setEnabled(m_reader && !busy && ContentsView->selectionModel()->hasSelection());
    // The search stays usable during a job once there are entries to filter.
    SearchField->setEnabled(!busy || !m_contents.entries.isEmpty());
}

void DiscContentsWindow::closeEvent(QCloseEvent* event)
{
    // What runs stops; the reader lets go of the burner by itself.
    if (m_reader)
        m_reader->stop();
    QWidget::closeEvent(event);
}
