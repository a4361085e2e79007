// IsoburnDevice's status reads: Status() for a burner not held, the first
// read after an acquire, the poll of a held burner, publishing what changed,
// and the worker's read of drive and disc into a MediaSnapshot.

#include "isoburn/isoburndevice_p.h"

#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"
#include "recording/drnotificationcenter.h"

#include <QCoreApplication>
#include <QThread>

using namespace IsoburnC;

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
    if (!m_isImage && seam().heldElsewhere(m_address)) {
        // Nor while another program holds it: libburn would only wait.
        MediaSnapshot s;
        s.problem = kKestrowMediaProblemInUse;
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
