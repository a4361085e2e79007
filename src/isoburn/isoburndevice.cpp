// IsoburnDevice's lifecycle: making a device, its fixed facts, exclusive
// access, eject, the start and end of a job, and the grab on the worker.
// Status reads, an optical drive's looks and the disc image's lock live in
// the files beside this one (see isoburndevice.h).

#include "isoburn/isoburndevice_p.h"

#include "desktop/udisksunmounter.h"
#include "isoburn/isoburnburn.h"
#include "isoburn/isoburnerase.h"
#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace IsoburnC;

namespace
{
// How often a held burner is looked at: media changes are noticed within
// about two seconds. An optical drive is only grabbed when the look says a
// disc may have changed.
constexpr int kPollMilliseconds = 1000;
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
        // No refusal: a mounted disc is unmounted through udisks2 by the
        // burn, and a drive another program holds is shown in use and
        // looked at each second until it is let go of.
        return true;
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
            if (m_releasesPending == 0 && !isMounted() && seam().heldElsewhere(m_address)) {
                // Said at once, whatever else the worker is busy with.
                MediaSnapshot s;
                s.problem = kKestrowMediaProblemInUse;
                m_accessProblem = inUseText();
                publish(s, true);
            }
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

DriveSeam& IsoburnDevice::seam() const
{
    return m_isImage ? DriveSeam::real() : DriveSeam::current();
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
