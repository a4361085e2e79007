// The device object and the burner list against the fake service: discovery,
// naming, access counting, eject, the notification path, and how a burn is
// composed (volume name, items, property dictionary, speed choice).

#include "fakedrservice.h"

#include "support/callbackrecorder.h"

#include "base/usermessage.h"
#include "burner/burnhost.h"
#include "burner/ccallback.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "recording/drconstants.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using TestSupport::CallbackRecorder;

namespace
{

// A BurnHost whose answers each test sets directly: the field text names the burn's root folder,
// and the popup index and text decide whether a suffix follows it. The speeds member is never
// assigned in this file.
struct Host final : BurnHost {
    QString volumeNameFieldText() const override { return field; }
    int databasePopupIndex() const override { return popupIndex; }
    QString databasePopupText() const override { return popupText; }
    CFArrayRef burnSpeeds() const override { return speeds; }
    QString field = QStringLiteral("Untitled Volume");
    int popupIndex = 0;
    QString popupText = QStringLiteral("none");
    CFArrayRef speeds;
};

// Builds a fake internal ATAPI burner with the fixed product "Writer 52x", so its descriptive name
// comes out as "Internal <vendor> Writer 52x via ATAPI". Tests use the vendor to tell two such
// devices apart.
std::shared_ptr<FakeDevice> makeDevice(const QString& vendor = QStringLiteral("Vendor"))
{
    auto device = std::make_shared<FakeDevice>();
    device->info =
        FakeDevice::makeInfo(vendor, QStringLiteral("Writer 52x"), kDRDevicePhysicalInterconnectATAPI, kDRDevicePhysicalInterconnectLocationInternal);
    return device;
}

} // namespace

// Runs CCDR and DiskRecordingModule against FakeDRService and FakeDevice. Each test starts with a
// reset device array, no burn host, and user messages collected instead of shown.
class TestCCDR : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void discoveryKeepsTheServiceOrderAndSkipsEmptyEntries();
    void discoveryWithoutBurners();
    void naming_data();
    void naming();
    void accessRequestsAreCountedAndReleasedTogether();
    void ejectFailureShowsTheNumberAlone();
    void notificationsArriveFromTheEventLoopOncePerCallback();
    void notificationsArriveWhileANestedLoopWaits();
    void aCallbackMayUnregisterDuringDelivery();
    void callBackRaisesEMediaReady();
    void burnProperties_data();
    void burnProperties();
    void burnComposesRootFolderAndStarts_data();
    void burnComposesRootFolderAndStarts();
    void emptyBurnListIsReportedAndStillBurns();
    void retryBurnsTheSameLayoutWithANewBurnObject();
    void abortAndEraseReachTheServiceAndReportBack();

private:
    // Each text UserMessage would have shown during the current test, in order, so a test can
    // compare the exact list, or check that it is empty.
    QStringList m_messages;
    // The handler in place before init; cleanup restores it, so the capturing lambda, which holds
    // this, does not outlive the test.
    UserMessage::Handler m_previousHandler;
};

// Clears and reinstalls the message capture, then resets the module's shared device array and burn
// host, so nothing an earlier test left there reaches this one.
void TestCCDR::init()
{
    m_messages.clear();
    m_previousHandler = UserMessage::setHandler([this](const QString& text) {
        m_messages.append(text);
    });
    // The device array is module-wide state, so it is reset before every test as well as after.
    DiskRecordingModule::ResetDeviceArray();
    DiskRecordingModule::SetBurnHost(nullptr);
}

// Drops the fake service and the burn host before the next test. Host objects live on a test's
// stack, and the module would otherwise keep a pointer to one that is gone.
void TestCCDR::cleanup()
{
    DiskRecordingModule::ResetDeviceArray();
    DiskRecordingModule::SetService(nullptr);
    DiskRecordingModule::SetBurnHost(nullptr);
    UserMessage::setHandler(m_previousHandler);
}

// The service returns three entries with a null one between them. The load reports 3, slot 0 of
// the array stays an empty placeholder, and the null entry gets no slot. So first lands at index 1
// and second at index 2, each named from its own vendor.
void TestCCDR::discoveryKeepsTheServiceOrderAndSkipsEmptyEntries()
{
    auto first = makeDevice(QStringLiteral("First"));
    auto second = makeDevice(QStringLiteral("Second"));
    DiskRecordingModule::SetService(std::make_unique<FakeDRService>(QVector<DRDeviceRef>{first, nullptr, second}));

    QCOMPARE(DiskRecordingModule::DRLoadBurnableDevices(), 3);
    auto& devices = DiskRecordingModule::DRDeviceArray();
    QCOMPARE(devices.size(), size_t(3));
    // Slot 0 is the placeholder, not the null service entry: the real devices follow it in the
    // service's order.
    QVERIFY(!devices[0]);
    QCOMPARE(devices[1]->MyDRDevice, DRDeviceRef(first));
    QCOMPARE(devices[2]->MyDRDevice, DRDeviceRef(second));
    QCOMPARE(devices[1]->GetDescriptiveName(), QStringLiteral("Internal First Writer 52x via ATAPI"));
    QCOMPARE(devices[2]->GetDescriptiveName(), QStringLiteral("Internal Second Writer 52x via ATAPI"));

    // A reset leaves the array as only the empty placeholder.
    DiskRecordingModule::ResetDeviceArray();
    QCOMPARE(DiskRecordingModule::DRDeviceArray().size(), size_t(1));
    QVERIFY(!DiskRecordingModule::DRDeviceArray()[0]);
}

void TestCCDR::discoveryWithoutBurners()
{
    // With no burners the load reports 0, while the array still holds its placeholder slot.
    DiskRecordingModule::SetService(std::make_unique<FakeDRService>(QVector<DRDeviceRef>{}));
    QCOMPARE(DiskRecordingModule::DRLoadBurnableDevices(), 0);
    QCOMPARE(DiskRecordingModule::DRDeviceArray().size(), size_t(1));
}

// The interconnect and location texts go into the device info. The expected connection and
// location texts come back from the getters, and the name reads "<location> <vendor> <product> via
// <connection>".
void TestCCDR::naming_data()
{
    QTest::addColumn<QString>("interconnect");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");

    QTest::newRow("ATAPI internal") << kDRDevicePhysicalInterconnectATAPI << kDRDevicePhysicalInterconnectLocationInternal << "ATAPI"
                                    << "Internal"
                                    << "Internal Acme Writer via ATAPI";
    QTest::newRow("FireWire external") << kDRDevicePhysicalInterconnectFireWire << kDRDevicePhysicalInterconnectLocationExternal << "FireWire"
                                       << "External"
                                       << "External Acme Writer via FireWire";
    QTest::newRow("SCSI") << kDRDevicePhysicalInterconnectSCSI << kDRDevicePhysicalInterconnectLocationInternal << "SCSI"
                          << "Internal"
                          << "Internal Acme Writer via SCSI";
    QTest::newRow("USB") << kDRDevicePhysicalInterconnectUSB << kDRDevicePhysicalInterconnectLocationExternal << "USB"
                         << "External"
                         << "External Acme Writer via USB";
    // Texts that match no known constant are passed through as they are, both in the getters and
    // in the name.
    QTest::newRow("other texts kept") << "File"
                                      << "Somewhere"
                                      << "File"
                                      << "Somewhere"
                                      << "Somewhere Acme Writer via File";
    // With neither key in the info both getters return empty text. The name keeps its separators,
    // giving " Acme Writer via " with a leading space.
    QTest::newRow("missing keys") << QString() << QString() << ""
                                  << ""
                                  << " Acme Writer via ";
}

// Builds the CCDR straight on a fake device, without the service, and checks every getter together
// with the composed name.
void TestCCDR::naming()
{
    QFETCH(QString, interconnect);
    QFETCH(QString, location);
    QFETCH(QString, connection);
    QFETCH(QString, where);
    QFETCH(QString, name);
    auto device = std::make_shared<FakeDevice>();
    device->info = FakeDevice::makeInfo(QStringLiteral("Acme"), QStringLiteral("Writer"), interconnect, location);
    CCDR cdr(device);
    QCOMPARE(cdr.GetVendor(), QStringLiteral("Acme"));
    QCOMPARE(cdr.GetProductDescription(), QStringLiteral("Writer"));
    QCOMPARE(cdr.GetConnectionMethod(), connection);
    QCOMPARE(cdr.GetLocation(), where);
    QCOMPARE(cdr.GetDescriptiveName(), name);
}

// The fake answers 0 to the first acquire and -5 to the second. CCDR reports the second as refused
// but still counts it, and one ReleaseExclusiveAccess gives back every counted acquire. Destroying
// the CCDR while it holds access releases it too, so releaseCalls goes from 2 to 3.
void TestCCDR::accessRequestsAreCountedAndReleasedTogether()
{
    auto device = makeDevice();
    device->acquireResults = {0, -5};
    {
        CCDR cdr(device);
        QVERIFY(cdr.AquireExclusiveAccess());
        QVERIFY(!cdr.AquireExclusiveAccess()); // refused, still counted
        QCOMPARE(cdr.ExclusiveAccessCount, 2);
        // A single release call issues one device release per counted acquire, 2 here, and brings
        // the count to zero.
        cdr.ReleaseExclusiveAccess();
        QCOMPARE(device->releaseCalls, 2);
        QCOMPARE(cdr.ExclusiveAccessCount, 0);
        // With the count at zero a further release reaches the device no more: releaseCalls stays
        // 2.
        cdr.ReleaseExclusiveAccess();
        QCOMPARE(device->releaseCalls, 2);

        // Acquired again just before the scope ends, so the destructor has something to give back.
        QVERIFY(cdr.AquireExclusiveAccess());
    }
    // A device object that goes while holding access gives it back.
    QCOMPARE(device->releaseCalls, 3);
}

// A successful eject shows nothing. A failing one shows only the device's result, as the signed
// decimal text of the DRError value, with no words around it.
void TestCCDR::ejectFailureShowsTheNumberAlone()
{
    auto device = makeDevice();
    CCDR cdr(device);
    cdr.eject();
    QCOMPARE(device->ejectCalls, 1);
    QVERIFY(m_messages.isEmpty());

    device->ejectResult = static_cast<int>(DRError::DeviceAccess);
    cdr.eject();
    QCOMPARE(m_messages, QStringList{QStringLiteral("-2147352543")});
}

// The callback a is registered twice but called once. The callback b is registered, then
// unregistered twice without harm. Delivery is queued to the event loop, and only the CCDR's own
// device's notifications reach its callbacks.
void TestCCDR::notificationsArriveFromTheEventLoopOncePerCallback()
{
    auto device = makeDevice();
    auto other = makeDevice();
    CCDR cdr(device);
    CallbackRecorder a;
    CallbackRecorder b;
    cdr.RegisterForCallback(&a);
    // A second registration of the same callback does not add a second delivery.
    cdr.RegisterForCallback(&a);
    cdr.RegisterForCallback(&b);
    cdr.UnRegisterForCallback(&b);
    // Unregistering a callback that is no longer registered is a no-op.
    cdr.UnRegisterForCallback(&b);

    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRDeviceMediaStateKey, kDRDeviceMediaStateMediaPresent);
    device->status = status;
    // The status dictionary set on the fake is what the callback receives as its info.
    device->sendStatus();
    other->sendStatus(); // another burner's notification is not ours
    QVERIFY(a.names.isEmpty()); // nothing arrives inside the sender's call

    // Waits in the event loop, where the queued delivery happens, until a has been called once.
    QTRY_COMPARE_WITH_TIMEOUT(a.names.size(), 1, 30000);
    // Gives any duplicate delivery 20 ms to show up before asserting that exactly one notification
    // arrived.
    QTest::qWait(20);
    QCOMPARE(a.names, QStringList{kDRDeviceStatusChangedNotification});
    QCOMPARE(a.infos.first()->stringValue(kDRDeviceMediaStateKey)->value(), kDRDeviceMediaStateMediaPresent);
    QVERIFY(b.names.isEmpty());
}

// The delivery has to get through a nested QEventLoop, as under a modal exec(). The callback quits
// the loop with 0, and a 30 s timer exits it with 1, which fails the comparison.
void TestCCDR::notificationsArriveWhileANestedLoopWaits()
{
    auto device = makeDevice();
    CCDR cdr(device);
    CallbackRecorder r;
    cdr.RegisterForCallback(&r);
    // Like a modal dialog's exec(): a nested loop that ends when the
    // notification has arrived, or fails after a deadline.
    QEventLoop loop;
    r.onCall = [&loop](const QString&, const CFDictionaryRef&) {
        loop.quit();
    };
    // Sent from a zero timer so the notification is posted only once loop.exec() is running, and
    // so can be delivered only by the nested loop.
    QTimer::singleShot(0, [&device] {
        device->sendStatus();
    });
    // Deadline: if no notification arrives, exec() returns 1 and the QCOMPARE fails instead of
    // hanging.
    QTimer::singleShot(30000, &loop, [&loop] {
        loop.exit(1);
    });
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(r.names.size(), 1);
}

// The first callback unregisters second while a notification is being delivered. The test expects
// first to be called before second, and second, removed before its turn, to receive nothing.
void TestCCDR::aCallbackMayUnregisterDuringDelivery()
{
    auto device = makeDevice();
    CCDR cdr(device);
    CallbackRecorder first;
    CallbackRecorder second;
    first.onCall = [&](const QString&, const CFDictionaryRef&) {
        cdr.UnRegisterForCallback(&second);
    };
    cdr.RegisterForCallback(&first);
    cdr.RegisterForCallback(&second);
    // One notification. The first callback's removal of second has to take effect within this same
    // delivery.
    device->sendStatus();
    QTRY_COMPARE_WITH_TIMEOUT(first.names.size(), 1, 30000);
    QVERIFY(second.names.isEmpty());
}

// CCallBack turns each notification into its EMediaReady signal, with the notification name as the
// first argument.
void TestCCDR::callBackRaisesEMediaReady()
{
    auto device = makeDevice();
    CCDR cdr(device);
    CCallBack callback;
    QSignalSpy spy(&callback, &CCallBack::EMediaReady);
    cdr.RegisterForCallback(&callback);
    device->sendStatus();
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 30000);
    QCOMPARE(spy.first().at(0).toString(), kDRDeviceStatusChangedNotification);
}

// The speed rules: with no list, index 0 asks for CD 1x and any other index asks for the maximum,
// with no message. With a list, an index inside it takes that entry. An index outside it, or an
// entry that is not a number, falls back to the maximum and shows the speed message.
void TestCCDR::burnProperties_data()
{
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("eject");
    QTest::addColumn<bool>("test");
    QTest::addColumn<bool>("finalize");
    QTest::addColumn<QVector<double>>("speeds"); // empty: no list
    QTest::addColumn<bool>("nonNumberEntry");
    QTest::addColumn<double>("expectedSpeed");
    QTest::addColumn<bool>("message");

    const double max = kDRDeviceBurnSpeedMax;
    const double cd1x = static_cast<double>(kDRDeviceBurnSpeedCD1x);
    const QVector<double> three{1764.0, 3528.0, 7056.0};
    // No list with index 0 gives the 1x speed. Finalize and eject are set, so the result must be
    // not appendable and must eject.
    QTest::newRow("finalize, eject, no list, index 0") << 0 << false << true << false << true << QVector<double>() << false << cd1x << false;
    // No list with index 1 already gives the maximum rather than any list-based speed. This row
    // also checks appendable, mount, verify and test the other way round.
    QTest::newRow("appendable, mount, no list, index 1") << 1 << true << false << true << false << QVector<double>() << false << max << false;
    QTest::newRow("no list, index 7") << 7 << false << false << false << false << QVector<double>() << false << max << false;
    // Index 2 inside the three-entry list takes the third entry as it stands.
    QTest::newRow("list, index 2") << 2 << false << false << false << false << three << false << 7056.0 << false;
    QTest::newRow("list, index 0") << 0 << false << false << false << false << three << false << 1764.0 << false;
    // Index 3 is one past the end of the three entries: maximum speed plus the message.
    QTest::newRow("list, index 3") << 3 << false << false << false << false << three << false << max << true;
    QTest::newRow("list, index -1") << -1 << false << false << false << false << three << false << max << true;
    // Entry 1 is replaced by the string "fast", so index 1 finds no number and falls back to the
    // maximum with the message.
    QTest::newRow("list, entry not a number") << 1 << false << false << false << false << three << true << max << true;
}

// Builds the speed list from the row, unless the row has none. It then checks that
// BuildBurnProperties yields exactly five keys and that each key mirrors its argument.
void TestCCDR::burnProperties()
{
    QFETCH(int, speedIndex);
    QFETCH(bool, verify);
    QFETCH(bool, eject);
    QFETCH(bool, test);
    QFETCH(bool, finalize);
    QFETCH(QVector<double>, speeds);
    QFETCH(bool, nonNumberEntry);
    QFETCH(double, expectedSpeed);
    QFETCH(bool, message);

    // Left default-constructed when the row has no speeds, which is the "no list" case.
    CFMutableArrayRef list;
    if (!speeds.isEmpty()) {
        list = CFMutableArray::create();
        for (int i = 0; i < speeds.size(); ++i) {
            // Only with nonNumberEntry set is entry 1 a string; every other entry is a float
            // number.
            if (nonNumberEntry && i == 1)
                list->append(CFString::create(QStringLiteral("fast")));
            else
                list->append(CFNumber::createFloat(static_cast<float>(speeds.at(i))));
        }
    }
    const CFMutableDictionaryRef p = CCDR::BuildBurnProperties(speedIndex, verify, eject, test, finalize, list);
    // Exactly five keys: appendable, verify, testing, completion action and requested speed.
    QCOMPARE(p->count(), 5);
    // Appendable is the inverse of finalize.
    QCOMPARE(p->booleanValue(kDRBurnAppendableKey)->value(), !finalize);
    QCOMPARE(p->booleanValue(kDRBurnVerifyDiscKey)->value(), verify);
    QCOMPARE(p->booleanValue(kDRBurnTestingKey)->value(), test);
    QCOMPARE(p->stringValue(kDRBurnCompletionActionKey)->value(), eject ? kDRBurnCompletionActionEject : kDRBurnCompletionActionMount);
    // List entries are stored with createFloat, so the requested speed is compared at float
    // precision on both sides.
    QCOMPARE(static_cast<float>(p->numberValue(kDRBurnRequestedSpeedKey)->toDouble()), static_cast<float>(expectedSpeed));
    // Either the speed message alone or no message at all. No other text may be shown while the
    // properties are built.
    QCOMPARE(m_messages, message ? QStringList{QStringLiteral("unable to set speed as requested, defaulting to max speed")} : QStringList());
}

// The root folder's name: with popup index 0 and text "none" it is the field text alone. In the
// other rows a space and the popup text are appended, for example "Backup" and "#3" give "Backup
// #3".
void TestCCDR::burnComposesRootFolderAndStarts_data()
{
    QTest::addColumn<int>("popupIndex");
    QTest::addColumn<QString>("popupText");
    QTest::addColumn<QString>("rootName");
    QTest::newRow("popup on none") << 0 << "none"
                                   << "Backup";
    // The index is 2 but the suffix is the popup's text, "#3", not a number derived from the
    // index.
    QTest::newRow("popup on a number") << 2 << "#3"
                                       << "Backup #3";
    QTest::newRow("popup on the date") << 1 << "12/11/26"
                                       << "Backup 12/11/26";
}

// Burns a real folder, a real file and a virtual folder through the host. The root folder, the
// track, the burn object and its properties must then be linked as the device sees them, and the
// burn's notifications must reach the CCDR's callbacks.
void TestCCDR::burnComposesRootFolderAndStarts()
{
    QFETCH(int, popupIndex);
    QFETCH(QString, popupText);
    QFETCH(QString, rootName);

    QTemporaryDir dir;
    // Real sources on disk, so AddItem receives existing paths: an empty folder and an empty file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Pictures")));
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    Host host;
    host.field = QStringLiteral("Backup");
    host.popupIndex = popupIndex;
    host.popupText = popupText;
    DiskRecordingModule::SetBurnHost(&host);

    auto device = makeDevice();
    CCDR cdr(device);
    CallbackRecorder r;
    cdr.RegisterForCallback(&r);
    cdr.ClearItems();
    // The items go in as a real folder, a real file and a virtual folder. The root's children keep
    // this order.
    cdr.AddItem(QFileInfo(dir.filePath(QStringLiteral("Pictures"))));
    cdr.AddItem(QFileInfo(file.fileName()));
    DRFolderRef virtualFolder = DRFolder::createVirtual(QStringLiteral("Roll 1"));
    // The virtual folder is added as an object, and the root holds that same object, not a copy.
    cdr.AddVirtualItem(virtualFolder);
    // Burn sends no message here because there are items to burn. Compare
    // emptyBurnListIsReportedAndStillBurns.
    cdr.Burn(0, true, false, false, false);

    QVERIFY(m_messages.isEmpty());
    QCOMPARE(cdr.RootFolder->baseName(), rootName);
    QVERIFY(cdr.RootFolder->isVirtual());
    const auto& children = cdr.RootFolder->children();
    QCOMPARE(children.size(), 3);
    QVERIFY(children[0]->isFolder() && !children[0]->isVirtual());
    QCOMPARE(children[0]->baseName(), QStringLiteral("Pictures"));
    QVERIFY(!children[1]->isFolder());
    QCOMPARE(children[1]->sourcePath(), QFileInfo(file.fileName()).absoluteFilePath());
    // Identity, not equality: the root holds the very virtual folder that was added.
    QCOMPARE(children[2], DRFSObjectRef(virtualFolder));

    QCOMPARE(device->burns.size(), 1);
    const auto& burn = device->burns.first();
    // MyBurn is the single burn object the fake device created, and it was written once with
    // TheTrack, whose root is RootFolder.
    QCOMPARE(DRBurnRef(burn), cdr.MyBurn);
    QCOMPARE(burn->writeCalls, 1);
    QCOMPARE(burn->writtenTrack, cdr.TheTrack);
    QCOMPARE(cdr.TheTrack->root(), cdr.RootFolder);
    QVERIFY(burn->Properties()->equals(*cdr.LastBurnProperties));
    QVERIFY(burn->Properties() != CFDictionaryRef(cdr.LastBurnProperties)); // a copy

    // The burn's own notifications reach the device object's callbacks.
    burn->sendStatus(kDRStatusStateTrackWrite, 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(r.names.size(), 1, 30000);
    QCOMPARE(r.names.first(), kDRBurnStatusChangedNotification);
    QCOMPARE(r.infos.first()->numberValue(kDRStatusPercentCompleteKey)->toDouble(), 0.5);
}

// With no items Burn shows the count message but burns all the same. With no host set, the root
// takes the name "Untitled Volume" and has no children.
void TestCCDR::emptyBurnListIsReportedAndStillBurns()
{
    auto device = makeDevice();
    CCDR cdr(device);
    cdr.Burn(1, false, false, false, false);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Something odd, the count is 0 for items to burn")});
    // No burn host is set in this test, so this name does not come from a Host field.
    QCOMPARE(cdr.RootFolder->baseName(), QStringLiteral("Untitled Volume"));
    QVERIFY(cdr.RootFolder->children().isEmpty());
    QCOMPARE(device->burns.size(), 1);
    QCOMPARE(device->burns.first()->writeCalls, 1);
}

// BurnRetry makes a new burn object on the device but reuses the last track and properties.
// Clearing the items in between does not change what is burned, and LastBurnProperties stays the
// same object with the same contents.
void TestCCDR::retryBurnsTheSameLayoutWithANewBurnObject()
{
    auto device = makeDevice();
    CCDR cdr(device);
    CallbackRecorder r;
    cdr.RegisterForCallback(&r);
    cdr.BurnRetry(); // no burn yet: nothing to repeat
    QVERIFY(device->burns.isEmpty());

    cdr.AddVirtualItem(DRFolder::createVirtual(QStringLiteral("A")));
    cdr.Burn(0, false, true, false, true);
    const CFMutableDictionaryRef properties = cdr.LastBurnProperties;
    // A snapshot of the contents, so that any change made to the kept dictionary during the retry
    // would show up.
    const CFDictionaryRef before = properties->copy();
    const DRFilesystemTrackRef track = cdr.TheTrack;

    // The item list is cleared, so a retry that rebuilt the layout from the items would burn an
    // empty root instead of one child.
    cdr.ClearItems();
    cdr.BurnRetry();
    QCOMPARE(device->burns.size(), 2);
    const auto& retry = device->burns.last();
    QCOMPARE(DRBurnRef(retry), cdr.MyBurn);
    // The retry writes the same track object, and it still holds the one virtual folder.
    QCOMPARE(retry->writtenTrack, track);
    QCOMPARE(retry->writtenTrack->root()->children().size(), 1);
    QVERIFY(retry->Properties()->equals(*before));
    // The same dictionary object is kept, and its contents still equal the snapshot.
    QCOMPARE(cdr.LastBurnProperties, properties);
    QVERIFY(cdr.LastBurnProperties->equals(*before));

    // The retry's burn reports to the callbacks as well.
    retry->sendStatus(kDRStatusStateDone, 1);
    QTRY_COMPARE_WITH_TIMEOUT(r.names.size(), 1, 30000);
}

// Abort reaches the current burn object only once a burn exists. Erase creates an eraser, keeps it
// in MyEraser and starts it once, and its notifications reach the callbacks under the erase status
// name.
void TestCCDR::abortAndEraseReachTheServiceAndReportBack()
{
    auto device = makeDevice();
    CCDR cdr(device);
    cdr.Abort(); // without a burn: nothing
    cdr.Burn(0, false, false, false, false);
    cdr.Abort();
    QCOMPARE(device->burns.first()->abortCalls, 1);

    CallbackRecorder r;
    cdr.RegisterForCallback(&r);
    // The callback is registered after the burn, so the only notification it can receive is the
    // eraser's.
    cdr.Erase();
    QCOMPARE(device->erases.size(), 1);
    // MyEraser is the erase object the fake device created for this call.
    QCOMPARE(DREraseRef(device->erases.first()), cdr.MyEraser);
    QCOMPARE(device->erases.first()->startCalls, 1);
    device->erases.first()->sendStatus(kDRStatusStateDone, 1);
    QTRY_COMPARE_WITH_TIMEOUT(r.names.size(), 1, 30000);
    QCOMPARE(r.names.first(), kDREraseStatusChangedNotification);
}

QTEST_GUILESS_MAIN(TestCCDR)
#include "tst_ccdr.moc"
