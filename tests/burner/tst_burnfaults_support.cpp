#include "tst_burnfaults_support.h"

#include "isoburn/isoburnworker.h"

#include "burner/burnhost.h"
#include "burner/diskrecordingmodule.h"
#include "isoburn/isoburnservice.h"

#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace BurnFaults
{

namespace
{
bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}
constexpr unsigned kDacBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Capabilities belong to a thread: lowered or raised on the calling thread.
bool lowerDac()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false) || !(data[0].effective & kDacBits))
        return false;
    data[0].effective &= ~kDacBits;
    return capabilities(data, true);
}

void raiseDac()
{
    __user_cap_data_struct data[2]{};
    if (capabilities(data, false)) {
        data[0].effective |= (data[0].permitted & kDacBits);
        capabilities(data, true);
    }
}
} // namespace

// On this thread and on the burner layer's worker thread, which reads the
// files (and starts the threads of libisofs that read them too).
NoDacOverride::NoDacOverride()
{
    m_lowered = lowerDac();
    bool onWorker = false;
    IsoburnWorker::post([&onWorker] {
        onWorker = lowerDac();
    });
    IsoburnWorker::waitForIdle();
    m_loweredOnWorker = onWorker;
}

NoDacOverride::~NoDacOverride()
{
    if (m_lowered)
        raiseDac();
    if (m_loweredOnWorker) {
        IsoburnWorker::post([] {
            raiseDac();
        });
        IsoburnWorker::waitForIdle();
    }
}

FifoRelease::FifoRelease(QByteArray path)
    : m_path(std::move(path))
    , m_thread([this] {
        while (!m_stop) {
            // Succeeds only while a reader has the FIFO open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++m_released;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    })
{
}

FifoRelease::~FifoRelease()
{
    m_stop = true;
    m_thread.join();
}

namespace
{
bool& mountFlag()
{
    static bool permitted = false;
    return permitted;
}
} // namespace

bool enterPrivateMountNamespace()
{
    // Mounts made from here on are seen by this process and its children
    // only, and are gone when the last of them ends.
    mountFlag() = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return mountFlag();
}

bool mountingPermitted()
{
    return mountFlag();
}

// --- the rig

Rig::Rig(const QString& image)
    : m_cdr(std::make_unique<CCDR>(IsoburnService::createImageDevice(image)))
{
    m_recorder.onCall = [this](const QString& name, const CFDictionaryRef& info) {
        if (name == kDRBurnStatusChangedNotification && m_onStatus)
            m_onStatus(info);
    };
    m_cdr->RegisterForCallback(&m_recorder);
    m_held = m_cdr->AquireExclusiveAccess();
    if (m_held)
        (void)QTest::qWaitFor(
            [this] {
                return m_recorder.names.contains(kDRDeviceStatusChangedNotification);
            },
            30000);
}

Rig::~Rig()
{
    m_cdr->UnRegisterForCallback(&m_recorder);
    m_cdr->ReleaseExclusiveAccess();
    // Let a burn that is still ending let go of itself.
    QTest::qWait(10);
}

QVector<CFDictionaryRef> Rig::waitForBurnEnd(qsizetype first, int timeoutMs)
{
    if (!QTest::qWaitFor(
            [&] {
                return TestSupport::ended(m_recorder.infosOf(kDRBurnStatusChangedNotification, first));
            },
            timeoutMs))
        qWarning("the burn did not end");
    // The device's own status after the burn, and a late second report.
    QTest::qWait(50);
    return m_recorder.infosOf(kDRBurnStatusChangedNotification, first);
}

QVector<CFDictionaryRef>
Rig::burn(const QString& volume, const QVector<DRFSObjectRef>& items, qint32 speedIndex, const std::function<void(const CFDictionaryRef&)>& onStatus)
{
    return burnWith(
        volume,
        [&](CCDR& cdr) {
            for (const DRFSObjectRef& item : items)
                cdr.AddVirtualItem(item);
        },
        speedIndex,
        onStatus);
}

QVector<CFDictionaryRef>
Rig::burnWith(const QString& volume, const std::function<void(CCDR&)>& fill, qint32 speedIndex, const std::function<void(const CFDictionaryRef&)>& onStatus)
{
    struct NameHost final : BurnHost {
        QString volumeNameFieldText() const override { return name; }
        int databasePopupIndex() const override { return 0; }
        QString databasePopupText() const override { return QStringLiteral("none"); }
        CFArrayRef burnSpeeds() const override { return nullptr; }
        QString name;
    } host;
    host.name = volume;
    m_cdr->ClearItems();
    fill(*m_cdr);
    const qsizetype first = m_recorder.names.size();
    m_onStatus = onStatus;
    DiskRecordingModule::SetBurnHost(&host);
    m_cdr->Burn(speedIndex, false, false, false, false);
    DiskRecordingModule::SetBurnHost(nullptr);
    QVector<CFDictionaryRef> statuses = waitForBurnEnd(first);
    m_onStatus = {};
    return statuses;
}

} // namespace BurnFaults
