#include "isoburn/isoburndevice.h"

#include "desktop/udisksunmounter.h"
#include "isoburn/driveseam_p.h"
#include "isoburn/isoburnburn.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburnerase.h"
#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"
#include "recording/drnotificationcenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace IsoburnC;

namespace
{
// How often a held burner is looked at: media changes are noticed within
// about two seconds. An optical drive is only grabbed when the look says a
// disc may have changed.
constexpr int kPollMilliseconds = 1000;
// Looks between two attempts to grab a drive that another program holds, or
// whose state the kernel cannot tell.
constexpr int kRetryLooks = 5;
// isoburn_drive_aquire flags: bit5 and bit6 ignore ACLs and extended
// attributes of the files being burned, so sessions hold plain files.
constexpr int kAcquireFlags = 32 | 64;

// What a user who may not open a drive's device node can do about it.
QString noAccessAdvice(const QString& node, const QString& group)
{
    if (group.isEmpty())
        return QCoreApplication::translate("IsoburnDevice", "Ask your administrator for read and write access to %1.").arg(node);
    return QCoreApplication::translate("IsoburnDevice",
                                       "The device belongs to the group \"%1\": join that group (sudo usermod -aG %1 $USER), then log out and log in again.")
        .arg(group);
}
} // namespace

// An advisory lock on the image file, held while the image is acquired.
// libburn takes none on a "stdio:" file, so without it two programs could
// write the same image and both report success. An image that this user may
// read but not write is held with a shared lock, for reading only.
struct IsoburnDevice::ImageLock {
    int fd = -1;
    bool readOnly = false;
    ~ImageLock()
    {
        if (fd >= 0)
            ::close(fd); // closing the descriptor drops the flock
    }
    // The lock, or null with the reason as a sentence and as a media
    // problem (kKestrowMediaProblem...). A read-only lock comes with its
    // sentence and the "not writable" problem too.
    static std::unique_ptr<ImageLock> take(const QString& path, QString* why, QString* problem)
    {
        problem->clear();
        if (QFileInfo(path).isDir()) {
            *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" is a folder, not a file. Move the folder away to use the disc image.")
                       .arg(path);
            *problem = kKestrowMediaProblemNotWritable;
            return nullptr;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray name = QFile::encodeName(path);
        auto lock = std::make_unique<ImageLock>();
        lock->fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock->fd < 0) {
            const int error = errno;
            const QString reason = error == EROFS ? QCoreApplication::translate("IsoburnDevice", "it is on a read-only file system")
                                                  : QStringLiteral("%1").arg(QString::fromLocal8Bit(std::strerror(error)).toLower());
            *problem = kKestrowMediaProblemNotWritable;
            // Readable all the same: its sessions can be shown.
            lock->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (lock->fd < 0) {
                *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" cannot be created or written: %2.").arg(path, reason);
                return nullptr;
            }
            lock->readOnly = true;
            *why =
                QCoreApplication::translate("IsoburnDevice",
                                            "The disc image \"%1\" cannot be written: %2. Its sessions can be read, but nothing can be added to it or erased.")
                    .arg(path, reason);
        }
        struct stat info {
        };
        if (::fstat(lock->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" is not a regular file.").arg(path);
            *problem = kKestrowMediaProblemNotWritable;
            return nullptr;
        }
        if (::flock(lock->fd, (lock->readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" is in use by another program.").arg(path);
            *problem = kKestrowMediaProblemInUse;
            return nullptr;
        }
        return lock;
    }
};

const QByteArray& IsoburnDevice::closedMarker()
{
    static const QByteArray marker = QByteArrayLiteral("KESTROW-CLOSED-DISC");
    return marker;
}

std::shared_ptr<IsoburnDevice> IsoburnDevice::createOptical(std::shared_ptr<Library> library, const OpticalDriveFacts& facts)
{
    return IsoburnWorker::makeShared<IsoburnDevice>(std::move(library), false, facts.address, facts);
}

std::shared_ptr<IsoburnDevice> IsoburnDevice::createImage(std::shared_ptr<Library> library, const QString& imagePath)
{
    OpticalDriveFacts facts;
    facts.vendor = QStringLiteral("Kestrow");
    facts.product = QStringLiteral("Disc Image");
    facts.revision = QStringLiteral("1.0");
    facts.interconnect = QStringLiteral("File");
    facts.location = kDRDevicePhysicalInterconnectLocationInternal;
    facts.writesCDRW = true;
    return IsoburnWorker::makeShared<IsoburnDevice>(std::move(library), true, imagePath, facts);
}

// What only the worker thread touches.
struct IsoburnDevice::WorkerSide {
    // Whether the last session was whole, for the image file as it was then
    // (size, modification time, session start): it is looked at again only
    // when the file changed.
    struct TreeCheck {
        qint64 size = -1;
        qint64 modifiedNs = -1;
        int msc1 = -1;
        bool readable = true;
        bool operator==(const TreeCheck&) const = default;
    };
    std::optional<TreeCheck> treeCheck;
    std::unique_ptr<DriveGrab> grab;
    MediaSnapshot snapshot;
    MediaPolicy policy;
    bool snapshotRead = false;
    TrayState trayState = TrayState::Unknown;
    int looksToRetry = 0; // looks left before a held or unknown drive is tried again
};

IsoburnDevice::IsoburnDevice(std::shared_ptr<Library> library, bool isImage, const QString& address, const OpticalDriveFacts& facts)
    : m_library(std::move(library))
    , m_isImage(isImage)
    , m_address(address)
    , m_facts(facts)
    , m_noAccess(facts.noAccess)
    , w(std::make_unique<WorkerSide>())
{
    m_pollTimer.setInterval(kPollMilliseconds);
    connect(&m_pollTimer, &QTimer::timeout, this, &IsoburnDevice::poll);
}

IsoburnDevice::~IsoburnDevice()
{
    // Every task for this device has run (each holds a reference). The grab
    // is let go of on the worker, where every libburn call is made; when the
    // last owner was a worker task, that is here and now.
    if (w->grab && !IsoburnWorker::isWorkerThread()) {
        auto grab = std::make_shared<std::unique_ptr<DriveGrab>>(std::move(w->grab));
        IsoburnWorker::post([grab] {
            grab->reset();
        });
    }
    w->grab.reset();
}

CFDictionaryRef IsoburnDevice::Info() const
{
    CFMutableDictionaryRef info = CFMutableDictionary::create();
    info->setString(kDRDeviceVendorNameKey, m_facts.vendor);
    info->setString(kDRDeviceProductNameKey, m_facts.product);
    info->setString(kDRDeviceFirmwareRevisionKey, m_facts.revision);
    info->setString(kDRDevicePhysicalInterconnectKey, m_facts.interconnect);
    info->setString(kDRDevicePhysicalInterconnectLocationKey, m_facts.location);
    info->setString(kDRDeviceSupportLevelKey, kDRDeviceSupportLevelAppleShipping);
    CFMutableDictionaryRef caps = CFMutableDictionary::create();
    // libburn turns on buffer-underrun protection whenever the drive offers
    // it; every CD writer it drives today does.
    caps->setBoolean(kDRDeviceCanUnderrunProtectCDKey, m_facts.writesCDR || m_facts.writesCDRW);
    caps->setBoolean(kDRDeviceCanWriteCDKey, m_facts.writesCDR || m_facts.writesCDRW);
    caps->setBoolean(kDRDeviceCanWriteCDRKey, m_facts.writesCDR);
    caps->setBoolean(kDRDeviceCanWriteCDRWKey, m_facts.writesCDRW);
    caps->setBoolean(kDRDeviceCanWriteDVDKey, m_facts.writesDVD);
    info->setValue(kDRDeviceWriteCapabilitiesKey, caps);
    if (!m_isImage)
        info->setString(kKestrowDeviceNodeKey, m_address);
    if (!m_accessProblem.isEmpty())
        info->setString(kKestrowDeviceAccessProblemKey, m_accessProblem);
    else if (!m_mediaProblem.isEmpty())
        info->setString(kKestrowDeviceAccessProblemKey, m_mediaProblem);
    if (m_noAccess) {
        info->setBoolean(kKestrowDeviceNoAccessKey, true);
        if (!m_facts.group.isEmpty())
            info->setString(kKestrowDeviceNodeGroupKey, m_facts.group);
    }
    return info;
}

// ---- main thread ----

bool IsoburnDevice::lockImage(QString* why)
{
    if (!m_isImage || m_lock)
        return true;
    QString problem;
    QString sentence;
    m_lock = ImageLock::take(m_address, &sentence, &problem);
    m_imageProblem = problem;
    m_accessProblem = sentence;
    if (why)
        *why = sentence;
    return m_lock != nullptr;
}

bool IsoburnDevice::imageBecameWritable() const
{
    return m_lock && m_lock->readOnly && ::access(QFile::encodeName(m_address).constData(), W_OK) == 0;
}

bool IsoburnDevice::sameFile(const QString& path, int fd)
{
    struct stat atPath {
    };
    struct stat held {
    };
    return fd >= 0 && ::stat(QFile::encodeName(path).constData(), &atPath) == 0 && ::fstat(fd, &held) == 0 && atPath.st_dev == held.st_dev
        && atPath.st_ino == held.st_ino;
}

bool IsoburnDevice::imageReplaced() const
{
    return m_isImage && m_lock && !sameFile(m_address, m_lock->fd);
}

void IsoburnDevice::takeUpReplacedImage()
{
    qCInfo(lcBurner).noquote() << "the disc image was replaced or removed by another program:" << m_address;
    auto self = shared_from_this();
    IsoburnWorker::post([self] {
        self->workerRelease(false);
    });
    m_lock.reset();
    QString why;
    if (!lockImage(&why))
        qCInfo(lcBurner).noquote() << why;
}

bool IsoburnDevice::probeNode(QString* why) const
{
    const QByteArray node = QFile::encodeName(m_address);
    // O_NONBLOCK: no waiting for a disc; O_EXCL: refused (EBUSY) while
    // another program holds the drive as libburn does, or a disc of it is
    // mounted.
    const int fd = ::open(node.constData(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    const int error = errno;
    switch (error) {
    case EBUSY:
        // A mounted disc is no refusal: the burn asks udisks2 to unmount it.
        if (isMounted())
            return true;
        *why = QCoreApplication::translate("IsoburnDevice", "The burner %1 is in use by another program. Close that program, then choose the burner again.")
                   .arg(m_address);
        return false;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        *why = QCoreApplication::translate("IsoburnDevice", "The burner %1 is no longer connected.").arg(m_address);
        return false;
    case EACCES:
    case EPERM:
        *why = QCoreApplication::translate("IsoburnDevice", "You may not use the burner %1. ").arg(m_address) + noAccessAdvice(m_address, m_facts.group);
        return false;
    default:
        *why = QCoreApplication::translate("IsoburnDevice", "The burner %1 cannot be opened: %2").arg(m_address, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
}

void IsoburnDevice::dropDrive()
{
    m_pollTimer.stop();
    auto self = shared_from_this();
    ++m_releasesPending;
    IsoburnWorker::post([self] {
        self->workerRelease(false);
        IsoburnWorker::toMain(self.get(), [self] {
            --self->m_releasesPending;
        });
    });
    // Tasks run in order: any later grab of this image in this program
    // comes after the release above, so the lock may go now.
    m_lock.reset();
}

bool IsoburnDevice::accessGranted()
{
    if (m_noAccess && ::access(QFile::encodeName(m_address).constData(), R_OK | W_OK) == 0)
        m_noAccess = false;
    return !m_noAccess;
}

CFDictionaryRef IsoburnDevice::Status()
{
    if (!accessGranted()) {
        MediaSnapshot s;
        s.noAccess = true;
        return s.toStatusDictionary();
    }
    if (m_grants > 0 || m_jobRunning)
        return (m_lastPublished ? *m_lastPublished : MediaSnapshot()).toStatusDictionary();
    if (!m_isImage && isMounted()) {
        // Never grabbed while mounted.
        MediaSnapshot s;
        s.mediaPresent = true;
        s.problem = kKestrowMediaProblemMounted;
        return s.toStatusDictionary();
    }
    // Not held: look once, without keeping the drive. This waits for the
    // worker; the window never asks (it holds the burner it shows and
    // listens to its notifications).
    QString why;
    if (!lockImage(&why))
        return (m_lastPublished ? *m_lastPublished : MediaSnapshot()).toStatusDictionary();
    MediaSnapshot s;
    auto self = shared_from_this();
    IsoburnWorker::post([self, &s] {
        QString why;
        if (self->workerGrab(&why))
            s = self->workerReadSnapshot();
        self->workerRelease(false);
    });
    IsoburnWorker::waitForIdle();
    m_lock.reset();
    return s.toStatusDictionary();
}

int IsoburnDevice::AcquireExclusiveAccess()
{
    if (m_grants == 0 && !m_jobRunning) {
        QString why;
        if (!accessGranted()) {
            // Held all the same: the poll notices when access is granted
            // (a device ACL given by the login manager, for one).
            MediaSnapshot s;
            s.noAccess = true;
            publish(s, true);
        } else if (m_isImage && !lockImage(&why)) {
            // Refused, with the reason in the burner's info and the state in
            // its status; held all the same, so that the poll takes the image
            // up by itself once the cause has gone (the other program quit,
            // the folder was moved away).
            qCInfo(lcBurner).noquote() << why;
            publishImageProblem();
            m_pollTimer.start();
            ++m_grants;
            return static_cast<int>(DRError::DeviceAccess);
        } else if (!m_isImage && m_releasesPending == 0 && !probeNode(&why)) {
            // Refused at once, with the reason in the burner's info.
            qCInfo(lcBurner).noquote() << why;
            m_accessProblem = why;
            return static_cast<int>(DRError::DeviceAccess);
        } else if (!m_isImage) {
            m_accessProblem.clear();
            // Read on the worker and published when it comes; the drive is
            // let go of right after, so that its tray stays free.
            m_lastPublished.reset();
            m_readNow = true;
            pollOptical(true);
        } else {
            readStatusWhileHeld();
        }
        m_pollTimer.start();
    } else if (m_isImage && !m_lock && !m_jobRunning) {
        // Held, waiting for the image: asked again, try again now.
        QString why;
        if (!lockImage(&why)) {
            publishImageProblem();
            ++m_grants;
            return static_cast<int>(DRError::DeviceAccess);
        }
        readStatusWhileHeld();
    }
    ++m_grants;
    return 0;
}

void IsoburnDevice::readStatusWhileHeld()
{
    // The status is read on the worker and published when it comes. An
    // optical drive without a disc cannot be grabbed: it is held all the
    // same, and the poll keeps trying, so that a disc put in is noticed.
    m_lastPublished.reset();
    m_pollInFlight = true;
    const bool mounted = !m_isImage && isMounted();
    auto self = shared_from_this();
    IsoburnWorker::post([self, mounted] {
        QString why;
        MediaSnapshot s;
        if (!mounted && self->workerGrab(&why))
            s = self->workerReassess();
        else if (!why.isEmpty())
            qCInfo(lcBurner).noquote() << why;
        IsoburnWorker::toMain(self.get(), [self, s] {
            self->m_pollInFlight = false;
            if (self->m_grants > 0 && !self->m_jobRunning)
                self->publish(s, true);
        });
    });
}

void IsoburnDevice::publishImageProblem()
{
    MediaSnapshot s;
    s.problem = m_imageProblem;
    publish(s, false);
}

void IsoburnDevice::ReleaseExclusiveAccess()
{
    if (m_grants == 0)
        return;
    if (--m_grants == 0 && !m_jobRunning)
        dropDrive();
}

int IsoburnDevice::EjectMedia()
{
    // The disc image stays where it is.
    if (m_isImage)
        return 0;
    if (m_jobRunning)
        return static_cast<int>(DRError::DeviceAccess);
    // A mounted disc is never grabbed: udisks2 unmounts it first, and the
    // eject follows once it has (the reason is in the info if it refuses).
    if (isMounted()) {
        m_ejectWhenUnmounted = true;
        requestUnmount();
        return 0;
    }
    m_ejectWhenUnmounted = false;
    auto self = shared_from_this();
    IsoburnWorker::post([self] {
        QString why;
        if (!self->workerGrab(&why)) {
            qCInfo(lcBurner).noquote() << "eject:" << why;
            return;
        }
        self->workerRelease(true);
        IsoburnWorker::toMain(self.get(), [self] {
            if (self->m_grants > 0 && !self->m_jobRunning)
                self->publish(MediaSnapshot(), false);
        });
    });
    return 0;
}

DRBurnRef IsoburnDevice::Burn()
{
    return IsoburnWorker::makeShared<IsoburnBurn>(shared_from_this());
}

DREraseRef IsoburnDevice::Erase()
{
    return IsoburnWorker::makeShared<IsoburnErase>(shared_from_this());
}

bool IsoburnDevice::isMounted() const
{
    const QString me = QFileInfo(m_address).canonicalFilePath();
    if (me.isEmpty())
        return false;
    if (m_isImage) {
        // A loop device backed by the image means it is mounted (or about
        // to be); writing under a mounted file system corrupts both.
        QDirIterator it(QStringLiteral("/sys/block"), {QStringLiteral("loop*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QFile backing(it.next() + QStringLiteral("/loop/backing_file"));
            if (backing.open(QIODevice::ReadOnly) && QFileInfo(QString::fromLocal8Bit(backing.readAll().trimmed())).canonicalFilePath() == me)
                return true;
        }
        return false;
    }
    return seam().isMounted(m_address);
}

DriveSeam& IsoburnDevice::seam() const
{
    return m_isImage ? DriveSeam::real() : DriveSeam::current();
}

UDisksUnmounter& IsoburnDevice::unmounter()
{
    // The system bus is opened only once a disc was found mounted.
    if (!m_unmounter) {
        m_unmounter = std::make_unique<UDisksUnmounter>(seam().udisksBus());
        connect(m_unmounter.get(), &UDisksUnmounter::finished, this, [this](bool unmounted, const QString& reason) {
            if (!unmounted) {
                m_ejectWhenUnmounted = false;
                m_accessProblem =
                    QCoreApplication::translate("IsoburnDevice", "The disc in %1 is mounted and the system refused to unmount it: %2").arg(m_address, reason);
                return;
            }
            if (std::exchange(m_ejectWhenUnmounted, false) && !m_jobRunning) {
                (void)EjectMedia();
                return;
            }
            // Read the disc now that libburn may open the drive.
            m_readNow = true;
            if (m_grants > 0 && !m_jobRunning)
                poll();
        });
    }
    return *m_unmounter;
}

void IsoburnDevice::requestUnmount()
{
    QString why;
    // A refusal not yet reported is reported by the first check; choosing
    // the burner again asks udisks2 again.
    if (unmounter().check(m_address, true, &why) == DRError::MountedDisc)
        (void)unmounter().check(m_address, true, &why);
}

void IsoburnDevice::requestMount()
{
    unmounter().mount(m_address);
}

quint32 IsoburnDevice::beginJob(QString* why)
{
    if (m_jobRunning) {
        *why = QCoreApplication::translate("IsoburnDevice", "The burner is busy.");
        return DRError::DeviceAccess;
    }
    if (!accessGranted()) {
        // Not the busy code: waiting does not help, the user must act.
        *why = QCoreApplication::translate("IsoburnDevice", "You may not use the burner %1. ").arg(m_address) + noAccessAdvice(m_address, m_facts.group);
        return DRError::DeviceNotReady;
    }
    if (!m_library) {
        *why = QCoreApplication::translate("IsoburnDevice", "The disc recording libraries could not be started.");
        return DRError::DeviceAccess;
    }
    if (m_isImage) {
        if (isMounted()) {
            *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" is mounted.").arg(m_address);
            return DRError::DeviceAccess;
        }
        // A burn writes to the file at the path: it must be the one whose
        // sessions it imports.
        if (imageReplaced())
            takeUpReplacedImage();
        if (!lockImage(why))
            return DRError::DeviceAccess;
        if (m_lock->readOnly) {
            *why = m_accessProblem;
            return DRError::MediaNotWritable;
        }
    } else {
        // Desktops mount a disc as soon as it is in, and libburn refuses a
        // drive whose disc is mounted: ask udisks2 to unmount it, and wait
        // (the busy code is retried) until it has or has refused.
        // The system bus is opened only once a disc was found mounted.
        const bool mounted = isMounted();
        if (mounted || m_unmounter) {
            if (const quint32 code = unmounter().check(m_address, mounted, why))
                return code;
        }
    }
    m_pollTimer.stop();
    m_jobRunning = true;
    return 0;
}

void IsoburnDevice::endJob(bool eject, const std::optional<MediaSnapshot>& finalStatus, bool mountAfter)
{
    m_jobRunning = false;
    if (finalStatus)
        publish(*finalStatus, false);
    const bool held = m_grants > 0;
    if (!m_isImage) {
        // The job's grab goes: the tray unlocks, and the desktop may mount
        // the new session (it is asked to when the job wrote one).
        auto self = shared_from_this();
        ++m_releasesPending;
        IsoburnWorker::post([self, eject, held, mountAfter] {
            self->workerRelease(eject);
            IsoburnWorker::toMain(self.get(), [self, eject, held, mountAfter] {
                --self->m_releasesPending;
                if (eject && held)
                    self->publish(MediaSnapshot(), false);
                if (mountAfter && !eject)
                    self->requestMount();
            });
        });
        if (held)
            m_pollTimer.start();
        return;
    }
    if (!held)
        dropDrive();
    else
        m_pollTimer.start();
}

void IsoburnDevice::poll()
{
    if (m_jobRunning || m_pollInFlight)
        return;
    if (m_noAccess) {
        if (!accessGranted())
            return;
        // No longer "no access", whether or not a disc can be read yet.
        publish(MediaSnapshot(), false);
    }
    if (!m_isImage)
        return pollOptical();
    if (m_lock && imageReplaced())
        takeUpReplacedImage();
    if (m_isImage && imageBecameWritable()) {
        // Held for reading only until now: hold it for writing.
        auto self = shared_from_this();
        IsoburnWorker::post([self] {
            self->workerRelease(false);
        });
        m_lock.reset();
    }
    if (m_isImage && !m_lock) {
        QString why;
        if (!lockImage(&why)) {
            publishImageProblem();
            return;
        }
        qCInfo(lcBurner).noquote() << "the disc image can be used again:" << m_address;
    }
    m_pollInFlight = true;
    auto self = shared_from_this();
    IsoburnWorker::post([self] {
        // Publish only changes.
        QString why;
        std::optional<MediaSnapshot> s;
        if (self->workerGrab(&why)) {
            if (self->workerMediumMayHaveChanged())
                s = self->workerReassess();
        } else {
            s = MediaSnapshot();
        }
        IsoburnWorker::toMain(self.get(), [self, s] {
            self->m_pollInFlight = false;
            if (s && self->m_grants > 0 && !self->m_jobRunning)
                self->publish(*s, false);
        });
    });
}

void IsoburnDevice::pollOptical(bool chosen)
{
    if (m_jobRunning || m_pollInFlight || (m_grants == 0 && !chosen))
        return;
    if (isMounted()) {
        // Never a libburn call on a drive whose disc is mounted: it would
        // wait for seconds and fail. The disc is shown as in use, and
        // udisks2 is asked to unmount it when the burner is chosen (not
        // each time the desktop mounts it, after a burn for one).
        MediaSnapshot s;
        s.mediaPresent = true;
        s.problem = kKestrowMediaProblemMounted;
        if (std::exchange(m_readNow, false))
            requestUnmount();
        if (!m_unmounter || m_unmounter->state() != UDisksUnmounter::State::Refused)
            m_accessProblem =
                QCoreApplication::translate("IsoburnDevice",
                                            "The disc in %1 is mounted. Kestrow asks the system to unmount it when you choose the burner or press Burn.")
                    .arg(m_address);
        publish(s, false);
        return;
    }
    // Unmounted meanwhile: the disc is read at once.
    const bool wasMounted = m_lastPublished && m_lastPublished->problem == kKestrowMediaProblemMounted;
    const bool readNow = std::exchange(m_readNow, false) || wasMounted;
    m_pollInFlight = true;
    auto self = shared_from_this();
    IsoburnWorker::post([self, readNow] {
        std::optional<MediaSnapshot> s;
        if (readNow || self->workerMediumMayHaveChanged())
            s = self->workerLook();
        IsoburnWorker::toMain(self.get(), [self, s] {
            self->m_pollInFlight = false;
            if (!s || self->m_grants == 0 || self->m_jobRunning)
                return;
            // Mounted again while the disc was read: the next look says so.
            if (self->isMounted())
                return;
            if (s->problem == kKestrowMediaProblemInUse)
                self->m_accessProblem = QCoreApplication::translate("IsoburnDevice", "The burner %1 is in use by another program.").arg(self->m_address);
            else if (s->mediaPresent || !self->m_lastPublished || self->m_lastPublished->problem != kKestrowMediaProblemInUse)
                self->m_accessProblem.clear();
            self->publish(*s, false);
        });
    });
}

void IsoburnDevice::publish(const MediaSnapshot& read, bool always)
{
    MediaSnapshot snapshot = read;
    if (m_isImage && m_lock && m_lock->readOnly && !snapshot.noAccess) {
        // Its sessions are shown, but nothing can be added or erased.
        snapshot.problem = kKestrowMediaProblemNotWritable;
        snapshot.appendable = false;
        snapshot.erasable = false;
    }
    if (!always && m_lastPublished && *m_lastPublished == snapshot)
        return;
    m_lastPublished = snapshot;
    m_mediaProblem = snapshot.problem == kKestrowMediaProblemDamaged && !m_isImage
        ? QCoreApplication::translate("IsoburnDevice",
                                      "A burn to the disc in %1 did not finish and left its last track damaged: the disc cannot take another session.")
              .arg(m_address)
        : snapshot.problem == kKestrowMediaProblemDamaged
        ? QCoreApplication::translate("IsoburnDevice",
                                      "The last session of the disc image \"%1\" cannot be read: the file is cut short or damaged. "
                                      "Nothing can be added to it; erase it to use it again.")
              .arg(m_address)
        : QString();
    DRNotificationCenter::Post(kDRDeviceStatusChangedNotification, *this, snapshot.toStatusDictionary());
}

// ---- worker thread ----

bool IsoburnDevice::workerGrab(QString* why)
{
    if (w->grab)
        return true;
    if (!m_library) {
        *why = QCoreApplication::translate("IsoburnDevice", "The disc recording libraries could not be started.");
        return false;
    }
    const QString address = m_isImage ? QStringLiteral("stdio:") + m_address : m_address;
    bool heldElsewhere = false;
    w->grab = seam().grab(address, kAcquireFlags, why, &heldElsewhere);
    if (!w->grab && heldElsewhere)
        w->snapshot.problem = kKestrowMediaProblemInUse;
    return w->grab != nullptr;
}

void IsoburnDevice::workerRelease(bool eject)
{
    if (m_isImage || eject)
        w->snapshotRead = false;
    if (!w->grab)
        return;
    seam().release(w->grab, eject);
}

burn::burn_drive* IsoburnDevice::workerDrive() const
{
    return w->grab ? w->grab->drive() : nullptr;
}

bool IsoburnDevice::workerMediumMayHaveChanged()
{
    if (m_isImage || !w->snapshotRead)
        return true;
    // The kernel's answer to TEST UNIT READY, beside any other user of the
    // drive: cheap, and no lock on the tray.
    const TrayState now = seam().trayState(m_address);
    if (now != w->trayState)
        return true;
    // A drive another program holds, or whose state the kernel cannot tell,
    // is tried again now and then.
    if (now == TrayState::Unknown || w->snapshot.problem == kKestrowMediaProblemInUse)
        return --w->looksToRetry <= 0;
    return false;
}

MediaSnapshot IsoburnDevice::workerLook()
{
    w->trayState = seam().trayState(m_address);
    w->looksToRetry = kRetryLooks;
    w->snapshotRead = true;
    if (w->trayState == TrayState::NoDisc || w->trayState == TrayState::TrayOpen) {
        // Nothing to read, and no grab: the tray stays free.
        w->snapshot = MediaSnapshot();
        w->policy = MediaPolicy();
        return w->snapshot;
    }
    QString why;
    w->snapshot.problem.clear();
    if (!workerGrab(&why)) {
        MediaSnapshot s;
        s.problem = w->snapshot.problem;
        if (!why.isEmpty())
            qCInfo(lcBurner).noquote() << why;
        w->snapshot = s;
        return s;
    }
    const MediaSnapshot s = workerReassess();
    workerRelease(false);
    return s;
}

MediaPolicy IsoburnDevice::workerPolicy() const
{
    return w->policy;
}

MediaSnapshot IsoburnDevice::workerReassess()
{
    if (const int delay = IsoburnWorker::statusReadDelayMs())
        QThread::msleep(static_cast<unsigned long>(delay));
    if (w->grab)
        seam().reassess(*w->grab);
    drainMessages();
    w->snapshot = workerReadSnapshot();
    w->snapshotRead = true;
    if (!m_isImage)
        w->trayState = seam().trayState(m_address);
    return w->snapshot;
}

bool IsoburnDevice::workerLastSessionReadable(burn_drive* d, int msc1)
{
    struct stat info {
    };
    WorkerSide::TreeCheck now;
    if (::stat(QFile::encodeName(m_address).constData(), &info) == 0) {
        now.size = info.st_size;
        now.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    now.msc1 = msc1;
    if (w->treeCheck) {
        WorkerSide::TreeCheck last = *w->treeCheck;
        last.readable = true;
        if (last == now)
            return w->treeCheck->readable;
    }
    // The session's header gives its size: a file that ends before the
    // session does was cut short. (Reading the tree itself here would be a
    // second image read within one grab, which isoburn does not free.)
    QByteArray head(65536, '\0');
    int blocks = 0;
    const qint64 fileBlocks = (now.size + 2047) / 2048;
    now.readable = msc1 >= 0 && isoburn_read_iso_head(d, msc1, &blocks, head.data(), 0) > 0 && blocks > 0 && msc1 + qint64{blocks} <= fileBlocks;
    drainMessages();
    w->treeCheck = now;
    return now.readable;
}

int IsoburnDevice::imageLockFd() const
{
    return m_lock ? m_lock->fd : -1;
}

bool IsoburnDevice::workerTruncateImage(int fd, QString* why)
{
    if (!m_isImage || fd < 0) {
        *why = QCoreApplication::translate("IsoburnDevice", "Only the disc image can be emptied.");
        return false;
    }
    workerRelease(false);
    const bool done = ::ftruncate(fd, 0) == 0;
    if (!done)
        *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" cannot be emptied: %2")
                   .arg(m_address, QString::fromLocal8Bit(std::strerror(errno)));
    QString grabWhy;
    if (!workerGrab(&grabWhy) && done) {
        *why = grabWhy;
        return false;
    }
    return done;
}

MediaSnapshot IsoburnDevice::workerReadSnapshot()
{
    MediaSnapshot s;
    burn_drive* d = workerDrive();
    if (!d)
        return s;
    if (!m_isImage) {
        const DiscRead read = seam().readDisc(d, nullptr);
        w->policy = MediaPolicy::decide(read.facts);
        if (read.facts.status == DiscFacts::Status::Empty)
            return s;
        s.mediaPresent = true;
        s.blank = read.facts.status == DiscFacts::Status::Blank;
        s.mediaType = w->policy.mediaType;
        s.erasable = w->policy.erasable;
        s.appendable = w->policy.writable;
        s.oneSession = w->policy.oneSessionReason;
        if (w->policy.damaged)
            s.problem = kKestrowMediaProblemDamaged;
        s.sessionCount = read.sessions;
        s.trackCount = read.tracks;
        s.blocksUsed = read.blocksUsed;
        // A CD session ends with 300 KiB of padding: what the fit check may
        // count on is the rest.
        const qint64 padding = w->policy.cdPadding ? MediaPolicy::kCdPaddingBlocks : 0;
        s.blocksFree = s.appendable ? std::max<qint64>(0, read.blocksFree - padding) : 0;
        s.speeds = read.speeds;
        return s;
    }
    const burn_disc_status status = isoburn_disc_get_status(d);
    drainMessages();
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNGRABBED || status == BURN_DISC_UNREADY)
        return s;
    s.mediaPresent = true;
    s.blank = status == BURN_DISC_BLANK;

    if (TocPtr toc{isoburn_toc_drive_get_disc(d)}) {
        int sessions = 0;
        isoburn_toc_session** list = isoburn_toc_disc_get_sessions(toc.get(), &sessions);
        s.sessionCount = sessions;
        for (int i = 0; i < sessions; ++i) {
            int tracks = 0;
            isoburn_toc_session_get_tracks(list[i], &tracks);
            s.trackCount += tracks;
        }
    }
    int lba = 0;
    int nwa = 0;
    // trackno 0: the start of the next session; nwa is its first block.
    const bool nwaValid = isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa) == 1;

    if (m_isImage) {
        s.mediaType = kDRDeviceMediaTypeCDRW;
        s.erasable = true;
        // libburn does not cap a plain file: the image's capacity is ours.
        s.blocksUsed = s.blank ? 0 : (nwaValid ? nwa : 0);
        s.blocksFree = std::max<qint64>(0, kImageCapacityBlocks - s.blocksUsed);
        bool closed = false;
        int msc1 = -1;
        if (!s.blank && isoburn_disc_get_msc1(d, &msc1) > 0) {
            // Mode 2 copies the first 64 KiB of the session: the primary
            // volume descriptor sits at block 16, its application-use field
            // at byte 883.
            QByteArray head(65536, '\0');
            int blocks = 0;
            if (isoburn_read_iso_head(d, msc1, &blocks, head.data(), 2) > 0)
                closed = head.mid(16 * 2048 + 883, closedMarker().size()) == closedMarker();
        }
        s.appendable = !closed && s.blocksFree > 0 && (s.blank || status == BURN_DISC_APPENDABLE);
        if (!s.blank && !workerLastSessionReadable(d, msc1)) {
            // Cut short or damaged: no session can be added to it (libisofs
            // would fail to import it), but it can be erased.
            s.problem = kKestrowMediaProblemDamaged;
            s.appendable = false;
        }
    }
    drainMessages();
    return s;
}
