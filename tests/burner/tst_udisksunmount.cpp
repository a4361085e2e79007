// Unmounting a mounted disc through udisks2, against a fake udisks2 on a
// private D-Bus daemon started by the test: the right object is asked with
// no options, the burn's attempts keep getting the retried busy code while
// the request is pending, an unmount lets the next attempt go ahead, and a
// refusal or an absent udisks2 is reported with how to unmount by hand.

#include "desktop/udisksunmounter.h"
#include "recording/drconstants.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace
{

// org.freedesktop.UDisks2.Filesystem of one block device.
class FakeFilesystem : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
public:
    // How the fake replies to the next Unmount call; a test sets it before the call is made.
    enum class Answer {
        Later,
        Unmounted,
        Busy,
        NotMounted
    };
    // Later holds the reply, so by default a request stays pending until the test answers it.
    Answer answer = Answer::Later;
    // Object path each Unmount call was addressed to, one entry per call, so its size counts
    // requests.
    QStringList paths;
    QList<QVariantMap> options;
    // Calls answered Later, waiting for the test to send their reply with createReply.
    QList<QDBusMessage> held;

public Q_SLOTS:
    // Records the target path and options first, so the calls are counted whatever the answer is.
    void Unmount(const QVariantMap& opts)
    {
        paths << message().path();
        options << opts;
        switch (answer) {
        case Answer::Later:
            // Stops QtDBus from sending the automatic empty reply when the slot returns; the
            // caller keeps waiting until the held message is answered.
            setDelayedReply(true);
            held << message();
            break;
        case Answer::Unmounted:
            // Returning normally sends an empty success reply, which the unmounter takes as the
            // disc being unmounted.
            break;
        case Answer::Busy:
            // The error text given here is what shows up inside the refusal reason that
            // refusalIsReportedWithTheWayByHand checks.
            sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"), QStringLiteral("Error unmounting /dev/sr0: target is busy"));
            break;
        case Answer::NotMounted:
            sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.NotMounted"), QStringLiteral("Device /dev/sr0 is not mounted"));
            break;
        }
    }
};

} // namespace

class TestUDisksUnmount : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    // Rebuilt by init for every test, so the recorded calls, the held replies and the answer start
    // fresh each time.
    std::unique_ptr<FakeFilesystem> m_fs;
    const QString m_node = QStringLiteral("/dev/sr0");

    QDBusConnection service() const { return QDBusConnection(QStringLiteral("fake-udisks")); }
    // Separate named connection for the code under test, so its calls reach the fake through the
    // daemon.
    QDBusConnection client() const { return QDBusConnection(QStringLiteral("kestrow")); }

private Q_SLOTS:
    // Starts a private dbus-daemon and reads its address from the first line of its standard
    // output, so the session bus is never touched.
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted());
        // The address is printed some time after the start; waitForReadyRead blocks up to 100 ms
        // per try, and the loop gives up after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine() || (m_daemon.waitForReadyRead(100) && m_daemon.canReadLine()), 30000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("fake-udisks")).isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("kestrow")).isConnected());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-udisks"));
        QDBusConnection::disconnectFromBus(QStringLiteral("kestrow"));
        // Skipped runs never started the daemon, so it is only terminated when it is running.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
    }

    void init()
    {
        m_fs = std::make_unique<FakeFilesystem>();
        // The object is exported before the service name is taken, so a client seeing the name
        // already finds the filesystem at the path objectPath builds.
        QVERIFY(service().registerObject(UDisksUnmounter::objectPath(m_node), m_fs.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(service().registerService(UDisksUnmounter::Service));
    }

    void cleanup()
    {
        // Undoes init in reverse order; the name may already be gone when absentUdisksIsReported
        // released it, and that is tolerated here.
        service().unregisterService(UDisksUnmounter::Service);
        service().unregisterObject(UDisksUnmounter::objectPath(m_node));
        m_fs.reset();
    }

    // Only the last component of the node is used; bytes outside letters, digits and underscore
    // become an underscore and two hex digits, "-" as _2d and "." as _2e, so "dm-0.x" gives
    // dm_2d0_2ex.
    void objectPath_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("path");
        QTest::newRow("sr0") << QStringLiteral("/nonexistent/sr0") << QStringLiteral("/org/freedesktop/UDisks2/block_devices/sr0");
        QTest::newRow("dash and dot") << QStringLiteral("/nonexistent/dm-0.x") << QStringLiteral("/org/freedesktop/UDisks2/block_devices/dm_2d0_2ex");
        QTest::newRow("underscore kept") << QStringLiteral("/nonexistent/cd_1") << QStringLiteral("/org/freedesktop/UDisks2/block_devices/cd_1");
    }
    void objectPath()
    {
        QFETCH(QString, node);
        QFETCH(QString, path);
        QCOMPARE(UDisksUnmounter::objectPath(node), path);
    }

    void unmountedThenTheBurnGoesAhead()
    {
        UDisksUnmounter unmounter(client());
        QString why;
        // Not mounted: nothing is asked.
        QCOMPARE(unmounter.check(m_node, false, &why), 0u);
        QVERIFY(m_fs->paths.isEmpty());

        // Mounted: the busy code, which the burn workflow retries, and one request.
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::DeviceAccess);
        QCOMPARE(why, QStringLiteral("The disc in /dev/sr0 is mounted; waiting for it to be unmounted."));
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->paths.size(), 1, 30000);
        QCOMPARE(m_fs->paths[0], QStringLiteral("/org/freedesktop/UDisks2/block_devices/sr0"));
        // udisks2's Unmount is called with an empty option map: no force or other option is
        // passed.
        QCOMPARE(m_fs->options[0], QVariantMap());
        QCOMPARE(unmounter.state(), UDisksUnmounter::State::Pending);

        // The retry while udisks2 is still busy does not ask twice.
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::DeviceAccess);
        // An absence cannot be waited for with QTRY, so a short fixed wait gives a second request
        // time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(m_fs->paths.size(), 1);

        // Unmounted: the next attempt, which finds the disc no longer
        // mounted, goes ahead.
        QVERIFY(service().send(m_fs->held.takeFirst().createReply()));
        QTRY_COMPARE_WITH_TIMEOUT(unmounter.state(), UDisksUnmounter::State::Unmounted, 30000);
        QCOMPARE(unmounter.check(m_node, false, &why), 0u);
    }

    void notMountedAnyMoreCountsAsUnmounted()
    {
        // A NotMounted error means the disc is already unmounted, so it ends in the same state as
        // a success.
        m_fs->answer = FakeFilesystem::Answer::NotMounted;
        UDisksUnmounter unmounter(client());
        QString why;
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::DeviceAccess);
        QTRY_COMPARE_WITH_TIMEOUT(unmounter.state(), UDisksUnmounter::State::Unmounted, 30000);
    }

    void refusalIsReportedWithTheWayByHand()
    {
        m_fs->answer = FakeFilesystem::Answer::Busy;
        UDisksUnmounter unmounter(client());
        QString why;
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::DeviceAccess);
        // While the refusal is on its way, check keeps returning the retried busy code; only after
        // the state is Refused does the next check report it.
        QTRY_COMPARE_WITH_TIMEOUT(unmounter.state(), UDisksUnmounter::State::Refused, 30000);
        // A code the workflow does not retry, with udisks2's reason and the way by hand.
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::MountedDisc);
        QCOMPARE(why,
                 QStringLiteral("The disc in /dev/sr0 is mounted and the system refused to unmount it: Error unmounting /dev/sr0: target is busy. "
                                "Eject it from the file manager, or run: udisksctl unmount -b /dev/sr0"));
        // The next burn asks again.
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::DeviceAccess);
        // The second request only arrives after the refusal has been reported once, so a later
        // burn asks udisks2 again.
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->paths.size(), 2, 30000);
    }

    void absentUdisksIsReported()
    {
        // With no owner of the service name the call fails at the bus, which the unmounter treats
        // as a refusal, and the fake never sees a call.
        service().unregisterService(UDisksUnmounter::Service);
        UDisksUnmounter unmounter(client());
        QString why;
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::DeviceAccess);
        QTRY_COMPARE_WITH_TIMEOUT(unmounter.state(), UDisksUnmounter::State::Refused, 30000);
        // The message then names plain umount, since udisksctl needs the udisks2 service that is
        // absent.
        QCOMPARE(unmounter.check(m_node, true, &why), DRError::MountedDisc);
        QCOMPARE(why,
                 QStringLiteral("The disc in /dev/sr0 is mounted, and udisks2, which unmounts discs for Kestrow, is not available. "
                                "Eject it from the file manager, or run: umount /dev/sr0"));
        QVERIFY(m_fs->paths.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUDisksUnmount)
#include "tst_udisksunmount.moc"
