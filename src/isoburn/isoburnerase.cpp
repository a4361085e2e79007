/*
 * Runs one erase of an IsoburnDevice's disc or image, moving between the main thread and the
 * layer's worker thread. Start posts Preparing and queues run. run begins the device job and posts
 * a worker task that checks the media, claims the shared phase, and then either empties the image
 * or starts the drive's blank, reporting the outcome to started. For a drive, a 200 ms timer
 * drives poll, whose worker task reads progress until the drive is idle and then ends in finish or
 * fail. m_ended lets only one of finish and fail run, and m_self keeps the object alive from Start
 * until end.
 */
#include "isoburn/isoburnerase.h"

#include "isoburn/driveseam_p.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"
#include "recording/drnotificationcenter.h"

#include <QCoreApplication>

using namespace IsoburnC;

IsoburnErase::IsoburnErase(std::shared_ptr<IsoburnDevice> device)
    : m_device(std::move(device))
{
    // The timer only runs after started chooses a drive erase, so poll is never reached for an
    // image.
    connect(&m_timer, &QTimer::timeout, this, &IsoburnErase::poll);
}

IsoburnErase::~IsoburnErase() = default;

void IsoburnErase::Start()
{
    if (m_started)
        return;
    m_started = true;
    // This strong reference lets the erase outlive its callers while the work runs; end lets it
    // go.
    m_self = shared_from_this();
    post(kDRStatusStatePreparing, -1);
    // run is queued rather than called, so Start returns before any work is done.
    QTimer::singleShot(0, this, &IsoburnErase::run);
}

void IsoburnErase::Abort()
{
    if (!m_started || m_ended)
        return;
    int waiting = Waiting;
    // The abort only wins while the phase is still Waiting. Once the worker has set Erasing, the
    // disc is being touched and Abort does nothing, so the erase runs to its end.
    if (m_phase->compare_exchange_strong(waiting, Aborted))
        fail(DRError::UserCanceled, QCoreApplication::translate("IsoburnErase", "The erase was cancelled; the disc was not touched."));
}

void IsoburnErase::post(const QString& state, double percent, const CFDictionaryRef& error)
{
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRStatusStateKey, state);
    status->setReal(kDRStatusPercentCompleteKey, percent);
    if (error)
        status->setValue(kDRErrorStatusKey, error);
    DRNotificationCenter::Post(kDREraseStatusChangedNotification, *this, status);
}

void IsoburnErase::run()
{
    if (m_ended)
        return;
    QString why;
    // A nonzero code ends the erase before m_jobStarted is set, so fail does not call endJob for a
    // job that never began.
    if (const quint32 code = m_device->beginJob(&why))
        return fail(code, why);
    m_jobStarted = true;
    auto self = shared_from_this();
    // The job keeps the image's lock held until it has ended.
    const int lockFd = m_device->imageLockFd();
    IsoburnWorker::post([self, device = m_device, lockFd, phase = m_phase] {
        QString text;
        quint32 code = 0;
        bool done = false;
        MediaSnapshot media;
        if (!device->workerGrab(&text)) {
            code = DRError::DeviceAccess;
        } else {
            media = device->workerReassess();
            if (!media.mediaPresent) {
                code = DRError::MediaNotPresent;
                text = QCoreApplication::translate("IsoburnErase", "There is no disc in the burner.");
            } else if (!media.erasable) {
                code = DRError::MediaNotErasable;
                text = QCoreApplication::translate("IsoburnErase", "The disc cannot be erased.");
            }
        }
        int waiting = Waiting;
        // A failed check skips the exchange and is still reported, though fail ignores it if an
        // abort already ended the erase. A lost exchange means Abort has already posted the
        // cancellation.
        if (!code && !phase->compare_exchange_strong(waiting, Erasing))
            return; // aborted: already reported as cancelled
        if (!code) {
            IsoburnWorker::toMain(self.get(), [self] {
                self->post(kDRStatusStateErasing, 0);
            });
            if (device->isImage()) {
                // libburn's erase of a file only spoils the start of the first
                // session and keeps the length; the image is emptied instead,
                // which makes it blank and short again.
                if (device->workerTruncateImage(lockFd, &text)) {
                    done = true;
                    // Reassessing after the truncation gives finish the emptied image's state for
                    // endJob.
                    media = device->workerReassess();
                } else {
                    code = DRError::EraseFailed;
                }
            } else {
                // As the media policy says: a fast blank of a CD-RW's table
                // of contents, a full blank of a sequential DVD-RW (a fast
                // one leaves it able to take a single closed session), a
                // format of an unformatted BD-RE or DVD+RW.
                device->seam().startErase(device->workerDrive(), device->workerPolicy().erase);
            }
        }
        IsoburnWorker::toMain(self.get(), [self, code, text, done, media] {
            self->started(code, text, done, media);
        });
    });
}

void IsoburnErase::started(quint32 code, const QString& text, bool done, const MediaSnapshot& media)
{
    if (code)
        return fail(code, text);
    if (done)
        return finish(media);
    // Neither a failure nor done means the drive's blank is under way, and progress is sampled
    // every 200 ms.
    m_timer.start(200);
}

void IsoburnErase::poll()
{
    // Only one poll task is queued at a time. A tick that fires while one is pending is skipped.
    if (m_ended || m_pollInFlight)
        return;
    m_pollInFlight = true;
    auto self = shared_from_this();
    IsoburnWorker::post([self, device = m_device] {
        qint64 sector = 0;
        qint64 sectors = 0;
        burn_drive* drive = device->workerDrive();
        if (drive && device->seam().phase(drive, &sector, &sectors) != DrivePhase::Idle) {
            // On blank, sectors is 0x10000 and sector counts up to it.
            const double fraction = sectors > 0 ? std::clamp(static_cast<double>(sector) / static_cast<double>(sectors), 0.0, 1.0) : -1;
            IsoburnWorker::toMain(self.get(), [self, fraction] {
                self->m_pollInFlight = false;
                if (fraction >= 0 && !self->m_ended)
                    self->post(kDRStatusStateErasing, fraction);
            });
            return;
        }
        // An idle drive means the erase has ended. The last failure or SORRY message's text
        // replaces this generic one.
        QString text = QCoreApplication::translate("IsoburnErase", "The disc could not be erased.");
        for (const Message& m : drainMessages())
            if (isFailureSeverity(m.severity) || m.severity == QLatin1String("SORRY"))
                text = m.text;
        const bool wroteWell = drive && device->seam().wroteWell(drive, false);
        MediaSnapshot media;
        if (drive)
            media = device->workerReassess();
        IsoburnWorker::toMain(self.get(), [self, wroteWell, text, media] {
            self->m_pollInFlight = false;
            self->m_timer.stop();
            if (!wroteWell)
                return self->fail(DRError::EraseFailed, text);
            self->finish(media);
        });
    });
}

void IsoburnErase::finish(const MediaSnapshot& media)
{
    if (m_ended)
        return;
    m_ended = true;
    // The disc's new status first, so that whoever sees the erase done also
    // sees the blank disc.
    m_device->endJob(false, media);
    post(kDRStatusStateDone, 1.0);
    end();
}

void IsoburnErase::fail(quint32 code, const QString& text)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer.stop();
    qCWarning(lcBurner).noquote() << "erase failed:" << Qt::hex << code << text;
    CFMutableDictionaryRef error = CFMutableDictionary::create();
    error->setNumber(kDRErrorStatusErrorKey, static_cast<qint32>(code));
    error->setString(kDRErrorStatusErrorStringKey, text);
    post(kDRStatusStateFailed, -1, error);
    // endJob is called only when beginJob succeeded, because run sets m_jobStarted only then.
    if (m_jobStarted)
        m_device->endJob(false);
    end();
}

void IsoburnErase::end()
{
    // The last reference is moved into a queued lambda, so the object is destroyed after the
    // current call returns, not inside its own method.
    QTimer::singleShot(0, [self = std::move(m_self)]() {});
}
