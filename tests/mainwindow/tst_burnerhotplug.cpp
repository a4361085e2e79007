// Burners plugged in and unplugged while the main window is open, driven by
// the scriptable fake disc recording service: a new burner joins the popup
// before the disc image and the selection stays on its burner; the selected
// burner going away leaves "None" and the burner let go of, and it is
// selected again when it comes back.

#include "../burner/fakedrservice.h"

#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"
#include "mainwindow/window1.h"
#include "recording/drconstants.h"
#include "settings/xmlmodule.h"
#include "widgets/canvas.h"
#include "widgets/globalpictures.h"
#include "widgets/popupmenu.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

// Builds a fake burner that appends its calls (acquire, release) to the shared log under its
// product name, so a single log shows the order of calls across devices.
std::shared_ptr<FakeDevice> makeDevice(const QString& product, const QString& interconnect, const QString& location, QStringList* log)
{
    auto device = std::make_shared<FakeDevice>();
    device->info = FakeDevice::makeInfo(u"ACME"_s, product, interconnect, location);
    device->callLog = log;
    device->logName = product;
    return device;
}

// A CD-RW status with free space; once a file is listed, this is enough for the window to enable
// burning and erasing.
CFDictionaryRef discInside()
{
    return FakeDevice::makeDiscStatus(kDRDeviceMediaTypeCDRW, 300000, 1, true, true);
}

// Popup labels expected for the devices made in init and usbWriter, built from the location,
// vendor, product and interconnect passed to makeDevice.
const QString kInternal = u"Internal ACME Writer A via ATAPI"_s;
const QString kUsb = u"External ACME USB Writer via USB"_s;
const QString kImage = u"Internal ACME Disc Image via File"_s;

} // namespace

class TestBurnerHotplug : public QObject
{
    Q_OBJECT

    QStringList m_log;
    // The devices present when the window opens, kept so tests can unplug them and compare them
    // against the window's choice.
    std::shared_ptr<FakeDevice> m_internal;
    std::shared_ptr<FakeDevice> m_image;
    // DiskRecordingModule owns the service after SetService; this pointer only drives plug and
    // unplug events and is cleared in cleanup.
    FakeDRService* m_service = nullptr;
    std::unique_ptr<Window1> m_window;
    QTemporaryDir m_files;

    // The popup's item texts in order, with item 0 being "None".
    [[nodiscard]] QStringList popupItems() const
    {
        QStringList items;
        for (int i = 0; i < m_window->DevicePopup->count(); ++i)
            items << m_window->DevicePopup->itemText(i);
        return items;
    }

    // Each call returns a new device object, so a test can plug the same burner back in as a fresh
    // object.
    [[nodiscard]] std::shared_ptr<FakeDevice> usbWriter()
    {
        return makeDevice(u"USB Writer"_s, kDRDevicePhysicalInterconnectUSB, kDRDevicePhysicalInterconnectLocationExternal, &m_log);
    }

private Q_SLOTS:
    void initTestCase() { Globals::BuildPictures(); }

    // Each test gets fresh settings, an empty log, a reset device array and a new fake service
    // holding the internal burner and the disc image. All of this is in place before the window
    // opens, so Open sees these devices.
    void init()
    {
        XMLModule::XMLRoot() = std::make_shared<CXML>();
        m_log.clear();
        m_internal = makeDevice(u"Writer A"_s, kDRDevicePhysicalInterconnectATAPI, kDRDevicePhysicalInterconnectLocationInternal, &m_log);
        m_image = makeDevice(u"Disc Image"_s, u"File"_s, kDRDevicePhysicalInterconnectLocationInternal, &m_log);
        DiskRecordingModule::ResetDeviceArray();
        auto service = std::make_unique<FakeDRService>(QVector<DRDeviceRef>{m_internal, m_image});
        m_service = service.get();
        DiskRecordingModule::SetService(std::move(service));
        m_window = std::make_unique<Window1>();
        m_window->Open();
        // Open asks the service to watch for devices exactly once.
        QCOMPARE(m_service->watchCalls, 1);
        QCOMPARE(popupItems(), (QStringList{u"None"_s, kInternal, kImage}));
    }

    void cleanup()
    {
        m_window.reset();
        DiskRecordingModule::ResetDeviceArray();
        Globals::FileIndex().clear();
        m_service = nullptr;
    }

    // selected is the popup index chosen before the plug-in, and selectedAfter is where the same
    // choice must be found afterwards. Only the disc image sits behind the new burner, so only its
    // index moves down by one.
    void pluggedInBurnerJoinsBeforeTheDiscImage_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("internal burner") << 1 << 1;
        QTest::newRow("disc image, which moves down") << 2 << 3;
    }

    void pluggedInBurnerJoinsBeforeTheDiscImage()
    {
        QFETCH(int, selected);
        QFETCH(int, selectedAfter);
        m_window->DevicePopup->SelectIndex(selected);
        // Null when "None" is chosen, which is why the array check below is skipped in that case.
        const std::shared_ptr<CCDR> before = m_window->SelectedDevice;
        // A snapshot of the log, to show that the plug-in itself neither acquires nor releases
        // anything.
        const QStringList log = m_log;

        // With m_image passed as the second argument, the USB burner is expected just ahead of the
        // disc image.
        m_service->plugIn(usbWriter(), m_image);
        QCOMPARE(popupItems(), (QStringList{u"None"_s, kInternal, kUsb, kImage}));
        QCOMPARE(m_window->DevicePopup->currentIndex(), selectedAfter);
        QCOMPARE(m_window->SelectedDevice, before);
        // The array has as many slots as the popup has items, and each device's slot equals its
        // popup index, so slot 0 lines up with "None".
        const auto& devices = DiskRecordingModule::DRDeviceArray();
        QCOMPARE(devices.size(), size_t{4});
        if (before)
            QCOMPARE(devices[static_cast<size_t>(selectedAfter)], before);
        // Nothing was released or taken for the selection.
        QCOMPARE(m_log, log);
    }

    void unselectedBurnerUnplugged()
    {
        // Selecting the image acquires it, which is then the only entry the log should hold.
        m_window->DevicePopup->SelectIndex(2);
        const std::shared_ptr<CCDR> image = m_window->SelectedDevice;
        // The internal burner leaves index 1, so the image drops from 2 to 1 while the selected
        // object stays the same.
        m_service->unplug(m_internal);
        QCOMPARE(popupItems(), (QStringList{u"None"_s, kImage}));
        QCOMPARE(m_window->DevicePopup->currentIndex(), 1);
        QCOMPARE(m_window->SelectedDevice, image);
        QCOMPARE(m_log, QStringList{u"acquire Disc Image"_s});
    }

    void selectedBurnerUnpluggedAndBack()
    {
        const std::shared_ptr<FakeDevice> usb = usbWriter();
        // Plugged in ahead of the image, the USB burner takes index 2.
        m_service->plugIn(usb, m_image);
        m_window->DevicePopup->SelectIndex(2);
        const std::shared_ptr<CCDR> selected = m_window->SelectedDevice;
        QCOMPARE(selected->MyDRDevice, usb);
        QFile file(m_files.filePath(u"notes.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();
        // Burn turns on only with both a listed file and a disc status.
        m_window->ListBox1->AddItemRow(CFileToBurn::Create(file.fileName(), m_window.get())->GetUniqueID());
        usb->status = discInside();
        usb->sendStatus();
        // The status reaches the window asynchronously, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->BurnButton->isEnabled(), 30000);
        QVERIFY(m_window->EraseButton->isEnabled());
        QVERIFY(!m_window->CanvasLines().isEmpty());

        // Unplugging the selected burner falls back to "None", and its release is logged right
        // after its acquire.
        m_service->unplug(usb);
        QCOMPARE(popupItems(), (QStringList{u"None"_s, kInternal, kImage}));
        QCOMPARE(m_window->DevicePopup->currentIndex(), 0);
        QVERIFY(!m_window->SelectedDevice);
        // Let go of as a choice of "None" does.
        QCOMPARE(m_log, (QStringList{u"acquire USB Writer"_s, u"release USB Writer"_s}));
        // The released burner holds no callbacks.
        QVERIFY(selected->CallBackArray.isEmpty());
        QVERIFY(!m_window->MediaAvailable);
        QCOMPARE(m_window->Canvas1->backdrop(), Globals::CDIcon_grey());
        QVERIFY(m_window->CanvasLines().isEmpty());
        QVERIFY(!m_window->BurnerInfoButton->isEnabled());
        QVERIFY(!m_window->EjectButton->isEnabled());
        QVERIFY(!m_window->EraseButton->isEnabled());
        QVERIFY(!m_window->BurnButton->isEnabled());
        // The user's choice is kept for when it comes back.
        QCOMPARE(XMLModule::XMLRoot()->GetStringValue(u"SelectedBurner"_s), kUsb);

        // A late report of the unplugged burner reaches nobody.
        usb->sendStatus();
        // One pass of the event loop lets any queued delivery of that status run before the check.
        QCoreApplication::processEvents();
        QVERIFY(!m_window->MediaAvailable);

        // Plugged in again (a new device object): selected and taken again.
        const std::shared_ptr<FakeDevice> again = usbWriter();
        // The new object carries the saved label, so it is selected at index 2 and acquired
        // exactly once.
        m_service->plugIn(again, m_image);
        QCOMPARE(m_window->DevicePopup->currentIndex(), 2);
        QVERIFY(m_window->SelectedDevice);
        QCOMPARE(m_window->SelectedDevice->MyDRDevice, again);
        QCOMPARE(again->acquireCalls, 1);
        QVERIFY(m_window->BurnerInfoButton->isEnabled());
    }
};

// A full application, since the main window and its widgets are shown.
QTEST_MAIN(TestBurnerHotplug)
#include "tst_burnerhotplug.moc"
