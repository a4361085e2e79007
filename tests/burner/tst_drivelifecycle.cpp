// The real device, burn and erase classes of the libisoburn service against
// a simulated optical drive (simulateddrive.h) and a fake udisks2 on a
// private D-Bus daemon: the tray opens while the burner is chosen, a disc
// the desktop mounted is shown as such and unmounted when the burner is
// chosen, a drive another program holds says so, a burn releases the drive
// and asks for the new session to be mounted, the media policy's refusals
// reach the user with their exact texts, libburn's messages fail only what
// they fail, closing phases are shown while they last, and each kind of disc
// is erased or formatted as libburn requires.

#include "burner/ccdr.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"
#include "simulateddrive.h"
#include "support/callbackrecorder.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;
using Status = DiscFacts::Status;

namespace
{
constexpr int kWait = 30000;

// org.freedesktop.UDisks2.Filesystem of the simulated drive: an unmount
// takes the simulated mount away, a mount is counted.
class FakeFilesystem : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
public:
    SimulatedDrive* drive = nullptr;
    QString node;
    int unmounts = 0;
    int mounts = 0;
    bool refuse = false;

public Q_SLOTS:
    void Unmount(const QVariantMap&)
    {
        ++unmounts;
        if (refuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"), QStringLiteral("target is busy"));
            return;
        }
        drive->setMounted(node, false);
    }
    QString Mount(const QVariantMap&)
    {
        ++mounts;
        drive->setMounted(node, true);
        return QStringLiteral("/media/disc");
    }
};

bool boolIn(const CFDictionaryRef& d, const QString& key)
{
    const CFBooleanRef b = d ? d->booleanValue(key) : CFBooleanRef();
    return b && b->value();
}

CFDictionaryRef mediaOf(const CFDictionaryRef& status)
{
    return status ? status->dictionaryValue(kDRDeviceMediaInfoKey) : CFDictionaryRef();
}

bool present(const CFDictionaryRef& status)
{
    const CFStringRef s = status ? status->stringValue(kDRDeviceMediaStateKey) : CFStringRef();
    return s && s->value() == kDRDeviceMediaStateMediaPresent;
}

QString problemOf(const CFDictionaryRef& status)
{
    const CFStringRef s = status ? status->stringValue(kKestrowDeviceMediaProblemKey) : CFStringRef();
    return s ? s->value() : QString();
}

qint64 numberIn(const CFDictionaryRef& d, const QString& key)
{
    const CFNumberRef n = d ? d->numberValue(key) : CFNumberRef();
    return n ? n->toInt64() : -1;
}

IsoburnC::Message message(int code, const char* severity, const QString& text)
{
    return {code, QString::fromLatin1(severity), text, 0, false};
}
} // namespace

class TestDriveLifecycle : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QTemporaryDir m_dir;
    std::shared_ptr<SimulatedDrive> m_sim;
    QString m_node;
    std::unique_ptr<FakeFilesystem> m_fs;
    std::unique_ptr<CCDR> m_cdr;
    std::unique_ptr<CallbackRecorder> m_recorder;
    QString m_file;

    QDBusConnection service() const { return QDBusConnection(QStringLiteral("fake-udisks")); }
    QDBusConnection client() const { return QDBusConnection(QStringLiteral("kestrow")); }

    CFDictionaryRef lastStatus() const { return m_recorder->lastInfoOf(kDRDeviceStatusChangedNotification); }

    // Whether any status so far carried this problem (a later one may have
    // followed at once).
    bool sawProblem(const QString& problem) const
    {
        for (const CFDictionaryRef& status : m_recorder->infosOf(kDRDeviceStatusChangedNotification))
            if (problemOf(status) == problem)
                return true;
        return false;
    }

    QString accessProblem() const
    {
        const CFStringRef why = m_cdr->MyDRDevice->Info()->stringValue(kKestrowDeviceAccessProblemKey);
        return why ? why->value() : QString();
    }

    // Chooses the burner as the window does.
    void choose()
    {
        m_cdr = std::make_unique<CCDR>(IsoburnDevice::createOptical(IsoburnC::Library::acquire(), facts()));
        m_cdr->RegisterForCallback(m_recorder.get());
        QVERIFY(m_cdr->AquireExclusiveAccess());
    }

    OpticalDriveFacts facts() const
    {
        OpticalDriveFacts f;
        f.address = m_node;
        f.vendor = QStringLiteral("Simulated");
        f.product = QStringLiteral("Burner");
        f.writesCDR = f.writesCDRW = f.writesDVD = true;
        return f;
    }

    void waitForDisc(bool appendable)
    {
        QTRY_VERIFY_WITH_TIMEOUT(present(lastStatus()) && boolIn(mediaOf(lastStatus()), kDRDeviceMediaIsAppendableKey) == appendable, kWait);
    }

    // Burns the test file and answers the burn's statuses once it ended.
    QVector<CFDictionaryRef> burn(bool eject, bool test, bool finalize)
    {
        m_cdr->ClearItems();
        m_cdr->AddItem(QFileInfo(m_file));
        const qsizetype first = m_recorder->names.size();
        m_cdr->Burn(1, false, eject, test, finalize);
        QVector<CFDictionaryRef> statuses;
        const bool done = QTest::qWaitFor(
            [&] {
                statuses = m_recorder->infosOf(kDRBurnStatusChangedNotification, first);
                return ended(statuses);
            },
            kWait);
        if (!done)
            qWarning() << "the burn did not end";
        return statuses;
    }

    QVector<CFDictionaryRef> eraseDisc()
    {
        const qsizetype first = m_recorder->names.size();
        m_cdr->Erase();
        QVector<CFDictionaryRef> statuses;
        const bool done = QTest::qWaitFor(
            [&] {
                statuses = m_recorder->infosOf(kDREraseStatusChangedNotification, first);
                return ended(statuses);
            },
            kWait);
        if (!done)
            qWarning() << "the erase did not end";
        return statuses;
    }

    static QStringList states(const QVector<CFDictionaryRef>& statuses)
    {
        QStringList list;
        for (const CFDictionaryRef& s : statuses) {
            const QString state = stateOf(s);
            if (list.isEmpty() || list.last() != state)
                list << state;
        }
        return list;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine() || (m_daemon.waitForReadyRead(100) && m_daemon.canReadLine()), kWait);
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("fake-udisks")).isConnected());
        QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("kestrow")).isConnected());
        QVERIFY(service().registerService(QStringLiteral("org.freedesktop.UDisks2")));
        m_file = m_dir.filePath(QStringLiteral("letter.txt"));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'k'));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-udisks"));
        QDBusConnection::disconnectFromBus(QStringLiteral("kestrow"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
    }

    void init()
    {
        static int n = 0;
        m_sim = std::make_shared<SimulatedDrive>(m_dir.path());
        m_node = m_sim->addDrive(QStringLiteral("sr%1").arg(n++));
        m_sim->setUdisksBus(client());
        IsoburnC::DriveSeam::install(m_sim);
        m_fs = std::make_unique<FakeFilesystem>();
        m_fs->drive = m_sim.get();
        m_fs->node = m_node;
        QVERIFY(service().registerObject(QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + QFileInfo(m_node).fileName(),
                                         m_fs.get(),
                                         QDBusConnection::ExportAllSlots));
        m_recorder = std::make_unique<CallbackRecorder>();
    }

    void cleanup()
    {
        if (m_cdr)
            m_cdr->UnRegisterForCallback(m_recorder.get());
        m_cdr.reset();
        IsoburnWorker::waitForIdle();
        QTest::qWait(0);
        IsoburnWorker::waitForIdle();
        IsoburnC::DriveSeam::install(nullptr);
        service().unregisterObject(QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + QFileInfo(m_node).fileName());
        m_fs.reset();
        m_recorder.reset();
        m_sim.reset();
    }

    // Chosen with no disc: nothing holds the drive, so its own button opens
    // the tray; a disc put in is noticed, read with a grab that is let go of
    // at once, and while nothing changes the drive is not grabbed again.
    void trayOpensWhileTheBurnerIsChosen()
    {
        choose();
        QTRY_VERIFY_WITH_TIMEOUT(lastStatus() && !present(lastStatus()), kWait);
        IsoburnWorker::waitForIdle();
        QVERIFY(!m_sim->grabbed(m_node));
        QVERIFY(m_sim->pressTrayButton(m_node)); // opens
        QVERIFY(m_sim->pressTrayButton(m_node)); // closes
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::CDR, Status::Blank));
        waitForDisc(true);
        QCOMPARE(mediaOf(lastStatus())->stringValue(kDRDeviceMediaTypeKey)->value(), kDRDeviceMediaTypeCDR);
        IsoburnWorker::waitForIdle();
        QVERIFY(!m_sim->grabbed(m_node));
        const int grabs = m_sim->grabCount(m_node);
        // Three looks of the poll: no change, no grab.
        QTest::qWait(3500);
        IsoburnWorker::waitForIdle();
        QCOMPARE(m_sim->grabCount(m_node), grabs);
        QVERIFY(m_sim->pressTrayButton(m_node));
        QTRY_VERIFY_WITH_TIMEOUT(!present(lastStatus()), kWait);
    }

    // A disc the desktop mounted: shown as mounted without a grab, udisks2
    // is asked to unmount when the burner is chosen, and then the disc is
    // read and can take a session.
    void mountedDiscIsUnmountedWhenChosen()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::CDR, Status::Appendable));
        m_sim->setMounted(m_node, true);
        m_fs->refuse = true;
        choose();
        QTRY_VERIFY_WITH_TIMEOUT(problemOf(lastStatus()) == kKestrowMediaProblemMounted, kWait);
        QVERIFY(present(lastStatus()));
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->unmounts, 1, kWait);
        // Refused: the burner information says why; still mounted, never
        // grabbed, and not asked again and again.
        QTRY_COMPARE_WITH_TIMEOUT(accessProblem(),
                                  QStringLiteral("The disc in %1 is mounted and the system refused to unmount it: target is busy.").arg(m_node),
                                  kWait);
        QTest::qWait(2500);
        QCOMPARE(m_fs->unmounts, 1);
        QVERIFY(problemOf(lastStatus()) == kKestrowMediaProblemMounted);
        QCOMPARE(m_sim->grabsWhileMounted(m_node), 0);

        // Chosen again, udisks2 unmounts: the disc is read.
        m_fs->refuse = false;
        m_cdr->ReleaseExclusiveAccess();
        QVERIFY(m_cdr->AquireExclusiveAccess());
        waitForDisc(true);
        QVERIFY(problemOf(lastStatus()) != kKestrowMediaProblemMounted);
        QCOMPARE(numberIn(mediaOf(lastStatus()), kDRDeviceMediaSessionCountKey), 1);
        QCOMPARE(m_sim->grabsWhileMounted(m_node), 0);
    }

    // Burn on a mounted disc: the first attempt asks udisks2 to unmount and
    // answers the busy code the window retries; the retry burns.
    void burnOnAMountedDisc()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::CDR, Status::Appendable));
        m_sim->setMounted(m_node, true);
        m_fs->refuse = true;
        choose();
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->unmounts, 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(accessProblem().contains(QLatin1String("refused")), kWait);
        m_fs->refuse = false;
        QVector<CFDictionaryRef> statuses = burn(false, false, false);
        QCOMPARE(errorCode(statuses), DRError::MountedDisc);
        statuses = burn(false, false, false);
        QCOMPARE(errorCode(statuses), DRError::DeviceAccess);
        QCOMPARE(errorText(statuses), QStringLiteral("The disc in %1 is mounted; waiting for it to be unmounted.").arg(m_node));
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->unmounts, 2, kWait);
        statuses = burn(false, false, false);
        QCOMPARE(errorText(statuses), QString());
        QCOMPARE(stateOf(statuses.last()), kDRStatusStateDone);
        QCOMPARE(m_sim->grabsWhileMounted(m_node), 0);
    }

    // Eject on a mounted disc: unmounted through udisks2 first, then ejected;
    // never grabbed while mounted.
    void ejectOfAMountedDisc()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::DVDR, Status::Full));
        m_sim->setMounted(m_node, true);
        choose();
        QTRY_VERIFY_WITH_TIMEOUT(sawProblem(kKestrowMediaProblemMounted), kWait);
        // Choosing asked for an unmount already, and the disc was read; then
        // the desktop mounts it again.
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->unmounts, 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(present(lastStatus()) && problemOf(lastStatus()).isEmpty(), kWait);
        IsoburnWorker::waitForIdle();
        m_sim->setMounted(m_node, true);
        QTRY_VERIFY_WITH_TIMEOUT(problemOf(lastStatus()) == kKestrowMediaProblemMounted, kWait);
        QCOMPARE(m_cdr->MyDRDevice->EjectMedia(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->unmounts, 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->trayState(m_node), IsoburnC::TrayState::TrayOpen, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!present(lastStatus()), kWait);
        QCOMPARE(m_sim->grabsWhileMounted(m_node), 0);
    }

    // Another program holds the drive: the status says so, the info says
    // why; once it lets go the disc is read.
    void driveHeldElsewhereSaysSo()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::DVDR, Status::Blank));
        m_sim->setHeldElsewhere(m_node, true);
        choose();
        QTRY_VERIFY_WITH_TIMEOUT(problemOf(lastStatus()) == kKestrowMediaProblemInUse, kWait);
        const CFStringRef why = m_cdr->MyDRDevice->Info()->stringValue(kKestrowDeviceAccessProblemKey);
        QVERIFY(why);
        QCOMPARE(why->value(), QStringLiteral("The burner %1 is in use by another program.").arg(m_node));
        m_sim->setHeldElsewhere(m_node, false);
        waitForDisc(true);
        QVERIFY(problemOf(lastStatus()) != kKestrowMediaProblemInUse);
        QVERIFY(!m_cdr->MyDRDevice->Info()->stringValue(kKestrowDeviceAccessProblemKey));
    }

    // A burn without eject: the drive is let go of and udisks2 is asked to
    // mount the new session; the CD session carries its padding, and the
    // free space shown already left room for it.
    void burnReleasesAndMounts()
    {
        SimulatedDrive::Disc disc = SimulatedDrive::discFor(SimulatedDrive::CDR, Status::Blank);
        disc.capacityBlocks = 10000;
        m_sim->insert(m_node, disc);
        choose();
        waitForDisc(true);
        QCOMPARE(numberIn(mediaOf(lastStatus()), kDRDeviceMediaBlocksFreeKey), 10000 - 150);
        const QVector<CFDictionaryRef> statuses = burn(false, false, false);
        QCOMPARE(stateOf(statuses.last()), kDRStatusStateDone);
        QVERIFY(m_sim->lastWrite(m_node));
        QCOMPARE(m_sim->lastWrite(m_node)->multi, true);
        QCOMPARE(m_sim->lastWrite(m_node)->paddingKiB, 300);
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->mounts, 1, kWait);
        IsoburnWorker::waitForIdle();
        QVERIFY(!m_sim->grabbed(m_node));
        // Mounted by udisks2 now: shown so, not grabbed.
        QTRY_VERIFY_WITH_TIMEOUT(problemOf(lastStatus()) == kKestrowMediaProblemMounted, kWait);
        QCOMPARE(m_sim->grabsWhileMounted(m_node), 0);
    }

    // A session that does not fit with its padding is refused before any
    // write.
    void cdPaddingCountsInTheFitCheck()
    {
        SimulatedDrive::Disc disc = SimulatedDrive::discFor(SimulatedDrive::CDR, Status::Blank);
        // The file system of the test file alone takes well under 100
        // blocks; with the padding it does not fit in 200.
        disc.capacityBlocks = 200;
        m_sim->insert(m_node, disc);
        choose();
        waitForDisc(true);
        QCOMPARE(numberIn(mediaOf(lastStatus()), kDRDeviceMediaBlocksFreeKey), 50);
        const QVector<CFDictionaryRef> statuses = burn(false, false, true);
        QCOMPARE(errorCode(statuses), DRError::InsufficientSpace);
        QVERIFY(!m_sim->lastWrite(m_node));
    }

    // The status says which discs take one session only, and why, so that
    // the window warns and forces Finalize there and nowhere else.
    void oneSessionInTheStatus_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("incremental");
        QTest::addColumn<QString>("oneSession");
        using S = SimulatedDrive;
        QTest::newRow("CD-R") << int(S::CDR) << true << QString();
        QTest::newRow("DVD+RW") << int(S::DVDPlusRW) << true << QString();
        QTest::newRow("DVD+R") << int(S::DVDPlusR) << true << QString();
        QTest::newRow("DVD-R, incremental streaming") << int(S::DVDR) << true << QString();
        QTest::newRow("BD-R") << int(S::BDR) << true << QString();
        QTest::newRow("BD-RE") << int(S::BDRE) << true << QString();
        QTest::newRow("DVD-R DL") << int(S::DVDRDL) << true << kKestrowOneSessionDualLayer;
        QTest::newRow("DVD-R, no incremental streaming") << int(S::DVDR) << false << kKestrowOneSessionNoIncremental;
        QTest::newRow("DVD-RW sequential, no incremental streaming") << int(S::DVDRWSequential) << false << kKestrowOneSessionNoIncremental;
    }
    void oneSessionInTheStatus()
    {
        QFETCH(int, profile);
        QFETCH(bool, incremental);
        QFETCH(QString, oneSession);
        m_sim->insert(m_node, SimulatedDrive::discFor(profile, Status::Blank, false, incremental));
        choose();
        waitForDisc(true);
        const CFStringRef why = mediaOf(lastStatus())->stringValue(kKestrowDeviceMediaOneSessionKey);
        QCOMPARE(why ? why->value() : QString(), oneSession);
        QCOMPARE(bool(why), !oneSession.isEmpty());
    }

    // What the media policy refuses reaches the user with its exact text;
    // what it allows is written as asked.
    void refusals_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("incremental");
        QTest::addColumn<bool>("test");
        QTest::addColumn<bool>("finalize");
        QTest::addColumn<QString>("error");
        using S = SimulatedDrive;
        const QString oneSession = QStringLiteral("This disc can take only one session: tick Finalize");
        const QString noTest = QStringLiteral("This disc cannot run a test burn");
        QTest::newRow("DVD+R test") << int(S::DVDPlusR) << true << true << true << noTest;
        QTest::newRow("BD-R test") << int(S::BDR) << true << true << true << noTest;
        QTest::newRow("DVD-RAM test") << int(S::DVDRAM) << true << true << true << noTest;
        QTest::newRow("DVD-R DL appendable") << int(S::DVDRDL) << true << false << false << oneSession;
        QTest::newRow("DVD-R appendable, no incremental streaming") << int(S::DVDR) << false << false << false << oneSession;
        QTest::newRow("DVD-R DL finalized") << int(S::DVDRDL) << true << false << true << QString();
        QTest::newRow("DVD-R test") << int(S::DVDR) << true << true << true << QString();
        QTest::newRow("CD-R test, appendable") << int(S::CDR) << true << true << false << QString();
    }
    void refusals()
    {
        QFETCH(int, profile);
        QFETCH(bool, incremental);
        QFETCH(bool, test);
        QFETCH(bool, finalize);
        QFETCH(QString, error);
        m_sim->insert(m_node, SimulatedDrive::discFor(profile, Status::Blank, false, incremental));
        choose();
        waitForDisc(true);
        const QVector<CFDictionaryRef> statuses = burn(false, test, finalize);
        QCOMPARE(errorText(statuses), error);
        if (!error.isEmpty()) {
            QCOMPARE(errorCode(statuses), DRError::MediaNotWritable);
            QVERIFY(!m_sim->lastWrite(m_node));
            return;
        }
        QCOMPARE(stateOf(statuses.last()), kDRStatusStateDone);
        QCOMPARE(m_sim->lastWrite(m_node)->simulate, test);
        QCOMPARE(m_sim->lastWrite(m_node)->multi, !finalize);
    }

    // libburn's messages as it means them: a SORRY or a MISHAP of libburn
    // during a good write fails nothing; a write that failed reports its
    // most severe message with the line after it, and a damaged track with
    // what to do.
    void messagesAsLibburnMeansThem()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::CDR, Status::Blank));
        m_sim->queueMessages(m_node,
                             SimulatedDrive::When::Write,
                             {message(0x00020136, "SORRY", QStringLiteral("Drive does not accept the speed command")),
                              message(0x00020140, "MISHAP", QStringLiteral("Drive reports a recoverable read error"))});
        choose();
        waitForDisc(true);
        QVector<CFDictionaryRef> statuses = burn(false, false, false);
        QCOMPARE(errorText(statuses), QString());
        QCOMPARE(stateOf(statuses.last()), kDRStatusStateDone);
        QTRY_COMPARE_WITH_TIMEOUT(m_fs->mounts, 1, kWait);
        m_sim->setMounted(m_node, false);
        waitForDisc(true);

        m_sim->queueMessages(
            m_node,
            SimulatedDrive::When::Write,
            {message(0x00020136, "SORRY", QStringLiteral("Drive does not accept the speed command")),
             message(0x0002000f, "FAILURE", QStringLiteral("SCSI error condition on command 2Ah WRITE(10): [5 21 02] Invalid address for write")),
             message(0x00020114, "NOTE", QStringLiteral("Last session was not closed; the track is damaged")),
             message(0x00020181, "SORRY", QStringLiteral("Write run failed"))});
        m_sim->failNextWrite(m_node, true);
        statuses = burn(false, false, false);
        QCOMPARE(errorCode(statuses), DRError::WriteFailed);
        QCOMPARE(errorText(statuses),
                 QStringLiteral("SCSI error condition on command 2Ah WRITE(10): [5 21 02] Invalid address for write "
                                "Last session was not closed; the track is damaged "
                                "The last burn to this disc did not finish, and the disc cannot take another session. Use a new disc."));
        const CFStringRef sense = errorOf(statuses)->stringValue(kDRErrorStatusAdditionalSenseStringKey);
        QVERIFY(sense);
        QCOMPARE(sense->value(), QStringLiteral("Invalid address for write"));
        // The disc was read again: damaged, no longer writable.
        QTRY_VERIFY_WITH_TIMEOUT(problemOf(lastStatus()) == kKestrowMediaProblemDamaged, kWait);
        QVERIFY(!boolIn(mediaOf(lastStatus()), kDRDeviceMediaIsAppendableKey));
        QCOMPARE(m_fs->mounts, 1);
    }

    // Closing the track and session is shown while it lasts, once each, and
    // not as writing at 100 %.
    void closingPhasesAreShownWhileTheyLast()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::DVDR, Status::Blank));
        m_sim->holdClosing(m_node, true);
        choose();
        waitForDisc(true);
        m_cdr->ClearItems();
        m_cdr->AddItem(QFileInfo(m_file));
        const qsizetype first = m_recorder->names.size();
        m_cdr->Burn(1, false, false, false, true);
        QTRY_VERIFY_WITH_TIMEOUT(states(m_recorder->infosOf(kDRBurnStatusChangedNotification, first)).contains(kDRStatusStateSessionClose), kWait);
        QVERIFY(m_sim->inClosing(m_node));
        m_sim->releaseClosing(m_node);
        QVector<CFDictionaryRef> statuses;
        QTRY_VERIFY_WITH_TIMEOUT(ended(statuses = m_recorder->infosOf(kDRBurnStatusChangedNotification, first)), kWait);
        const QStringList seen = states(statuses);
        QCOMPARE(seen.count(kDRStatusStateTrackClose), 1);
        QCOMPARE(seen.count(kDRStatusStateSessionClose), 1);
        const qsizetype close = seen.indexOf(kDRStatusStateTrackClose);
        QCOMPARE(seen.mid(close), QStringList({kDRStatusStateTrackClose, kDRStatusStateSessionClose, kDRStatusStateFinishing, kDRStatusStateDone}));
    }

    // An abort that leaves a rewritable disc's last track damaged says what
    // the user can do, and the disc can still be erased.
    void abortedWriteIsReexamined()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::CDRW, Status::Blank));
        m_sim->holdClosing(m_node, true);
        m_sim->failNextWrite(m_node, true);
        choose();
        waitForDisc(true);
        m_cdr->ClearItems();
        m_cdr->AddItem(QFileInfo(m_file));
        const qsizetype first = m_recorder->names.size();
        m_cdr->Burn(1, false, false, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->inClosing(m_node), kWait);
        m_cdr->Abort();
        m_sim->releaseClosing(m_node);
        QVector<CFDictionaryRef> statuses;
        QTRY_VERIFY_WITH_TIMEOUT(ended(statuses = m_recorder->infosOf(kDRBurnStatusChangedNotification, first)), kWait);
        QCOMPARE(errorCode(statuses), DRError::UserCanceled);
        QCOMPARE(errorText(statuses),
                 QStringLiteral("The burn was cancelled. The last burn to this disc did not finish, and the disc cannot take another session. "
                                "Erase the disc, then burn again."));
        QTRY_VERIFY_WITH_TIMEOUT(problemOf(lastStatus()) == kKestrowMediaProblemDamaged, kWait);
        QVERIFY(boolIn(mediaOf(lastStatus()), kDRDeviceMediaIsErasableKey));
        QCOMPARE(m_fs->mounts, 0);
    }

    // Each kind of disc is erased as libburn requires; afterwards it is
    // blank, and a sequential DVD-RW still takes appendable sessions.
    void eraseAsLibburnRequires_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("unformatted");
        QTest::addColumn<int>("how");
        QTest::newRow("CD-RW: fast blank") << int(SimulatedDrive::CDRW) << false << int(MediaPolicy::Erase::Fast);
        QTest::newRow("DVD-RW sequential: full blank") << int(SimulatedDrive::DVDRWSequential) << false << int(MediaPolicy::Erase::Full);
        QTest::newRow("DVD+RW") << int(SimulatedDrive::DVDPlusRW) << false << int(MediaPolicy::Erase::Fast);
        QTest::newRow("BD-RE unformatted: format") << int(SimulatedDrive::BDRE) << true << int(MediaPolicy::Erase::Format);
    }
    void eraseAsLibburnRequires()
    {
        QFETCH(int, profile);
        QFETCH(bool, unformatted);
        QFETCH(int, how);
        m_sim->insert(m_node, SimulatedDrive::discFor(profile, unformatted ? Status::Blank : Status::Full, unformatted));
        choose();
        QTRY_VERIFY_WITH_TIMEOUT(present(lastStatus()) && boolIn(mediaOf(lastStatus()), kDRDeviceMediaIsErasableKey), kWait);
        const QVector<CFDictionaryRef> statuses = eraseDisc();
        QCOMPARE(errorText(statuses), QString());
        QCOMPARE(stateOf(statuses.last()), kDRStatusStateDone);
        QCOMPARE(static_cast<int>(m_sim->lastErase(m_node).value()), how);
        QCOMPARE(m_sim->disc(m_node).facts.status, Status::Blank);
        waitForDisc(true);
        IsoburnWorker::waitForIdle();
        QVERIFY(!m_sim->grabbed(m_node));
        if (profile == SimulatedDrive::DVDRWSequential) {
            QVERIFY(m_sim->disc(m_node).facts.multiSession);
            const QVector<CFDictionaryRef> burned = burn(false, false, false);
            QCOMPARE(errorText(burned), QString());
        }
    }

    // An unformatted BD-RE is formatted before its first session, and the
    // burn says so meanwhile.
    void unformattedBdReIsFormattedFirst()
    {
        m_sim->insert(m_node, SimulatedDrive::discFor(SimulatedDrive::BDRE, Status::Blank, true));
        choose();
        waitForDisc(true);
        const QVector<CFDictionaryRef> statuses = burn(false, false, true);
        QCOMPARE(errorText(statuses), QString());
        QVERIFY(m_sim->formatted(m_node));
        const QStringList seen = states(statuses);
        QVERIFY2(seen.indexOf(kKestrowStatusStateFormatting) >= 0 && seen.indexOf(kKestrowStatusStateFormatting) < seen.indexOf(kDRStatusStateTrackWrite),
                 qPrintable(seen.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(TestDriveLifecycle)
#include "tst_drivelifecycle.moc"
