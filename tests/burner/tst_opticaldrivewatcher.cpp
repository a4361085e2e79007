// Burners plugged in and unplugged, against a fake udisks2 on a private D-Bus
// daemon started by the test: which block devices count as burners, a disc
// put in or taken out that is no drive coming or going, drives present at
// start, an absent udisks2 that appears later, and the libisoburn service
// turning the reports into device objects placed before the disc image and
// matching a burner unplugged with its device object.
//
// The signals of one sender arrive in order, so a test that expects nothing
// from some signals sends a last, known burner after them and waits for it.

#include "desktop/opticaldrivewatcher.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnservice.h"
#include "recording/drconstants.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

namespace
{

const QString kBurnerDrive = u"/org/freedesktop/UDisks2/drives/ACME_DVD_2dRW_42"_s;
const QString kBurnerBlock = u"/org/freedesktop/UDisks2/block_devices/sr1"_s;
const QString kSentinelDrive = u"/org/freedesktop/UDisks2/drives/Last_Burner"_s;
const QString kSentinelBlock = u"/org/freedesktop/UDisks2/block_devices/sr9"_s;
const QStringList kBurnerMedia = {u"optical_cd"_s, u"optical_cd_r"_s, u"optical_cd_rw"_s, u"optical_dvd"_s, u"optical_dvd_plus_r"_s};

Interfaces drive(const QString& vendor, const QString& model, const QStringList& media, bool optical = false)
{
    return {{OpticalDriveWatcher::DriveInterface,
             {{u"Vendor"_s, vendor}, {u"Model"_s, model}, {u"MediaCompatibility"_s, media}, {u"Optical"_s, optical}, {u"MediaRemovable"_s, true}}}};
}

Interfaces block(const QString& node, const QString& drivePath, bool partition = false)
{
    const QByteArray device = node.toUtf8() + '\0';
    Interfaces i{{OpticalDriveWatcher::BlockInterface,
                  {{u"Device"_s, device}, {u"PreferredDevice"_s, device}, {u"Drive"_s, QVariant::fromValue(QDBusObjectPath(drivePath))}}}};
    if (partition)
        i.insert(OpticalDriveWatcher::PartitionInterface, {{u"Number"_s, 1u}});
    return i;
}

// udisks2's object manager: its objects, and the signals of their changes.
class FakeUDisks : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
public:
    explicit FakeUDisks(const QDBusConnection& bus)
        : m_bus(bus)
    {
    }
    ManagedObjects objects;
    int listCalls = 0;

    // Adds the interfaces to the object and, unless silent, says so.
    void add(const QString& path, const Interfaces& interfaces, bool silent = false)
    {
        Interfaces& object = objects[QDBusObjectPath(path)];
        for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
            object.insert(it.key(), it.value());
        if (silent)
            return;
        QDBusMessage signal = QDBusMessage::createSignal(OpticalDriveWatcher::ManagerPath, u"org.freedesktop.DBus.ObjectManager"_s, u"InterfacesAdded"_s);
        signal << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(interfaces);
        QVERIFY(m_bus.send(signal));
    }

    void remove(const QString& path, const QStringList& interfaces, bool silent = false)
    {
        Interfaces& object = objects[QDBusObjectPath(path)];
        for (const QString& name : interfaces)
            object.remove(name);
        if (object.isEmpty())
            objects.remove(QDBusObjectPath(path));
        if (silent)
            return;
        QDBusMessage signal = QDBusMessage::createSignal(OpticalDriveWatcher::ManagerPath, u"org.freedesktop.DBus.ObjectManager"_s, u"InterfacesRemoved"_s);
        signal << QVariant::fromValue(QDBusObjectPath(path)) << interfaces;
        QVERIFY(m_bus.send(signal));
    }

public Q_SLOTS:
    ManagedObjects GetManagedObjects()
    {
        ++listCalls;
        return objects;
    }

private:
    QDBusConnection m_bus;
};

// What a watcher reported, one line each.
class Recorder : public QObject
{
public:
    explicit Recorder(OpticalDriveWatcher& watcher)
    {
        connect(&watcher,
                &OpticalDriveWatcher::driveAdded,
                this,
                [this](const QString& node, const QString& vendor, const QString& model, const QStringList& media) {
                    events << u"added %1 %2 %3 [%4]"_s.arg(node, vendor, model, media.join(u','));
                });
        connect(&watcher, &OpticalDriveWatcher::driveRemoved, this, [this](const QString& node) {
            events << u"removed "_s + node;
        });
    }
    QStringList events;
};

const QString kBurnerAdded = u"added /dev/sr1 ACME DVD-RW 42 [optical_cd,optical_cd_r,optical_cd_rw,optical_dvd,optical_dvd_plus_r]"_s;
const QString kSentinelAdded = u"added /dev/sr9 Last Burner [optical_cd]"_s;

} // namespace

class TestOpticalDriveWatcher : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<FakeUDisks> m_udisks;
    int m_connections = 0;
    QString m_client;

    QDBusConnection service() const { return QDBusConnection(u"fake-udisks"_s); }
    // A fresh connection for each test: the last test's matches go with it.
    QDBusConnection client() const { return QDBusConnection(m_client); }

    // Plugs in the sentinel burner and waits until the recorder has it: every
    // signal sent before it has been handled by then.
    void settle(Recorder& recorder)
    {
        m_udisks->add(kSentinelDrive, drive(u"Last"_s, u"Burner"_s, {u"optical_cd"_s}));
        m_udisks->add(kSentinelBlock, block(u"/dev/sr9"_s, kSentinelDrive));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains(kSentinelAdded), 30000);
        QCOMPARE(recorder.events.takeLast(), kSentinelAdded);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qDBusRegisterMetaType<Interfaces>();
        qDBusRegisterMetaType<ManagedObjects>();
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_daemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(m_daemon.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine() || (m_daemon.waitForReadyRead(100) && m_daemon.canReadLine()), 30000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        QVERIFY(QDBusConnection::connectToBus(m_address, u"fake-udisks"_s).isConnected());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(u"fake-udisks"_s);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
    }

    void init()
    {
        // A missing udisks2 is no warning: the user has nothing to do about it.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        m_client = u"kestrow-%1"_s.arg(++m_connections);
        QVERIFY(QDBusConnection::connectToBus(m_address, m_client).isConnected());
        m_udisks = std::make_unique<FakeUDisks>(service());
        QVERIFY(service().registerObject(OpticalDriveWatcher::ManagerPath, m_udisks.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(service().registerService(OpticalDriveWatcher::Service));
    }

    void cleanup()
    {
        QDBusConnection::disconnectFromBus(m_client);
        service().unregisterService(OpticalDriveWatcher::Service);
        service().unregisterObject(OpticalDriveWatcher::ManagerPath);
        m_udisks.reset();
    }

    void onlyOpticalBlockDevicesAreBurners_data()
    {
        QTest::addColumn<Interfaces>("driveObject");
        QTest::addColumn<Interfaces>("blockObject");
        QTest::addColumn<bool>("blockFirst");
        QTest::addColumn<QString>("expected"); // empty: nothing reported

        const Interfaces burner = drive(u"ACME"_s, u"DVD-RW 42"_s, kBurnerMedia);
        QTest::newRow("USB burner") << burner << block(u"/dev/sr1"_s, kBurnerDrive) << false << kBurnerAdded;
        QTest::newRow("block announced before its drive") << burner << block(u"/dev/sr1"_s, kBurnerDrive) << true << kBurnerAdded;
        QTest::newRow("no media list, optical disc in")
            << drive(u"ACME"_s, u"Old"_s, {}, true) << block(u"/dev/sr1"_s, kBurnerDrive) << false << u"added /dev/sr1 ACME Old []"_s;
        QTest::newRow("hard disk") << drive(u"ACME"_s, u"Disk"_s, {}) << block(u"/dev/sda"_s, kBurnerDrive) << false << QString();
        QTest::newRow("card reader") << drive(u"ACME"_s, u"Reader"_s, {u"flash_sd"_s}) << block(u"/dev/sdb"_s, kBurnerDrive) << false << QString();
        QTest::newRow("partition") << burner << block(u"/dev/sr1"_s, kBurnerDrive, true) << false << QString();
        QTest::newRow("optical media list on a disk node") << burner << block(u"/dev/sdc"_s, kBurnerDrive) << false << QString();
        QTest::newRow("loop device without a drive") << burner << block(u"/dev/loop0"_s, u"/"_s) << false << QString();
    }

    void onlyOpticalBlockDevicesAreBurners()
    {
        QFETCH(Interfaces, driveObject);
        QFETCH(Interfaces, blockObject);
        QFETCH(bool, blockFirst);
        QFETCH(QString, expected);

        OpticalDriveWatcher watcher(client());
        Recorder recorder(watcher);
        watcher.start();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.state(), OpticalDriveWatcher::State::Following, 30000);
        if (blockFirst)
            m_udisks->add(kBurnerBlock, blockObject);
        m_udisks->add(kBurnerDrive, driveObject);
        if (!blockFirst)
            m_udisks->add(kBurnerBlock, blockObject);
        settle(recorder);
        QCOMPARE(recorder.events, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    void discChangesAreNoDriveChanges()
    {
        OpticalDriveWatcher watcher(client());
        Recorder recorder(watcher);
        watcher.start();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.state(), OpticalDriveWatcher::State::Following, 30000);
        m_udisks->add(kBurnerDrive, drive(u"ACME"_s, u"DVD-RW 42"_s, kBurnerMedia));
        m_udisks->add(kBurnerBlock, block(u"/dev/sr1"_s, kBurnerDrive));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{kBurnerAdded}, 30000);

        // A disc put in and taken out: its file system comes and goes on the
        // same block device.
        const Interfaces filesystem{{u"org.freedesktop.UDisks2.Filesystem"_s, {{u"Size"_s, quint64(2048)}}}};
        m_udisks->add(kBurnerBlock, filesystem);
        m_udisks->remove(kBurnerBlock, {u"org.freedesktop.UDisks2.Filesystem"_s});
        settle(recorder);
        QCOMPARE(recorder.events, QStringList{kBurnerAdded});
        QCOMPARE(watcher.nodes().size(), 2);

        // Unplugged: the block device goes, then its drive; one report.
        m_udisks->remove(kBurnerBlock, {OpticalDriveWatcher::BlockInterface, u"org.freedesktop.UDisks2.Filesystem"_s});
        m_udisks->remove(kBurnerDrive, {OpticalDriveWatcher::DriveInterface});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, 30000);
        QCOMPARE(recorder.events.last(), u"removed /dev/sr1"_s);
        QCOMPARE(watcher.nodes(), QStringList{u"/dev/sr9"_s});

        // Plugged in again: reported again.
        m_udisks->add(kBurnerDrive, drive(u"ACME"_s, u"DVD-RW 42"_s, kBurnerMedia));
        m_udisks->add(kBurnerBlock, block(u"/dev/sr1"_s, kBurnerDrive));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 3, 30000);
        QCOMPARE(recorder.events.last(), kBurnerAdded);
    }

    void drivesPresentAtStart()
    {
        m_udisks->add(kBurnerDrive, drive(u"ACME"_s, u"DVD-RW 42"_s, kBurnerMedia), true);
        m_udisks->add(kBurnerBlock, block(u"/dev/sr1"_s, kBurnerDrive), true);
        m_udisks->add(u"/org/freedesktop/UDisks2/drives/Disk"_s, drive(u"ACME"_s, u"Disk"_s, {}), true);
        m_udisks->add(u"/org/freedesktop/UDisks2/block_devices/sda"_s, block(u"/dev/sda"_s, u"/org/freedesktop/UDisks2/drives/Disk"_s), true);
        OpticalDriveWatcher watcher(client());
        Recorder recorder(watcher);
        watcher.start();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.state(), OpticalDriveWatcher::State::Following, 30000);
        QCOMPARE(recorder.events, QStringList{kBurnerAdded});
    }

    void udisksAbsentThenBack()
    {
        m_udisks->add(kBurnerDrive, drive(u"ACME"_s, u"DVD-RW 42"_s, kBurnerMedia), true);
        m_udisks->add(kBurnerBlock, block(u"/dev/sr1"_s, kBurnerDrive), true);
        QVERIFY(service().unregisterService(OpticalDriveWatcher::Service));

        OpticalDriveWatcher watcher(client());
        Recorder recorder(watcher);
        watcher.start();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.state(), OpticalDriveWatcher::State::Unavailable, 30000);
        QVERIFY(recorder.events.isEmpty());

        // udisks2 started later: what it has is reported.
        QVERIFY(service().registerService(OpticalDriveWatcher::Service));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{kBurnerAdded}, 30000);
        QCOMPARE(watcher.state(), OpticalDriveWatcher::State::Following);

        // udisks2 restarted, and the burner was unplugged meanwhile.
        QVERIFY(service().unregisterService(OpticalDriveWatcher::Service));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.state(), OpticalDriveWatcher::State::Unavailable, 30000);
        m_udisks->remove(kBurnerBlock, {OpticalDriveWatcher::BlockInterface}, true);
        m_udisks->remove(kBurnerDrive, {OpticalDriveWatcher::DriveInterface}, true);
        QVERIFY(service().registerService(OpticalDriveWatcher::Service));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, (QStringList{kBurnerAdded, u"removed /dev/sr1"_s}), 30000);
    }

    void noBusIsQuiet()
    {
        OpticalDriveWatcher watcher(QDBusConnection(u"never-connected"_s));
        Recorder recorder(watcher);
        watcher.start();
        QCOMPARE(watcher.state(), OpticalDriveWatcher::State::Unavailable);
        QVERIFY(recorder.events.isEmpty());
    }

    // The libisoburn service: a burner that appears gets a device object
    // named after it and placed before the disc image; a burner the scan
    // found is not offered twice; the device object handed out for a node is
    // the one reported gone.
    void serviceFollowsBurners()
    {
        IsoburnService isoburn;
        QVector<DRDeviceRef> list = isoburn.DeviceList();
        QVERIFY(!list.isEmpty());
        const DRDeviceRef image = list.last();
        QVERIFY(!image->Info()->containsKey(kKestrowDeviceNodeKey));
        // The scan found a burner on sr5, which udisks2 knows too. Device
        // nodes need not exist: nothing is opened until a burner is used.
        OpticalDriveFacts facts;
        facts.address = u"/nonexistent/sr5"_s;
        const DRDeviceRef scanned = IsoburnDevice::createOptical(nullptr, facts);
        list.prepend(scanned);
        isoburn.rememberDevices(list);
        const QString scannedDrive = u"/org/freedesktop/UDisks2/drives/Internal"_s;
        const QString scannedBlock = u"/org/freedesktop/UDisks2/block_devices/sr5"_s;
        m_udisks->add(scannedDrive, drive(u"ACME"_s, u"Internal"_s, {u"optical_cd"_s}), true);
        m_udisks->add(scannedBlock, block(facts.address, scannedDrive), true);

        QVector<std::pair<DRDeviceRef, DRDeviceRef>> appeared;
        QVector<DRDeviceRef> gone;
        isoburn.SetDeviceHandlers(
            [&](const DRDeviceRef& device, const DRDeviceRef& before) {
                appeared.append({device, before});
            },
            [&](const DRDeviceRef& device) {
                gone.append(device);
            });
        isoburn.watchDevicesOn(client());
        // udisks2's list (with sr5) is answered before the burner below is
        // plugged in, so it arrives first.
        QTRY_COMPARE_WITH_TIMEOUT(m_udisks->listCalls, 1, 30000);

        const QString node = u"/nonexistent/sr7"_s;
        m_udisks->add(kBurnerDrive, drive(u"ACME"_s, u"DVD-RW 42"_s, kBurnerMedia));
        m_udisks->add(kBurnerBlock, block(node, kBurnerDrive));
        QTRY_COMPARE_WITH_TIMEOUT(appeared.size(), 1, 30000);
        const DRDeviceRef burner = appeared[0].first;
        QCOMPARE(appeared[0].second, image);
        const CFDictionaryRef info = burner->Info();
        QCOMPARE(info->stringValue(kDRDeviceVendorNameKey)->value(), u"ACME"_s);
        QCOMPARE(info->stringValue(kDRDeviceProductNameKey)->value(), u"DVD-RW 42"_s);
        QCOMPARE(info->stringValue(kKestrowDeviceNodeKey)->value(), node);
        QVERIFY(!info->containsKey(kKestrowDeviceNoAccessKey));
        const CFDictionaryRef caps = info->dictionaryValue(kDRDeviceWriteCapabilitiesKey);
        QVERIFY(caps->booleanValue(kDRDeviceCanWriteCDRKey)->value());
        QVERIFY(caps->booleanValue(kDRDeviceCanWriteCDRWKey)->value());
        QVERIFY(caps->booleanValue(kDRDeviceCanWriteDVDKey)->value());

        // Unplugged: the scan's burner, then the plugged one.
        m_udisks->remove(scannedBlock, {OpticalDriveWatcher::BlockInterface});
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 30000);
        QCOMPARE(gone[0], scanned);
        m_udisks->remove(kBurnerBlock, {OpticalDriveWatcher::BlockInterface});
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 2, 30000);
        QCOMPARE(gone[1], burner);
        QCOMPARE(appeared.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOpticalDriveWatcher)
#include "tst_opticaldrivewatcher.moc"
