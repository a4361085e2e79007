// A burner this user may not open, as the main window shows it: "No Access"
// over the grey disc (like "No Disk"), and the burner information sheet names
// the device node, its group and the fix; and a disc that cannot be used as
// it is ("In Use", "Not Writable", "Damaged"). Driven by the fake service.

#include "../burner/fakedrservice.h"

#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/fileindex.h"
#include "dialogs/burnerinfowindow.h"
#include "mainwindow/window1.h"
#include "recording/drconstants.h"
#include "settings/xmlmodule.h"
#include "widgets/canvas.h"
#include "widgets/globalpictures.h"
#include "widgets/popupmenu.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Checks how the main window and the burner information sheet react to a device flagged as not
// openable, and to discs reported with a media problem, all through a fake recording service that
// holds one device. Before each test, init installs a fresh settings root and builds the fake
// device's info: vendor, product, device node, the node's group and the no-access flag. It gives
// the device a no-access status, resets the device array, hands the service that single device and
// opens a new window. Tests select the device at popup index 1, push the fake's current status
// with sendStatus, and wait up to 30 s with the QTRY macros for the window's fields to follow.
// cleanup closes any open info sheet, frees the window and empties the device array and the file
// index, so no state carries into the next test.
class TestNoAccess : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDevice> m_device;
    std::unique_ptr<Window1> m_window;

    // No media present plus the no-access flag. init sets the same flag in the device info as
    // well, so the status path and the info sheet both see it.
    static CFDictionaryRef noAccessStatus()
    {
        auto s = CFMutableDictionary::create();
        s->setString(kDRDeviceMediaStateKey, kDRDeviceMediaStateNone);
        s->setBoolean(kKestrowDeviceNoAccessKey, true);
        return s;
    }

private Q_SLOTS:
    // Built once for the whole run; the tests compare the canvas backdrop against these pictures.
    void initTestCase() { Globals::BuildPictures(); }

    void init()
    {
        // A fresh settings root, so no burner selection stored by an earlier test is restored on
        // opening.
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        m_device = std::make_shared<FakeDevice>();
        auto info = CFMutableDictionary::create();
        info->setString(kDRDeviceVendorNameKey, QStringLiteral("ACME"));
        info->setString(kDRDeviceProductNameKey, QStringLiteral("Locked Writer"));
        info->setString(kKestrowDeviceNodeKey, QStringLiteral("/dev/sr0"));
        info->setString(kKestrowDeviceNodeGroupKey, QStringLiteral("cdrom"));
        info->setBoolean(kKestrowDeviceNoAccessKey, true);
        m_device->info = info;
        m_device->status = noAccessStatus();
        // The array is reset and the fake service installed before the window is made, so its
        // burner popup is built from the one fake device.
        DiskRecordingModule::ResetDeviceArray();
        DiskRecordingModule::SetService(std::make_unique<FakeDRService>(QVector<DRDeviceRef>{m_device}));
        m_window = std::make_unique<Window1>();
        m_window->Open();
    }

    void cleanup()
    {
        // The sheet is found through current(), so it is closed here whether or not the test
        // opened one.
        if (BurnerInfoWindow* sheet = BurnerInfoWindow::current())
            sheet->close();
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        Globals::FileIndex().clear();
    }

    void noAccessOnTheDiscPicture()
    {
        // The drive is listed and can be chosen.
        QCOMPARE(m_window->DevicePopup->count(), 2);
        // Index 0 is the "None" entry; index 1 is the fake device.
        m_window->DevicePopup->SelectIndex(1);
        // Selecting the device does not by itself deliver a status; this pushes the no-access
        // status to the window.
        m_device->sendStatus();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->MediaNoAccess, 30000);

        const auto lines = m_window->CanvasLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].text, QStringLiteral("No Access"));
        // Drawn like "No Disk": 18 pixels, not bold, at ascent + 15.
        QFont font = m_window->Canvas1->font();
        // Expected baseline is computed in the canvas font at 18 px: for an ascent of 17 it must
        // be 32.
        font.setPixelSize(18);
        QCOMPARE(lines[0].size, 18);
        QVERIFY(!lines[0].bold);
        QCOMPARE(lines[0].baseline, QFontMetrics(font).ascent() + 15);
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_grey());
        QVERIFY(!m_window->EjectButton->isEnabled());
        QVERIFY(!m_window->BurnButton->isEnabled());

        // Access granted (a disc in): the ordinary status takes over.
        m_device->status = FakeDevice::makeDiscStatus(kDRDeviceMediaTypeCDR, 1000, 0, true, false);
        m_device->sendStatus();
        // Replacing the status and pushing it again clears the flag once the window has taken it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->MediaNoAccess, 30000);
        // value(1) yields an empty line when there are fewer than two, so a missing line fails the
        // compare instead of indexing out of range.
        QCOMPARE(m_window->CanvasLines().value(1).text, QStringLiteral("Free"));
    }

    void mediaProblemsOnTheDiscPicture_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("sessions"); // -1: no media info
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("eraseEnabled");
        // Rows with sessions -1 carry only a media state of None and the problem string; the
        // others carry a CD-RW with that many sessions.
        QTest::newRow("held by another program") << kKestrowMediaProblemInUse << -1 << QStringList{QStringLiteral("In Use")} << false;
        QTest::newRow("a folder at the image's path") << kKestrowMediaProblemNotWritable << -1 << QStringList{QStringLiteral("Not"), QStringLiteral("Writable")}
                                                      << false;
        QTest::newRow("a readable image that may not be written")
            << kKestrowMediaProblemNotWritable << 3 << QStringList{QStringLiteral("Not"), QStringLiteral("Writable"), QStringLiteral("3 sessions")} << false;
        // A damaged disc still allows Erase, unlike the other problems.
        QTest::newRow("last session cut short") << kKestrowMediaProblemDamaged << 2 << QStringList{QStringLiteral("Damaged")} << true;
    }

    void mediaProblemsOnTheDiscPicture()
    {
        QFETCH(QString, problem);
        QFETCH(int, sessions);
        QFETCH(QStringList, lines);
        QFETCH(bool, eraseEnabled);
        // The erasable argument is the row's eraseEnabled, so the Erase button is expected to
        // match what the status reports.
        CFMutableDictionaryRef status =
            sessions < 0 ? CFMutableDictionary::create() : FakeDevice::makeDiscStatus(kDRDeviceMediaTypeCDRW, 1000, sessions, false, eraseEnabled);
        if (sessions < 0)
            status->setString(kDRDeviceMediaStateKey, kDRDeviceMediaStateNone);
        status->setString(kKestrowDeviceMediaProblemKey, problem);
        // Empty info drops the no-access flag that init set, so only the media problem decides
        // what the window shows.
        m_device->info = CFMutableDictionary::create();
        m_device->status = status;
        m_window->DevicePopup->SelectIndex(1);
        m_device->sendStatus();
        // The window copies the problem string into MediaProblem; waiting on it shows the status
        // has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->MediaProblem, problem, 30000);
        QStringList texts;
        for (const auto& line : m_window->CanvasLines())
            texts.append(line.text);
        QCOMPARE(texts, lines);
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_grey());
        QVERIFY(!m_window->BurnButton->isEnabled());
        QCOMPARE(m_window->EraseButton->isEnabled(), eraseEnabled);
    }

    // The sheet's access text uses the node and group that init put in the device info.
    void infoSheetNamesNodeGroupAndFix()
    {
        m_window->DevicePopup->SelectIndex(1);
        m_window->BurnerInfoButton_Action();
        BurnerInfoWindow* sheet = BurnerInfoWindow::current();
        QVERIFY(sheet);
        QVERIFY(!sheet->AccessText->isHidden());
        QCOMPARE(
            sheet->AccessText->text(),
            QStringLiteral("You may not open /dev/sr0: it belongs to the group \"cdrom\". Join that group (sudo usermod -aG cdrom $USER), then log out and "
                           "log in again."));
        QCOMPARE(sheet->ProductNameText->text(), QStringLiteral("Locked Writer"));
        // The text stays inside the sheet, clear of the OK button.
        QVERIFY(sheet->rect().contains(sheet->AccessText->geometry()));
        // Checked against the OK button so a long access text cannot overlap it.
        QVERIFY(!sheet->AccessText->geometry().intersects(sheet->PushButton1->geometry()));

        // An ordinary burner's info hides it again.
        sheet->setup(FakeDevice::makeInfo(QStringLiteral("ACME"), QStringLiteral("Writer"), QString(), QString()));
        QVERIFY(sheet->AccessText->isHidden());
        // With no group known, the text asks for access from an administrator instead of naming a
        // group to join.
        QCOMPARE(BurnerInfoWindow::noAccessText(QStringLiteral("/dev/sr1"), QString()),
                 QStringLiteral("You may not open /dev/sr1. Ask your administrator for read and write access to it."));
    }
};

QTEST_MAIN(TestNoAccess)
#include "tst_noaccess.moc"
