// IsoburnDevice's optical drive between jobs: whether a disc is mounted,
// asking udisks2 to unmount and mount it, and the cheap look each second
// (the kernel's tray state, no grab) that says when the disc must be read.

#include "isoburn/isoburndevice_p.h"

#include "desktop/udisksunmounter.h"
#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace IsoburnC;

namespace
{
// Looks between two attempts to grab a drive that another program holds, or
// whose state the kernel cannot tell.
constexpr int kRetryLooks = 5;
} // namespace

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
                self->m_accessProblem = self->inUseText();
            else if (s->mediaPresent || !self->m_lastPublished || self->m_lastPublished->problem != kKestrowMediaProblemInUse)
                self->m_accessProblem.clear();
            self->publish(*s, false);
        });
    });
}

QString IsoburnDevice::inUseText() const
{
    return QCoreApplication::translate("IsoburnDevice", "The burner %1 is in use by another program.").arg(m_address);
}

// ---- worker thread ----

bool IsoburnDevice::workerMediumMayHaveChanged()
{
    if (m_isImage || !w->snapshotRead)
        return true;
    // The kernel's answer to TEST UNIT READY, beside any other user of the
    // drive: cheap, and no lock on the tray.
    const TrayState now = seam().trayState(m_address);
    if (now != w->trayState)
        return true;
    // A drive another program holds is read as soon as it is let go of:
    // the exclusive open that says so costs nothing, where libburn's grab
    // would retry for seconds on each look.
    if (w->snapshot.problem == kKestrowMediaProblemInUse)
        return !seam().heldElsewhere(m_address);
    // One whose state the kernel cannot tell is tried again now and then.
    if (now == TrayState::Unknown)
        return --w->looksToRetry <= 0;
    return false;
}

MediaSnapshot IsoburnDevice::workerLook()
{
    w->trayState = seam().trayState(m_address);
    w->looksToRetry = kRetryLooks;
    w->snapshotRead = true;
    if (seam().heldElsewhere(m_address)) {
        // Another program has the drive: no grab, which would only wait.
        w->snapshot = MediaSnapshot();
        w->snapshot.problem = kKestrowMediaProblemInUse;
        w->policy = MediaPolicy();
        return w->snapshot;
    }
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
