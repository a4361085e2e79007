#include "tst_burnfaults_support.h"

#include "isoburn/isoburnworker.h"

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

} // namespace BurnFaults
