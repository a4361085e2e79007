// A burner another program holds, on the emulated drive under libburn's own
// SCSI code (tests/mmcdrive, preloaded by run-mmc.sh): listed when it
// is busy at start, shown in use with the reason in its info, looked at
// without libburn's grab (which retries for seconds) while it stays busy,
// and read as soon as the other program lets go of it.

#include "burner/ccdr.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"
#include "support/callbackrecorder.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTest>

#include <atomic>

using namespace TestSupport;

namespace
{
constexpr int kWait = 30000;
const QString kNode = QStringLiteral("/dev/sr0");

// libburn's grab of a drive another program holds: its message, once the
// grab gave up after its retries.
std::atomic<int> g_libburnBusyGrabs{0};
QtMessageHandler g_previousHandler = nullptr;

void countBusyGrabs(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Cannot open busy device")))
        ++g_libburnBusyGrabs;
    g_previousHandler(type, context, message);
}
} // namespace

class TestBusyDrive : public QObject
{
    Q_OBJECT

    QString m_state = qEnvironmentVariable("MMCDRIVE_STATE");
    std::unique_ptr<CCDR> m_cdr;
    std::unique_ptr<CallbackRecorder> m_recorder;

    static void mmcctl(const QStringList& arguments)
    {
        QProcess p;
        p.start(qEnvironmentVariable("MMCCTL"), QStringList{QStringLiteral("-s"), qEnvironmentVariable("MMCDRIVE_STATE")} + arguments);
        QVERIFY2(p.waitForFinished(kWait), qPrintable(arguments.join(u' ')));
        QCOMPARE(p.exitCode(), 0);
    }

    // Exclusive opens the drive refused because another program holds it.
    int refusedOpens() const
    {
        QFile log(m_state + QStringLiteral("/commands.log"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(log.readAll().count("EBUSY (busy elsewhere)"));
    }

    CFDictionaryRef lastStatus() const { return m_recorder->lastInfoOf(kDRDeviceStatusChangedNotification); }
    static QString problemOf(const CFDictionaryRef& status)
    {
        const CFStringRef p = status ? status->stringValue(kKestrowDeviceMediaProblemKey) : nullptr;
        return p ? p->value() : QString();
    }
    static bool discIn(const CFDictionaryRef& status)
    {
        const CFStringRef s = status ? status->stringValue(kDRDeviceMediaStateKey) : nullptr;
        const CFDictionaryRef media = status ? status->dictionaryValue(kDRDeviceMediaInfoKey) : nullptr;
        return s && s->value() == kDRDeviceMediaStateMediaPresent && media && media->numberValue(kDRDeviceMediaBlocksFreeKey)
            && media->numberValue(kDRDeviceMediaBlocksFreeKey)->toInt64() > 0;
    }
    QString accessProblem() const
    {
        const CFStringRef why = m_cdr->MyDRDevice->Info()->stringValue(kKestrowDeviceAccessProblemKey);
        return why ? why->value() : QString();
    }

    void choose(const DRDeviceRef& device)
    {
        m_cdr = std::make_unique<CCDR>(device);
        m_cdr->RegisterForCallback(m_recorder.get());
        QVERIFY(m_cdr->AquireExclusiveAccess());
    }

    // Chosen while another program holds it: "in use" with the reason, and
    // while it stays held every look is the cheap exclusive open, never
    // libburn's grab; let go of, the disc is read.
    void inUseUntilLetGo()
    {
        QTRY_COMPARE_WITH_TIMEOUT(problemOf(lastStatus()), kKestrowMediaProblemInUse, kWait);
        QCOMPARE(accessProblem(), QStringLiteral("The burner %1 is in use by another program.").arg(kNode));
        // Six looks or more: a grab every few looks would have come by now.
        const int opens = refusedOpens();
        QTRY_VERIFY_WITH_TIMEOUT(refusedOpens() >= opens + 6, kWait);
        IsoburnWorker::waitForIdle();
        QCOMPARE(g_libburnBusyGrabs.load(), 0);
        QCOMPARE(problemOf(lastStatus()), kKestrowMediaProblemInUse);

        mmcctl({QStringLiteral("busy"), QStringLiteral("off")});
        QTRY_VERIFY_WITH_TIMEOUT(discIn(lastStatus()), kWait);
        QVERIFY(problemOf(lastStatus()).isEmpty());
        QVERIFY(accessProblem().isEmpty());
        QCOMPARE(g_libburnBusyGrabs.load(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (m_state.isEmpty() || qEnvironmentVariableIsEmpty("MMCCTL"))
            QSKIP("needs the emulated drive (run through run-mmc.sh)");
        QLoggingCategory::setFilterRules(QStringLiteral("kestrow.burner*=true"));
        g_previousHandler = qInstallMessageHandler(countBusyGrabs);
    }

    void init()
    {
        m_recorder = std::make_unique<CallbackRecorder>();
        g_libburnBusyGrabs = 0;
        mmcctl({QStringLiteral("busy"), QStringLiteral("on")});
    }

    void cleanup()
    {
        if (m_cdr)
            m_cdr->UnRegisterForCallback(m_recorder.get());
        m_cdr.reset();
        IsoburnWorker::waitForIdle();
        QTest::qWait(0);
        IsoburnWorker::waitForIdle();
        m_recorder.reset();
        mmcctl({QStringLiteral("busy"), QStringLiteral("off")});
    }

    // Busy when the burners are listed: the scan lists it all the same (it
    // leaves it out of libburn's scan, which would give up on it after its
    // retries), and chosen it says it is in use until let go of.
    void busyAtStartIsListed()
    {
        IsoburnService service;
        QVector<DRDeviceRef> appeared;
        service.SetDeviceHandlers(
            [&appeared](const DRDeviceRef& device, const DRDeviceRef&) {
                appeared << device;
            },
            [](const DRDeviceRef&) {});
        const QVector<DRDeviceRef> listed = service.DeviceList();
        DRDeviceRef drive;
        auto findDrive = [&] {
            for (const DRDeviceRef& d : listed + appeared) {
                const CFStringRef node = d ? d->Info()->stringValue(kKestrowDeviceNodeKey) : nullptr;
                if (node && node->value() == kNode)
                    drive = d;
            }
            return drive != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findDrive(), kWait);
        choose(drive);
        inUseUntilLetGo();
    }

    // Busy when chosen, as at any time after start.
    void busyWhenChosen()
    {
        OpticalDriveFacts facts;
        facts.address = kNode;
        facts.vendor = QStringLiteral("KESTROW");
        facts.product = QStringLiteral("EMULATED BURNER");
        choose(IsoburnDevice::createOptical(IsoburnC::Library::acquire(), facts));
        inUseUntilLetGo();
    }
};

QTEST_GUILESS_MAIN(TestBusyDrive)
#include "tst_busydrive.moc"
