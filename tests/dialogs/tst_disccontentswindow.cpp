// The Disc Contents window on a real three-session disc image: its
// sessions, the tree with the session of each entry, sorting and search,
// restoring the selection, Check Disc, and Stop answering at once on a slow
// drive.

#include "support/callbackrecorder.h"
#include "support/imageburner.h"
#include "support/xorrisoimage.h"

#include "base/usermessage.h"
#include "burner/burnhost.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "dialogs/disccontentswindow.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using namespace TestSupport;

// Qt Test runs the private slots in the order they are declared. They share one disc image and one
// window, both built in `initTestCase`, so each test starts from the state the previous one left.
class TestDiscContentsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void showsSessionsAndTheTree();
    void sortsAndSearches();
    void restoresTheSelection();
    void checksTheDisc();
    void stopAnswersAtOnceOnASlowDrive();

private:
    // Update burns, verified: the read-back follows the update's own read
    // of the disc within one grab of the drive.
    BurnResult burn(const QString& volume, const QVector<DRFSObjectRef>& items)
    {
        return m_burner->burn(volume, items, BurnOption::Update | BurnOption::Verify);
    }
    // The proxy's top-level names, in the view's order.
    QStringList topNames() const;
    void select(const QStringList& names);
    void waitIdle();

    // Holds the disc image, the source files and the restore folder, and removes them when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<ImageBurner> m_burner;
    // Owned here and deleted in `cleanupTestCase`.
    DiscContentsWindow* m_window = nullptr;
};

void TestDiscContentsWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Replaces message handling with a handler that does nothing, so no message can wait for a
    // user during the run.
    UserMessage::setHandler([](const QString&) {});
    m_image = m_dir.filePath(QStringLiteral("image.iso"));
    m_burner = std::make_unique<ImageBurner>(m_image);
    // The burner must hold the image drive and have its status before any burn is made.
    QVERIFY(m_burner->held());
    QVERIFY(m_burner->hasStatus());

    const QString src = m_dir.filePath(QStringLiteral("src"));
    // Session 1 writes Photos with the two 2023 pictures and notes.txt. Session 2 adds
    // 2024/snow.jpg and rewrites notes.txt. Session 3 adds Letters. `showsSessionsAndTheTree`
    // depends on this order.
    QVERIFY(writeFile(src + QStringLiteral("/Photos/2023/beach.jpg"), QByteArray(120000, 'b')));
    QVERIFY(writeFile(src + QStringLiteral("/Photos/2023/hills.jpg"), QByteArray(80000, 'h')));
    QVERIFY(writeFile(src + QStringLiteral("/Photos/notes.txt"), "first notes"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Backup January"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Photos")))}));
    QVERIFY(writeFile(src + QStringLiteral("/Photos/2024/snow.jpg"), QByteArray(200000, 's')));
    QVERIFY(writeFile(src + QStringLiteral("/Photos/notes.txt"), "second notes, longer"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Backup February"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Photos")))}));
    QVERIFY(writeFile(src + QStringLiteral("/Letters/mum.txt"), "Dear Mum"));
    KESTROW_VERIFY_BURN_DONE(burn(QStringLiteral("Backup March"), {DRFolder::createReal(QFileInfo(src + QStringLiteral("/Letters")))}));
    QCOMPARE(readToc(m_image).sessions, 3);

    // Waits up to 30 s because the session list fills in after the window opens, not during this
    // call.
    m_window = DiscContentsWindow::ShowShared(m_burner->cdr().MyDRDevice, nullptr);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Disc Contents"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->SessionList->topLevelItemCount(), 3, 30000);
    // The session list can be full before the contents tree is, so the test also waits until the
    // window is no longer busy.
    waitIdle();
}

void TestDiscContentsWindow::cleanupTestCase()
{
    delete m_window;
    m_burner.reset();
    // Puts the drive delays back even if `stopAnswersAtOnceOnASlowDrive` failed before resetting
    // them itself.
    IsoburnWorker::setSlowDeviceDelays(0, 0);
}

QStringList TestDiscContentsWindow::topNames() const
{
    QStringList names;
    // Reads only the top-level rows, through the proxy, so the list follows the current sort order
    // and search filter.
    for (int row = 0; row < m_window->Proxy->rowCount(); ++row)
        names.append(m_window->Proxy->index(row, 0).data().toString());
    return names;
}

void TestDiscContentsWindow::select(const QStringList& names)
{
    QTreeView* view = m_window->ContentsView;
    view->clearSelection();
    // Only top-level rows can be selected this way; a name that is not found is skipped without a
    // failure.
    for (int row = 0; row < m_window->Proxy->rowCount(); ++row) {
        const QModelIndex index = m_window->Proxy->index(row, 0);
        if (names.contains(index.data().toString()))
            view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TestDiscContentsWindow::waitIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isBusy(), 30000);
}

void TestDiscContentsWindow::showsSessionsAndTheTree()
{
    QTreeWidget* sessions = m_window->SessionList;
    QCOMPARE(sessions->topLevelItem(0)->text(1), QStringLiteral("Backup January"));
    QCOMPARE(sessions->topLevelItem(2)->text(0), QStringLiteral("3"));
    QCOMPARE(sessions->topLevelItem(2)->text(1), QStringLiteral("Backup March"));
    QVERIFY(!sessions->topLevelItem(2)->text(2).isEmpty());
    // The size column of a session ends in 'k'.
    QVERIFY(sessions->topLevelItem(2)->text(3).endsWith(QLatin1Char('k')));

    // The first view is sorted by name, ascending.
    QCOMPARE(topNames(), (QStringList{QStringLiteral("Letters"), QStringLiteral("Photos")}));
    // One Photos folder, merged; each file says which session wrote it.
    QStandardItem* photos = m_window->Model->findItems(QStringLiteral("Photos")).value(0);
    QVERIFY(photos);
    QMap<QString, QString> sessionOf;
    // Walks the whole model depth first and builds slash-joined paths. For each path it records
    // column 3, the session that wrote the entry.
    std::function<void(QStandardItem*, const QString&)> collect = [&](QStandardItem* item, const QString& prefix) {
        for (int row = 0; row < item->rowCount(); ++row) {
            const QString path = prefix + item->child(row, 0)->text();
            sessionOf.insert(path, item->child(row, 3)->text());
            collect(item->child(row, 0), path + QLatin1Char('/'));
        }
    };
    collect(m_window->Model->invisibleRootItem(), QString());
    QCOMPARE(sessionOf.value(QStringLiteral("Photos/2023/beach.jpg")), QStringLiteral("1"));
    QCOMPARE(sessionOf.value(QStringLiteral("Photos/2024/snow.jpg")), QStringLiteral("2"));
    QCOMPARE(sessionOf.value(QStringLiteral("Photos/notes.txt")), QStringLiteral("2"));
    QCOMPARE(sessionOf.value(QStringLiteral("Letters/mum.txt")), QStringLiteral("3"));
    // The Photos folder was written by sessions 1 and 2 and shows the later one, 2.
    QCOMPARE(sessionOf.value(QStringLiteral("Photos")), QStringLiteral("2"));
    // The five files are beach, hills, notes, snow and mum. The three pictures alone make 400000
    // bytes.
    QCOMPARE(m_window->StatusText->text(), QStringLiteral("3 sessions, 5 files, 400k."));
}

void TestDiscContentsWindow::sortsAndSearches()
{
    QTreeView* view = m_window->ContentsView;
    // In descending order of column 1, Photos comes before Letters. By column 3 (the session),
    // Photos at 2 comes before Letters at 3.
    view->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(topNames(), (QStringList{QStringLiteral("Photos"), QStringLiteral("Letters")}));
    view->sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(topNames(), (QStringList{QStringLiteral("Photos"), QStringLiteral("Letters")}));
    // Name order is put back so the next tests start from the first view.
    view->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(topNames(), (QStringList{QStringLiteral("Letters"), QStringLiteral("Photos")}));

    // The search ignores case: "SNOW" finds snow.jpg. It keeps only the path down to that file, so
    // Photos shows the single child 2024.
    QTest::keyClicks(m_window->SearchField, QStringLiteral("SNOW"));
    QCOMPARE(topNames(), QStringList{QStringLiteral("Photos")});
    const QModelIndex photos = m_window->Proxy->index(0, 0);
    QCOMPARE(m_window->Proxy->rowCount(photos), 1);
    QCOMPARE(m_window->Proxy->index(0, 0, photos).data().toString(), QStringLiteral("2024"));
    m_window->SearchField->clear();
    // Clearing the field brings both top-level folders back.
    QCOMPARE(topNames().size(), 2);
}

void TestDiscContentsWindow::restoresTheSelection()
{
    const QString to = m_dir.filePath(QStringLiteral("restored"));
    QVERIFY(QDir().mkpath(to));
    select({QStringLiteral("Letters")});
    QVERIFY(m_window->RestoreButton->isEnabled());
    // `restoreTo` is called with the folder directly, so no folder dialog comes up.
    m_window->restoreTo(to);
    waitIdle();
    QCOMPARE(fileBytes(to + QStringLiteral("/Letters/mum.txt")), QByteArray("Dear Mum"));
    // Two items: the Letters folder and mum.txt inside it.
    QCOMPARE(m_window->StatusText->text(), QStringLiteral("2 items restored to \"%1\".").arg(to));
    QVERIFY(m_window->ProblemsText->isHidden());
}

void TestDiscContentsWindow::checksTheDisc()
{
    QVERIFY(m_window->CheckButton->isEnabled());
    m_window->CheckButton->click();
    // Stop is enabled right after the click, so the check runs without blocking the caller.
    QVERIFY(m_window->StopButton->isEnabled());
    waitIdle();
    QCOMPARE(m_window->StatusText->text(), QStringLiteral("All 3 sessions read back correctly"));
    QVERIFY(m_window->ProblemsText->isHidden());
}

void TestDiscContentsWindow::stopAnswersAtOnceOnASlowDrive()
{
    // A drive so slow that the whole check would take minutes.
    IsoburnWorker::setSlowDeviceDelays(0, 1000000);
    // With the delays set, the check can only end by being stopped.
    m_window->CheckButton->click();
    QVERIFY(m_window->isBusy());
    // The 300 ms wait lets the check get under way before Stop is pressed.
    QTest::qWait(300);
    m_window->StopButton->click();
    // `waitIdle` allows at most 30 s, far less than the slowed check would take, so passing shows
    // that Stop ended it.
    waitIdle();
    // The delays are reset before the assertions, so a failed compare cannot leave the drive slow.
    IsoburnWorker::setSlowDeviceDelays(0, 0);
    QCOMPARE(m_window->StatusText->text(), QStringLiteral("The check was stopped."));
    QVERIFY(m_window->CheckButton->isEnabled());
}

QTEST_MAIN(TestDiscContentsWindow)
#include "tst_disccontentswindow.moc"
