// The photo window: each failure message and that the window goes, the
// filled window after a load, the list growth driven by the timer, the
// caption, the preview scaling, the row stripes, "Add Selected" handing
// one folder per roll to the burn list, and the keyboard: every control
// reached with Tab, Ctrl+W and Ctrl+Q.

#include "photolibraryfixture.h"

#include "base/formatbytes.h"
#include "base/usermessage.h"
#include "burnlist/burnlisthost.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "photobackup/imagewellextender.h"
#include "photobackup/iphotowindow.h"
#include "photobackup/monthcalendar.h"
#include "photobackup/stripedlistbox.h"
#include "widgets/menu.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace
{

// What the photo window asks of the main window, in order.
class RecordingHost : public BurnListHost
{
public:
    // Returns whatever SetScanningFolder last stored. It starts true, so a window that turns
    // scanning off leaves a visible change as well as a logged call.
    bool ScanningFolder() const override { return scanning; }
    // Each call logs "scanning on" or "scanning off", so the tests can compare the whole order in
    // which the window drives its host.
    void SetScanningFolder(bool value) override
    {
        scanning = value;
        calls << (value ? QStringLiteral("scanning on") : QStringLiteral("scanning off"));
    }
    void RedrawDiscPicture() override { calls << QStringLiteral("redraw"); }
    // The name is fixed, and SetVolumeName drops its argument, so nothing the window sets changes
    // what it reads back here.
    QString VolumeName() const override { return QStringLiteral("Untitled Volume"); }
    void SetVolumeName(const QString&) override { }
    void BurnListChanged() override { calls << QStringLiteral("changed"); }
    void DoBurnButton() override { calls << QStringLiteral("burn button"); }

    bool scanning = true;
    // Holds the host calls in the order they arrived. Tests compare it to a texts({...}) list, so
    // both an extra call and a reordered call fail.
    QStringList calls;
};

// Builds a QStringList from C string literals, to keep the expected lists in the checks short.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QLatin1String(item);
    return list;
}

// Reads the text of each row from top to bottom. Only rows already added are seen, so on the
// timer-built image list it shows the build so far.
QStringList rowTexts(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

} // namespace

class TestIPhotoWindow : public QObject
{
    Q_OBJECT

private:
    // Every text given to the UserMessage handler lands here instead of on screen. It is cleared
    // before each test.
    QStringList m_messages;
    // The handler in place before initTestCase, put back by cleanupTestCase.
    UserMessage::Handler m_previous;
    // Owns the library on disk for the current test. Each writeLibrary call replaces it, and
    // cleanup drops it only after the window has gone.
    std::unique_ptr<PhotoLibraryFixture> m_fixture;

    // A library of three rolls: 40 images in roll 1 (keys 1-40, dated one a
    // day from 1 March 2004), images 41-42 in roll 2, image 43 in roll 3
    // (without files); albums "Mixed" (43, 1, 41) and "One" (1).
    void writeLibrary()
    {
        m_fixture = std::make_unique<PhotoLibraryFixture>();
        QVector<FixtureImage> images;
        QStringList roll1;
        for (int i = 1; i <= 40; ++i) {
            FixtureImage image(QString::number(i), Date(2004, 3, i, 12, 0, 0), 1);
            // Only image 2 gets a 526 x 192 thumbnail. In a 263 x 192 preview area that halves to
            // 263 x 96, which is what previewOfTheSelectedRow checks.
            image.thumbSize = i == 2 ? QSize(526, 192) : QSize(100, 50);
            images << image;
            roll1 << image.key;
        }
        images << FixtureImage(QStringLiteral("41"), Date(2005, 1, 1), 2) << FixtureImage(QStringLiteral("42"), Date(2005, 1, 2), 2);
        // Image 43 is written without files. Adding it leaves it out with a message, and it has no
        // preview.
        FixtureImage missing(QStringLiteral("43"), Date(2006, 1, 1), 3);
        missing.withFiles = false;
        images << missing;
        m_fixture->writeAlbumData(
            images,
            {{1, QStringLiteral("Spring"), roll1}, {2, QStringLiteral("Ski trip & friends"), texts({"41", "42"})}, {3, QStringLiteral("Scans"), texts({"43"})}},
            {{1001, QStringLiteral("Mixed"), texts({"43", "1", "41"})}, {1002, QStringLiteral("One"), texts({"1"})}});
        m_fixture->writePreferences();
    }

    // Writes a fresh library, then opens the shared window. On failure it logs the collected
    // messages, so the caller's failing QVERIFY shows why. The list and host stay null for tests
    // that never add.
    IPhotoWindow* openWindow(CSuperList* list = nullptr, BurnListHost* host = nullptr)
    {
        writeLibrary();
        // ShowShared returns null when the library fails to load, as the failure test checks.
        IPhotoWindow* window = IPhotoWindow::ShowShared(list, host);
        if (!window)
            qWarning("messages: %s", qPrintable(m_messages.join(QLatin1Char('|'))));
        return window;
    }

    // Clears the selection first, so each call replaces the selection instead of adding to it. The
    // window reacts to these changes at once, as the checks right after each call rely on.
    static void selectRows(QListWidget* list, const QList<int>& rows)
    {
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // In test mode QStandardPaths hands out test folders, so preferences written and removed
        // here stay apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Records each message instead of showing it and keeps the earlier handler so it can be
        // restored.
        m_previous = UserMessage::setHandler([this](const QString& text) {
            m_messages << text;
        });
    }
    void cleanupTestCase() { UserMessage::setHandler(m_previous); }
    void init()
    {
        // Preferences are removed before every test, so a test starts like "photo program never
        // run" unless it writes them itself.
        m_messages.clear();
        PhotoLibraryFixture::removePreferences();
    }
    void cleanup()
    {
        if (IPhotoWindow* window = IPhotoWindow::SharedInstance())
            window->close();
        // SharedInstance turns null only some time after close, so it is polled. Without this wait
        // the next test's ShowShared could be handed this old window, as loadFillsTheWindow shows
        // it hands back a live one.
        QTRY_VERIFY_WITH_TIMEOUT(!IPhotoWindow::SharedInstance(), 30000);
        // Clears the burn-list entries made by the Add tests so none carry into the next test.
        Globals::FileIndex().clear();
        m_fixture.reset();
    }

    void failuresShowTheirMessageAndCloseTheWindow_data()
    {
        // Each row names a setup and the index passed to IPhotoLibrary::Message. Five preference
        // or folder problems share message 1, missing album data gives 2, a folder in its place
        // gives 3, and unreadable or incomplete content gives 4.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("message");
        QTest::newRow("photo program never run") << QStringLiteral("no preferences") << 1;
        QTest::newRow("preferences without RootDirectory") << QStringLiteral("no key") << 1;
        QTest::newRow("preferences unreadable") << QStringLiteral("broken preferences") << 1;
        QTest::newRow("library folder gone") << QStringLiteral("no folder") << 1;
        QTest::newRow("relative library path") << QStringLiteral("relative") << 1;
        QTest::newRow("no album data") << QStringLiteral("no album data") << 2;
        QTest::newRow("album data is a folder") << QStringLiteral("album data folder") << 3;
        QTest::newRow("root is an array") << QStringLiteral("array root") << 4;
        QTest::newRow("broken album data") << QStringLiteral("broken") << 4;
        QTest::newRow("image without a date") << QStringLiteral("no date") << 4;
    }
    void failuresShowTheirMessageAndCloseTheWindow()
    {
        QFETCH(QString, setup);
        QFETCH(int, message);
        // A local fixture is enough here because no window survives the test.
        PhotoLibraryFixture fixture;
        const QString albumData = fixture.library + QStringLiteral("/AlbumData.xml");
        // Only the preference cases change the preferences. Every other setup except "no
        // preferences" gets valid ones, so its failure comes from the album data.
        if (setup == QStringLiteral("no key")) {
            auto prefs = CFMutableDictionary::create();
            prefs->setString(QStringLiteral("OtherKey"), fixture.library);
            PhotoLibraryFixture::writeFile(PhotoLibraryFixture::preferencesPath(), PropertyList::toXmlData(prefs));
        } else if (setup == QStringLiteral("broken preferences")) {
            // The file holds bytes that are not a readable property list.
            PhotoLibraryFixture::writeFile(PhotoLibraryFixture::preferencesPath(), QByteArray("bplist00 not really"));
        } else if (setup == QStringLiteral("no folder")) {
            // Points the preferences at a folder beside the library that was never made.
            PhotoLibraryFixture::writePreferences(fixture.library + QStringLiteral(" (moved)"));
        } else if (setup == QStringLiteral("relative")) {
            PhotoLibraryFixture::writePreferences(QStringLiteral("Not Found"));
        } else if (setup != QStringLiteral("no preferences")) {
            fixture.writePreferences();
        }
        // "no album data" matches none of these branches, so the album data file is simply never
        // written.
        if (setup == QStringLiteral("album data folder"))
            QDir().mkpath(albumData);
        else if (setup == QStringLiteral("array root"))
            fixture.writeAlbumData(PropertyList::toXmlData(CFArray::create({CFMutableDictionary::create()})));
        else if (setup == QStringLiteral("broken"))
            fixture.writeAlbumData(QByteArray("<?xml version=\"1.0\"?><plist><dict><key>List of Albums</key><array>"));
        else if (setup == QStringLiteral("no date"))
            fixture.writeAlbumData(
                QByteArray("<plist><dict><key>List of Albums</key><array/><key>List of Rolls</key><array/>"
                           "<key>Master Image List</key><dict><key>1</key><dict/></dict></dict></plist>"));

        // A failed load yields no window at all.
        QVERIFY(!IPhotoWindow::ShowShared(nullptr, nullptr));
        // Exactly one message is shown, and it is the one chosen for this row.
        QCOMPARE(m_messages, QStringList({IPhotoLibrary::Message(message)}));
        // Even after a failure the shared window goes away by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!IPhotoWindow::SharedInstance(), 30000);
    }

    void loadFillsTheWindow()
    {
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(window->windowTitle(), QStringLiteral("Kestrow Photo Backup: iPhoto Library"));
        // The label shows the library's summary with carriage returns turned into line feeds.
        QCOMPARE(window->InfoText->text(), window->Library()->InfoText().replace(QChar(13), QChar(10)));
        // The count of 43 includes image 43, even though its files are missing.
        QVERIFY(window->InfoText->text().startsWith(QStringLiteral("iPhoto Library  contains 43 images. \n")));
        QCOMPARE(rowTexts(window->RollsListbox), texts({"Spring", "Ski trip & friends", "Scans"}));
        QCOMPARE(rowTexts(window->AlbumListbox), texts({"Mixed", "One"}));
        // Each roll row carries its roll dictionary under TagRole. Row 1 is the second roll, so
        // its AlbumId is 2.
        const auto tag = window->RollsListbox->item(1)->data(IPhotoWindow::TagRole).value<CFDictionaryRef>();
        QVERIFY(tag);
        QCOMPARE(tag->numberValue(QStringLiteral("AlbumId"))->toInt32(), 2);
        // A fresh window has no selection and opens on the date tab, with the roll list hidden.
        QCOMPARE(window->SelectedGroupbox->title(), QStringLiteral("No Images Selected:"));
        QVERIFY(window->SelectedImages.isEmpty());
        QVERIFY(window->StartSelectionDate->isVisible());
        QVERIFY(!window->RollsListbox->isVisible());

        // Asked again, the same window comes forward.
        QCOMPARE(IPhotoWindow::ShowShared(nullptr, nullptr), window);
        // Asking again built no second set of controls, since only one tab widget exists.
        QCOMPARE(window->findChildren<QTabWidget*>().size(), 1);
    }

    // The summary's second line names the library's first and last dates:
    // in the long form where that fits the summary's width, else in the
    // short form, never cut off.
    void summaryFitsItsLabel_data()
    {
        QTest::addColumn<QDate>("firstDay");
        QTest::addColumn<QDate>("lastDay");
        QTest::addColumn<bool>("longFits");
        QTest::newRow("short names") << QDate(2004, 3, 1) << QDate(2004, 3, 5) << true;
        // Wednesday, 17 September 2003 through Wednesday, 22 December 2004.
        QTest::newRow("long names") << QDate(2003, 9, 17) << QDate(2004, 12, 22) << false;
    }

    void summaryFitsItsLabel()
    {
        QFETCH(QDate, firstDay);
        QFETCH(QDate, lastDay);
        QFETCH(bool, longFits);
        // Converts each QDate to the application's own Date type.
        const Date first(firstDay.year(), firstDay.month(), firstDay.day());
        const Date last(lastDay.year(), lastDay.month(), lastDay.day());
        m_fixture = std::make_unique<PhotoLibraryFixture>();
        m_fixture->writeAlbumData({FixtureImage(QStringLiteral("1"), first), FixtureImage(QStringLiteral("2"), last)},
                                  {{1, QStringLiteral("Roll"), texts({"1", "2"})}},
                                  {});
        m_fixture->writePreferences();
        IPhotoWindow* window = IPhotoWindow::ShowShared(nullptr, nullptr);
        QVERIFY(window);
        const QString longForm = window->Library()->InfoText().replace(QChar(13), QChar(10));
        const QString text = window->InfoText->text();
        // The label holds exactly one of the two summary forms: the long one when it fits, else
        // InfoText(true).
        QCOMPARE(text, longFits ? longForm : window->Library()->InfoText(true).replace(QChar(13), QChar(10)));
        const QFontMetrics metrics(window->InfoText->font());
        const QStringList lines = text.split(QChar(10));
        // The summary must come out as exactly three lines.
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= window->InfoText->contentsRect().width(), qPrintable(line));
        // The second line ends the date range with the last image's date, in whichever form was
        // used.
        QVERIFY(lines.at(1).contains(longFits ? last.LongDate() : last.ShortDate()));
    }

    void controlBounds_data()
    {
        // geometry() is relative to each control's parent widget, so these rectangles fix each
        // control's place in its parent. The window itself must be 580 x 563.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("TabPanel1") << QStringLiteral("TabPanel1") << QRect(20, 14, 540, 220);
        QTest::newRow("StartSelectionDate") << QStringLiteral("StartSelectionDate") << QRect(133, 80, 135, 143);
        QTest::newRow("EndSelectionDate") << QStringLiteral("EndSelectionDate") << QRect(345, 80, 135, 143);
        QTest::newRow("RollsListbox") << QStringLiteral("RollsListbox") << QRect(149, 60, 356, 152);
        QTest::newRow("SelectedGroupbox") << QStringLiteral("SelectedGroupbox") << QRect(20, 242, 540, 251);
        QTest::newRow("SelectedImagesListbox") << QStringLiteral("SelectedImagesListbox") << QRect(38, 272, 211, 205);
        QTest::newRow("ImageWell1") << QStringLiteral("ImageWell1") << QRect(261, 269, 283, 212);
        QTest::newRow("InfoText") << QStringLiteral("InfoText") << QRect(20, 505, 305, 42);
        QTest::newRow("PushButton1") << QStringLiteral("PushButton1") << QRect(366, 523, 69, 20);
        QTest::newRow("AddButton") << QStringLiteral("AddButton") << QRect(447, 523, 113, 20);
    }
    void controlBounds()
    {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(580, 563));
        auto* control = window->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), bounds);
    }

    void listGrowsByTheTimer()
    {
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        window->TabPanel1->setCurrentIndex(1);
        QVERIFY(window->RollsListbox->isVisible());
        selectRows(window->RollsListbox, {0});
        // Roll 1 holds images 1 to 40.
        QCOMPARE(window->SelectedImages.size(), 40);
        const qint64 length = QFileInfo(m_fixture->imagePath(QStringLiteral("1"))).size();
        // The title gives the count and the total size. Every image file is the same size, so the
        // total is 40 times one file.
        QCOMPARE(window->SelectedGroupbox->title(), QStringLiteral("40 Images Selected. ( ") + Globals::formatBytes(40.0 * length) + QStringLiteral(" )"));
        // Only the first 15 rows are added at once; the timer adds the rest.
        QCOMPARE(window->SelectedImagesListbox->count(), 15);
        QVERIFY(window->ListBuilderTimer->isActive());
        QVERIFY(window->ListBuilderTimer->isSingleShot());
        // The timer fires once, 100 ms later, and is restarted while images remain.
        QCOMPARE(window->ListBuilderTimer->interval(), 100);

        // The timer is stopped and its action run by hand. One step adds 3 rows, from 15 to 18,
        // and restarts the timer because 22 images are still waiting.
        window->ListBuilderTimer->stop();
        window->ListBuilderTimer_Action();
        QCOMPARE(window->SelectedImagesListbox->count(), 18);
        QVERIFY(window->ListBuilderTimer->isActive());

        // A new build starts over from the first image of its own selection.
        selectRows(window->RollsListbox, {1});
        // Selecting roll 2 replaces the half-built list outright with its two images.
        QCOMPARE(rowTexts(window->SelectedImagesListbox), texts({"Image 41", "Image 42"}));
        selectRows(window->RollsListbox, {0});
        // Going back to roll 1, the build starts again from index 0 instead of resuming at 18.
        QCOMPARE(window->SelectedImagesListbox->item(0)->text(), QStringLiteral("Image 1"));
        QTRY_COMPARE_WITH_TIMEOUT(window->SelectedImagesListbox->count(), 40, 30000);
        // The build stops with ListBuilderIndex equal to the selection size, and the timer is not
        // restarted.
        QCOMPARE(window->ListBuilderIndex, 40);
        QTRY_VERIFY_WITH_TIMEOUT(!window->ListBuilderTimer->isActive(), 30000);
        QCOMPARE(window->SelectedImagesListbox->item(39)->text(), QStringLiteral("Image 40"));
    }

    void dateSelectionFromTheCalendars()
    {
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        window->StartSelectionDate->setSelectedDate(QDate(2004, 3, 2));
        window->EndSelectionDate->setSelectedDate(QDate(2004, 3, 4));
        // Both calendar ends count: the second through the fourth day give three images.
        QCOMPARE(rowTexts(window->SelectedImagesListbox), texts({"Image 2", "Image 3", "Image 4"}));
        window->StartSelectionDate->setSelectedDate(QDate(2004, 3, 5));
        // A start day after the end day selects nothing, and the title still shows "0" with
        // formatBytes(0).
        QCOMPARE(window->SelectedGroupbox->title(), QStringLiteral("0 Images Selected. ( ") + Globals::formatBytes(0) + QStringLiteral(" )"));
        QCOMPARE(window->SelectedImagesListbox->count(), 0);

        // Back on the date tab after another, the calendars as they stand
        // make the selection.
        window->TabPanel1->setCurrentIndex(2);
        // On the album tab, album "One" selects its single image.
        selectRows(window->AlbumListbox, {1});
        QCOMPARE(window->SelectedImages.size(), 1);
        // This calendar change happens while another tab is showing. Only the return to the date
        // tab makes the calendars, fourth to fourth day, select again.
        window->StartSelectionDate->setSelectedDate(QDate(2004, 3, 4));
        window->TabPanel1->setCurrentIndex(0);
        QCOMPARE(rowTexts(window->SelectedImagesListbox), texts({"Image 4"}));
    }

    void previewBounds_data()
    {
        // ScaledBounds shrinks the picture to fit, keeping its aspect and never enlarging it, then
        // centres it. In every row x = 263/2 - w/2 and y = 192/2 - h/2, with each half truncated.
        // For 100 x 50 that is 131 - 50 = 81 and 96 - 25 = 71.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("small, unscaled and centred") << QSize(100, 50) << QRect(81, 71, 100, 50);
        QTest::newRow("wide, halved") << QSize(526, 192) << QRect(0, 48, 263, 96);
        QTest::newRow("exactly the area") << QSize(263, 192) << QRect(0, 0, 263, 192);
        QTest::newRow("tall, scaled to the height") << QSize(100, 384) << QRect(106, 0, 50, 192);
        // 1000 x 3 at scale 263/1000 is 0.789 pixels tall, which truncates to height 0. Its y
        // stays 96 - 0.
        QTest::newRow("odd sizes truncate") << QSize(1000, 3) << QRect(0, 96, 263, 0);
        QTest::newRow("one pixel") << QSize(1, 1) << QRect(131, 96, 1, 1);
    }
    void previewBounds()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, drawn);
        QCOMPARE(ImagewellExtender::ScaledBounds(QSize(263, 192), picture), drawn);
    }

    void previewOfTheSelectedRow()
    {
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        window->TabPanel1->setCurrentIndex(1);
        selectRows(window->RollsListbox, {0});
        // Row 1 is image 2, the only wide thumbnail.
        window->SelectedImagesListbox->setCurrentRow(1); // the 526 x 192 thumbnail
        QPixmap pixmap = window->ImageWell1->pixmap();
        // The pixmap always spans the whole 263 x 192 area, and the picture is drawn inside it.
        QCOMPARE(pixmap.size(), QSize(263, 192));
        QImage shown = pixmap.toImage();
        QCOMPARE(shown.pixelColor(131, 96).rgb(), QColor(20, 160, 40).rgb());
        // Rows 0 to 47 stay transparent and the picture starts at y 48, matching ScaledBounds for
        // 526 x 192.
        QCOMPARE(shown.pixelColor(131, 47).alpha(), 0); // above the halved picture
        QCOMPARE(shown.pixelColor(131, 48).alpha(), 255);

        // An image whose thumbnail is missing shows no preview at all.
        selectRows(window->RollsListbox, {2});
        window->SelectedImagesListbox->setCurrentRow(0);
        // Roll 3 holds only image 43, whose files were never written.
        QVERIFY(window->ImageWell1->pixmap().isNull());
    }

    void rowsAreStriped()
    {
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        window->TabPanel1->setCurrentIndex(1);
        // Roll 2 gives exactly two image rows.
        selectRows(window->RollsListbox, {1}); // two images
        StripedListBox* list = window->SelectedImagesListbox;
        list->setCurrentRow(1);
        const QImage shot = list->viewport()->grab().toImage();
        // Sampled near the right edge so no caption text lands under the pixel.
        const int x = shot.width() - 10; // right of every caption
        auto rowColour = [&](int row) {
            // Samples the middle pixel of a row, found from the fixed RowHeight.
            return shot.pixelColor(x, row * StripedListBox::RowHeight + StripedListBox::RowHeight / 2).rgb();
        };
        const QRgb stripe = QColor(0xEE, 0xEE, 0xFF).rgb();
        // Even rows take the stripe colour and odd rows the base colour, even past the last image
        // (rows 2 to 4). A selected row shows the active highlight instead.
        QCOMPARE(rowColour(0), stripe);
        QVERIFY(rowColour(1) != stripe); // selected: the list's own highlight
        QCOMPARE(rowColour(1), list->palette().color(QPalette::Active, QPalette::Highlight).rgb());
        QCOMPARE(rowColour(2), stripe); // below the last image, striped alike
        QCOMPARE(rowColour(3), list->palette().color(QPalette::Base).rgb());
        QCOMPARE(rowColour(4), stripe);
    }

    void addSelectedMakesOneFolderPerRoll()
    {
        CSuperList burnList;
        RecordingHost host;
        IPhotoWindow* window = openWindow(&burnList, &host);
        QVERIFY(window);
        window->TabPanel1->setCurrentIndex(2);
        // Album "Mixed" gives 43, 1 and 41, and "One" gives 1 again, so there are four entries and
        // the repeat is kept.
        selectRows(window->AlbumListbox, {0, 1}); // 43 (no file), 1, 41, then 1 again
        QCOMPARE(window->SelectedImages.size(), 4);
        window->AddButton->click();

        // There is one folder for roll 1 and one for roll 2. Roll 3 gets none, since its only
        // image has no file.
        QCOMPARE(burnList.count(), 2);
        // Each burn-list row's text is the ID used to look up its entry.
        const auto spring = Globals::GetFileByID(burnList.item(0)->text());
        const auto ski = Globals::GetFileByID(burnList.item(1)->text());
        QVERIFY(spring && ski);
        QVERIFY(spring->VirtualFolder);
        QCOMPARE(spring->VirtualFolderName, QStringLiteral("Spring"));
        // Image 1 appears twice because the duplicate is not merged, so the count and size are
        // doubled too.
        QCOMPARE(spring->VirtualFolderContents, QStringList({m_fixture->imagePath(QStringLiteral("1")), m_fixture->imagePath(QStringLiteral("1"))}));
        QCOMPARE(spring->FileCount, 2);
        const qint64 length = QFileInfo(m_fixture->imagePath(QStringLiteral("1"))).size();
        QCOMPARE(spring->MyByteSize, 2.0 * length);
        QCOMPARE(ski->VirtualFolderName, QStringLiteral("Ski trip & friends"));
        QCOMPARE(ski->VirtualFolderContents, QStringList({m_fixture->imagePath(QStringLiteral("41"))}));
        // The host sees the burn button, scanning off, a redraw and a change, in that order.
        QCOMPARE(host.calls, texts({"burn button", "scanning off", "redraw", "changed"}));
        QCOMPARE(m_messages, QStringList({QStringLiteral("1 image was left out because its file is missing or cannot be read.")}));
        // After adding, the window closes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!IPhotoWindow::SharedInstance(), 30000);
    }

    void addWithNothingSelectedOnlyUpdatesTheMainWindow()
    {
        CSuperList burnList;
        RecordingHost host;
        IPhotoWindow* window = openWindow(&burnList, &host);
        QVERIFY(window);
        // The action is called directly, with no selection made.
        window->AddButton_Action();
        QCOMPARE(burnList.count(), 0);
        QVERIFY(Globals::FileIndex().empty());
        // The same four host calls come even when nothing was added.
        QCOMPARE(host.calls, texts({"burn button", "scanning off", "redraw", "changed"}));
        QVERIFY(m_messages.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!IPhotoWindow::SharedInstance(), 30000);
    }

    void cancelAddsNothing()
    {
        CSuperList burnList;
        RecordingHost host;
        IPhotoWindow* window = openWindow(&burnList, &host);
        QVERIFY(window);
        window->TabPanel1->setCurrentIndex(1);
        selectRows(window->RollsListbox, {0, 1});
        window->PushButton1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!IPhotoWindow::SharedInstance(), 30000);
        QCOMPARE(burnList.count(), 0);
        // Cancel leaves the host untouched, not even turning scanning off.
        QVERIFY(host.calls.isEmpty());
    }

    // Without a mouse: Tab reaches the tabs, both calendars, the image list
    // and both buttons, and on the roll and album tabs their lists.
    void tabReachesEveryControl()
    {
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        // The window must be active for focus and key presses to reach its controls.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTabBar* tabs = window->TabPanel1->tabBar();
        // The controls a Tab press lands in (a calendar's parts count for it).
        const auto reached = [&] {
            QSet<QWidget*> seen;
            // Each run starts from the tab bar. Focus is sampled before every one of a fixed 40
            // presses.
            tabs->setFocus(Qt::TabFocusReason);
            for (int press = 0; press < 40; ++press) {
                QWidget* focus = QApplication::focusWidget();
                for (QWidget* control : {static_cast<QWidget*>(tabs),
                                         static_cast<QWidget*>(window->StartSelectionDate),
                                         static_cast<QWidget*>(window->EndSelectionDate),
                                         static_cast<QWidget*>(window->RollsListbox),
                                         static_cast<QWidget*>(window->AlbumListbox),
                                         static_cast<QWidget*>(window->SelectedImagesListbox),
                                         static_cast<QWidget*>(window->PushButton1),
                                         static_cast<QWidget*>(window->AddButton)}) {
                    // A control counts as reached when it or a child holds focus. A calendar
                    // passes focus to its inner parts.
                    if (focus && (focus == control || control->isAncestorOf(focus)))
                        seen.insert(control);
                }
                // When nothing holds focus, the press goes to the window.
                QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
            }
            return seen;
        };
        const QSet<QWidget*> byDate = reached();
        for (QWidget* control : {static_cast<QWidget*>(tabs),
                                 static_cast<QWidget*>(window->StartSelectionDate),
                                 static_cast<QWidget*>(window->EndSelectionDate),
                                 static_cast<QWidget*>(window->SelectedImagesListbox),
                                 static_cast<QWidget*>(window->PushButton1),
                                 static_cast<QWidget*>(window->AddButton)})
            QVERIFY2(byDate.contains(control), qPrintable(control->objectName()));
        // On the date tab the hidden roll list is never reached.
        QVERIFY(!byDate.contains(window->RollsListbox));

        // The arrow keys on the tabs choose the roll tab.
        tabs->setFocus(Qt::TabFocusReason);
        // Right arrow on the tab bar moves to tab 1, the roll tab.
        QTest::keyClick(tabs, Qt::Key_Right);
        QCOMPARE(window->TabPanel1->currentIndex(), 1);
        QVERIFY(reached().contains(window->RollsListbox));
        tabs->setFocus(Qt::TabFocusReason);
        // A second right arrow moves to the album tab.
        QTest::keyClick(tabs, Qt::Key_Right);
        QVERIFY(reached().contains(window->AlbumListbox));
    }

    // Ctrl+Q asks to quit from the photo window, Ctrl+W closes it.
    void shortcutsWorkInTheWindow()
    {
        IPhotoWindow* window = openWindow();
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Counts triggers of the shared Quit action.
        QSignalSpy quit(Menu::shared()->FileQuit(), &QAction::triggered);
        // Enabled states are refreshed first, so Close is enabled while the photo window is in
        // front.
        Menu::shared()->UpdateEnabledStates();
        QVERIFY(Menu::shared()->FileClose()->isEnabled());
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // Ctrl+Q only triggers Quit, and the photo window stays open.
        QCOMPARE(quit.count(), 1);
        QVERIFY(IPhotoWindow::SharedInstance());
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!IPhotoWindow::SharedInstance(), 30000);
    }
};

// QTEST_MAIN makes the QApplication and runs the private slots. The moc include is needed because
// this Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestIPhotoWindow)
#include "tst_iphotowindow.moc"
