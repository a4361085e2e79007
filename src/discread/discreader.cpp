/*
 * Runs the reader's jobs (reading the contents, restoring entries, checking the disc and
 * estimating an update) on the isoburn worker and brings each result back to the main thread as a
 * signal. Each job method refuses while busy, claims the device with begin, and hands runJob a
 * worker lambda and a delivery lambda. runJob grabs the drive, runs the work, lets go of the drive
 * and queues the delivery, which ends the device job and calls jobEnded before emitting. Progress
 * reports are throttled by progressTo. A DiscReaderJob shared by the reader and the worker carries
 * the abort flag that stop raises.
 */
#include "discread/discreader.h"

#include "discread/discreader_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnworker.h"
#include "isoburn/isotreebuilder_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

using namespace IsoburnC;

namespace
{
// The shortest time between two progress reports to the main thread.
constexpr qint64 kProgressMilliseconds = 100;

// A progress function for the worker that hands at most one report per
// kProgressMilliseconds (and the last one) to the reader on the main thread.
DiscReaderWork::Progress progressTo(const QPointer<DiscReader>& reader, const std::shared_ptr<IsoburnDevice>& device)
{
    // All copies of the lambda share one clock, so the throttle holds across calls. The clock
    // starts invalid, so the first report always goes through.
    auto clock = std::make_shared<QElapsedTimer>();
    return [reader, device, clock](qint64 done, qint64 total) {
        // A report with done >= total always passes, so the final one is never dropped. For
        // example, reports 30 ms and 60 ms after the last one sent are skipped, and one at 120 ms
        // is sent and restarts the clock.
        if (clock->isValid() && clock->elapsed() < kProgressMilliseconds && done < total)
            return;
        clock->start();
        IsoburnWorker::toMain(device.get(), [reader, done, total] {
            // This is checked on the main thread when the report arrives. Nothing is emitted if
            // the reader was destroyed in the meantime, or if it is no longer busy because a late
            // report arrived after the result.
            if (reader && reader->isBusy())
                Q_EMIT reader->progress(done, total);
        });
    };
}

// Runs work on the worker with the drive grabbed, then lets go of the device
// and hands the result to deliver on the main thread (unless the reader is
// gone by then).
template<class Result, class Work, class Deliver>
void runJob(const QPointer<DiscReader>& reader,
            const std::shared_ptr<IsoburnDevice>& device,
            const std::shared_ptr<DiscReaderJob>& job,
            Work work,
            Deliver deliver)
{
    // The progress function is made once per job on the calling thread, so each job's throttle
    // starts fresh.
    const DiscReaderWork::Progress progress = progressTo(reader, device);
    IsoburnWorker::post([reader, device, job, work, deliver, progress] {
        Result result;
        QString why;
        // A failed grab skips the work, and the result carries only the reason. The release and
        // the delivery below still run.
        if (!device->workerGrab(&why))
            result.error = why;
        else
            work(*device, *job, progress, result);
        // Let go of the drive: isoburn frees the tree it read for the drive
        // only then (a second read within one grab would lose the first).
        // The next status read or job grabs it again.
        device->workerRelease(false);
        drainMessages();
        // device is captured again so that it stays alive until the main thread has ended its job.
        IsoburnWorker::toMain(device.get(), [reader, device, deliver, result] {
            // The device job ends even when the reader is gone, so the device is not left claimed.
            device->endJob(false);
            if (reader) {
                reader->jobEnded();
                deliver(reader.data(), result);
            }
        });
    });
}
} // namespace

QString DiscEntry::path() const
{
    return DiscReaderWork::displayPath(components);
}

QString DiscEntry::name() const
{
    // Returns the last path component, decoded as UTF-8; it is empty when there are no components.
    return components.isEmpty() ? QString() : QString::fromUtf8(components.last());
}

QString CheckResult::summary() const
{
    // The cases are tested in order: an error, then a stop, then damage. Only a check that ran to
    // the end without damage reaches the checksum counts. For example, 3 sessions with 2 tagged
    // and no damage give "2 of 3 sessions read back correctly; the others carry no checksums."
    if (!error.isEmpty())
        return error;
    if (cancelled)
        return QCoreApplication::translate("DiscReader", "The check was stopped.");
    if (!damaged.isEmpty())
        return damaged.size() == 1 ? QCoreApplication::translate("DiscReader", "1 damaged item was found.")
                                   : QCoreApplication::translate("DiscReader", "%1 damaged items were found.").arg(damaged.size());
    // Both counts at zero means nothing could be compared, even though every read succeeded.
    if (sessionsWithChecksum == 0 && filesChecked == 0)
        return QCoreApplication::translate("DiscReader",
                                           "There are no checksums on this disc: it was read to the end without errors, but its contents cannot be checked.");
    if (sessionsWithChecksum < sessions)
        return QCoreApplication::translate("DiscReader", "%1 of %2 sessions read back correctly; the others carry no checksums.")
            .arg(sessionsWithChecksum)
            .arg(sessions);
    return QCoreApplication::translate("DiscReader", "All %1 sessions read back correctly").arg(sessions);
}

QString DiscReader::upToDateText()
{
    return IsoTreeBuilder::upToDateText();
}

std::unique_ptr<DiscReader> DiscReader::create(const DRDeviceRef& device)
{
    // Only isoburn devices can be read. Any other kind of device gives null, which the caller must
    // check for.
    auto isoburn = std::dynamic_pointer_cast<IsoburnDevice>(device);
    if (!isoburn)
        return nullptr;
    return std::make_unique<DiscReader>(std::move(isoburn));
}

DiscReader::DiscReader(std::shared_ptr<IsoburnDevice> device)
    : m_device(std::move(device))
{
}

DiscReader::~DiscReader()
{
    // A job still running ends soon and lets go of the device by itself.
    stop();
}

bool DiscReader::begin(QString* why)
{
    // A new job is made for every attempt, so an abort raised for the previous job cannot stop
    // this one.
    m_job = std::make_shared<DiscReaderJob>();
    // beginJob returns 0 on success. Any other value leaves m_busy false, and why holds the
    // reason.
    if (m_device->beginJob(why) != 0)
        return false;
    m_busy = true;
    return true;
}

void DiscReader::stop()
{
    if (m_job)
        m_job->abort = true;
}

bool DiscReader::readContents()
{
    // A request made while busy is refused with false and emits nothing. A true return is followed
    // by one contentsRead, either failed or real, as long as the reader lives.
    if (m_busy)
        return false;
    QString why;
    if (!begin(&why)) {
        // The failure is emitted from the event loop rather than inside this call, so callers get
        // it in the same asynchronous way as a real result. The timer is bound to this, so it does
        // not fire after the reader is destroyed.
        QTimer::singleShot(0, this, [this, why] {
            DiscContents failed;
            failed.error = why;
            Q_EMIT contentsRead(failed);
        });
        return true;
    }
    runJob<DiscContents>(
        this,
        m_device,
        m_job,
        [](IsoburnDevice& device, DiscReaderJob&, const DiscReaderWork::Progress&, DiscContents& result) {
            burn_drive* drive = device.workerDrive();
            // The sessions are read before the image, so they are returned even when the tree
            // cannot be read.
            result.sessions = DiscReaderWork::readSessions(drive);
            QString why;
            const ImagePtr image = DiscReaderWork::readImage(drive, &why);
            if (!image) {
                result.error = why;
                return;
            }
            result.entries = DiscReaderWork::readTree(image.get(), result.sessions);
        },
        [](DiscReader* reader, const DiscContents& result) {
            Q_EMIT reader->contentsRead(result);
        });
    return true;
}

bool DiscReader::restore(const QList<QList<QByteArray>>& entries, const QString& folder)
{
    if (m_busy)
        return false;
    QString why;
    if (!begin(&why)) {
        QTimer::singleShot(0, this, [this, why] {
            RestoreResult failed;
            failed.error = why;
            Q_EMIT restored(failed);
        });
        return true;
    }
    runJob<RestoreResult>(
        this,
        m_device,
        m_job,
        [entries, folder](IsoburnDevice& device, DiscReaderJob& job, const DiscReaderWork::Progress& progress, RestoreResult& result) {
            QString why;
            const ImagePtr image = DiscReaderWork::readImage(device.workerDrive(), &why);
            if (!image) {
                result.error = why;
                return;
            }
            DiscReaderWork::restore(image.get(), entries, folder, job.abort, progress, &result);
        },
        [](DiscReader* reader, const RestoreResult& result) {
            Q_EMIT reader->restored(result);
        });
    return true;
}

bool DiscReader::check()
{
    if (m_busy)
        return false;
    QString why;
    if (!begin(&why)) {
        QTimer::singleShot(0, this, [this, why] {
            CheckResult failed;
            failed.error = why;
            Q_EMIT checked(failed);
        });
        return true;
    }
    runJob<CheckResult>(
        this,
        m_device,
        m_job,
        [](IsoburnDevice& device, DiscReaderJob& job, const DiscReaderWork::Progress& progress, CheckResult& result) {
            burn_drive* drive = device.workerDrive();
            // The session list is read again on the worker, so the check reflects the disc as it
            // is now, not the last contents read.
            DiscReaderWork::check(drive, DiscReaderWork::readSessions(drive), job.abort, progress, &result);
        },
        [](DiscReader* reader, const CheckResult& result) {
            Q_EMIT reader->checked(result);
        });
    return true;
}

bool DiscReader::estimateUpdate(const QVector<DRFSObjectRef>& items)
{
    if (m_busy)
        return false;
    QString why;
    if (!begin(&why)) {
        QTimer::singleShot(0, this, [this, why] {
            UpdateEstimate failed;
            failed.error = why;
            Q_EMIT updateEstimated(failed);
        });
        return true;
    }
    runJob<UpdateEstimate>(
        this,
        m_device,
        m_job,
        [items](IsoburnDevice& device, DiscReaderJob& job, const DiscReaderWork::Progress&, UpdateEstimate& result) {
            QString why;
            const ImagePtr image = DiscReaderWork::readImage(device.workerDrive(), &why);
            if (!image) {
                result.error = why;
                return;
            }
            IsoTreeBuilder::UpdateTally tally;
            // When the call fails with an empty why, the failure is reported as a stop. The tally
            // is copied into the result even after a failure, so the result then holds whatever
            // the tally had reached.
            if (!IsoTreeBuilder::updateItems(image.get(), iso_image_get_root(image.get()), items, false, &tally, &why, &job.abort))
                result.error = why.isEmpty() ? QCoreApplication::translate("DiscReader", "The comparison was stopped.") : why;
            result.changedEntries = tally.changedEntries;
            result.changedBytes = tally.changedBytes;
            result.totalBytes = tally.totalBytes;
        },
        [](DiscReader* reader, const UpdateEstimate& result) {
            Q_EMIT reader->updateEstimated(result);
        });
    return true;
}
