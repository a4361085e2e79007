#include "isoburn/isoburnburn.h"

#include "isoburn/driveseam_p.h"
#include "isoburn/isoburnburn_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"
#include "recording/drnotificationcenter.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace IsoburnC;
using namespace IsoburnBurnWork;

const char* const IsoburnBurnWork::Cancelled = QT_TRANSLATE_NOOP("IsoburnBurn", "The burn was cancelled.");

namespace
{
// How often the write thread is looked at.
constexpr int kPollMilliseconds = 100;
// How long a failed or cancelled write's worker is given to end.
constexpr int kSettleMilliseconds = 1000;
// How often at least the progress of a write is reported with its numbers,
// and the shortest time a speed is measured over.
constexpr int kDetailMilliseconds = 1000;
constexpr int kMinimumSpeedSampleMilliseconds = 400;

QMutex hookMutex;
std::function<void()> beforeVerifyHook;

bool isFailureMessage(const Message& m)
{
    return (isFailureSeverity(m.severity) || m.severity == QLatin1String("SORRY")) && !isWriteCancelled(m);
}
} // namespace

// What one look at the write thread found (worker thread to main thread).
struct IsoburnBurn::WriteStatus {
    bool idle = false;
    DrivePhase phase = DrivePhase::Idle;
    qint64 sector = 0;
    qint64 sectors = 0;
    QVector<Message> messages;
};

// How the write ended and what the disc holds now.
struct IsoburnBurn::WriteEnd {
    QVector<Message> messages;
    bool wroteWell = false;
    bool activated = false;
    bool imageReplaced = false; // the image path names another file now
    MediaSnapshot media;
    MediaPolicy mediaPolicy;
};

namespace
{
// The most severe of a job's messages with the line that follows it (libburn
// says why in the message after a refusal), and its sense text when it
// carries one; empty when there is none worth reporting.
QString mostSevereText(const QVector<Message>& messages, QString* sense)
{
    qsizetype worst = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (isWriteCancelled(messages[i]))
            continue;
        if (worst < 0 || severityRank(messages[i].severity) > severityRank(messages[worst].severity))
            worst = i;
    }
    if (worst < 0 || severityRank(messages[worst].severity) < severityRank(QStringLiteral("SORRY")))
        return QString();
    QString text = textWithSystemError(messages[worst]);
    if (worst + 1 < messages.size() && !isWriteCancelled(messages[worst + 1]))
        text += QStringLiteral(" ") + textWithSystemError(messages[worst + 1]);
    static const QRegularExpression senseText(QStringLiteral("\\[([0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+)\\]\\s*(.*)"));
    for (qsizetype i = worst; i < std::min(worst + 2, messages.size()); ++i) {
        const QRegularExpressionMatch match = senseText.match(messages[i].text);
        if (match.hasMatch()) {
            *sense = match.captured(2).isEmpty() ? match.captured(1) : match.captured(2);
            break;
        }
    }
    return text;
}
} // namespace

IsoburnBurn::IsoburnBurn(std::shared_ptr<IsoburnDevice> device)
    : m_device(std::move(device))
    , d(std::make_shared<State>())
{
    connect(&m_timer, &QTimer::timeout, this, &IsoburnBurn::poll);
}

IsoburnBurn::~IsoburnBurn() = default;

void IsoburnBurn::setBeforeVerifyHook(std::function<void()> hook)
{
    QMutexLocker lock(&hookMutex);
    beforeVerifyHook = std::move(hook);
}

void IsoburnBurn::WriteLayout(const DRFilesystemTrackRef& track)
{
    // A burn object writes once; a retry uses a new one.
    if (m_step != Step::Idle || !track)
        return;
    m_track = track;
    m_self = shared_from_this();
    const CFDictionaryRef props = Properties();
    const CFBooleanRef appendable = props->booleanValue(kDRBurnAppendableKey);
    m_appendable = !appendable || appendable->value();
    const CFBooleanRef verify = props->booleanValue(kDRBurnVerifyDiscKey);
    m_verify = verify && verify->value();
    const CFBooleanRef testing = props->booleanValue(kDRBurnTestingKey);
    m_testing = testing && testing->value();
    const CFStringRef action = props->stringValue(kDRBurnCompletionActionKey);
    m_eject = action && action->value() == kDRBurnCompletionActionEject;

    m_step = Step::Preparing;
    post(kDRStatusStatePreparing, -1);
    QTimer::singleShot(0, this, &IsoburnBurn::prepare);
}

void IsoburnBurn::Abort()
{
    if (m_step == Step::Idle || m_step == Step::Ended)
        return;
    m_abortRequested = true;
    // Seen by the worker between the steps of preparing and verifying.
    d->abort = true;
    if (m_step == Step::Writing) {
        auto device = m_device;
        IsoburnWorker::post([device] {
            if (burn_drive* drive = device->workerDrive())
                device->seam().cancel(drive);
        });
    }
}

void IsoburnBurn::post(const QString& state, double percent)
{
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRStatusStateKey, state);
    status->setReal(kDRStatusPercentCompleteKey, percent);
    DRNotificationCenter::Post(kDRBurnStatusChangedNotification, *this, status);
}

void IsoburnBurn::postWriting(double fraction, qint64 sector, qint64 sectors)
{
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRStatusStateKey, kDRStatusStateTrackWrite);
    status->setReal(kDRStatusPercentCompleteKey, fraction);
    // libburn counts 2048-byte sectors of the session being written.
    status->setReal(kKestrowStatusBytesWrittenKey, static_cast<double>(sector) * 2048);
    status->setReal(kKestrowStatusBytesTotalKey, static_cast<double>(sectors) * 2048);
    // The speed over the time since the last sample; the first report of a
    // write has nothing to compare with and carries no speed.
    if (m_speedClock.isValid() && sector >= m_lastSector) {
        const qint64 ms = m_speedClock.elapsed();
        if (ms >= kMinimumSpeedSampleMilliseconds) {
            m_lastSpeed = static_cast<double>(sector - m_lastSector) * 2048 / static_cast<double>(ms); // bytes per ms = kB/s
            m_lastSector = sector;
            m_speedClock.restart();
        }
    } else {
        m_lastSector = sector;
        m_speedClock.start();
    }
    if (m_lastSpeed >= 0)
        status->setReal(kKestrowStatusCurrentSpeedKey, m_lastSpeed);
    DRNotificationCenter::Post(kDRBurnStatusChangedNotification, *this, status);
}

void IsoburnBurn::prepare()
{
    if (m_abortRequested)
        return fail(DRError::UserCanceled, QCoreApplication::translate("IsoburnBurn", Cancelled));
    QString why;
    if (const quint32 code = m_device->beginJob(&why))
        return fail(code, why);
    m_jobStarted = true;

    Settings settings;
    settings.track = m_track;
    settings.appendable = m_appendable;
    settings.testing = m_testing;
    const CFBooleanRef update = Properties()->booleanValue(kKestrowBurnUpdateKey);
    settings.update = update && update->value();
    const CFNumberRef speed = Properties()->numberValue(kDRBurnRequestedSpeedKey);
    const double kbps = speed ? speed->toDouble() : kDRDeviceBurnSpeedMax;
    settings.requestedSpeed = (kbps <= 0 || kbps >= kDRDeviceBurnSpeedMax) ? 0 : qRound(kbps);
    if (m_device->isImage()) {
        // libburn imitates a slow speed on a file by sleeping between chunks,
        // and sees a cancel only after the sleep: an image is written as
        // fast as it goes, and the speed shown is the real one.
        settings.requestedSpeed = 0;
        settings.imagePath = m_device->imagePath();
        settings.imageLockFd = m_device->imageLockFd();
    }

    auto self = shared_from_this();
    settings.formatting = [self] {
        IsoburnWorker::toMain(self.get(), [self] {
            if (self->m_step == Step::Preparing)
                self->post(kKestrowStatusStateFormatting, -1);
        });
    };
    IsoburnWorker::post([self, state = d, device = m_device, settings] {
        QString text;
        int blocks = 0;
        const quint32 code = prepareOnWorker(*device, *state, settings, &text, &blocks);
        IsoburnWorker::toMain(self.get(), [self, code, text, blocks] {
            self->m_sessionBlocks = blocks;
            self->prepared(code, text);
        });
    });
}

void IsoburnBurn::prepared(quint32 code, const QString& text)
{
    if (m_step == Step::Ended)
        return;
    if (code)
        return fail(code, text);
    post(kDRStatusStateSessionOpen, 0);
    post(kDRStatusStateTrackOpen, 0);
    m_step = Step::Writing;
    m_timer.start(kPollMilliseconds);
    // Asked for while the write was being started.
    if (m_abortRequested)
        Abort();
}

void IsoburnBurn::poll()
{
    if (m_step != Step::Writing || m_pollInFlight)
        return;
    m_pollInFlight = true;
    auto self = shared_from_this();
    IsoburnWorker::post([self, device = m_device] {
        WriteStatus status;
        status.messages = drainMessages();
        burn_drive* drive = device->workerDrive();
        if (drive)
            status.phase = device->seam().phase(drive, &status.sector, &status.sectors);
        status.idle = status.phase == DrivePhase::Idle;
        IsoburnWorker::toMain(self.get(), [self, status] {
            self->m_pollInFlight = false;
            self->takeWriteStatus(status);
        });
    });
}

void IsoburnBurn::takeMessages(const WriteStatus& status)
{
    for (const Message& m : status.messages) {
        if (isSourceFileProblem(m) && m_sourceError.isEmpty()) {
            // libisofs fills an unreadable source with zeros and goes on;
            // the session must not be taken as good.
            m_sourceError =
                m.severity == QLatin1String("MISHAP") ? m.text : QCoreApplication::translate("IsoburnBurn", "The file \"%1\" cannot be read.").arg(m.text);
            if (m_step == Step::Writing) {
                IsoburnWorker::post([device = m_device] {
                    if (burn_drive* drive = device->workerDrive())
                        device->seam().cancel(drive);
                });
            }
        } else if (!m_device->isImage()) {
            // An optical drive's messages are kept whole: a SORRY or a
            // MISHAP of libburn (a drive that refuses the speed command, for
            // one) does not fail a write that went well; the job fails on
            // what failed it, and the most severe message is its reason.
            m_messages.append(m);
            if (failsJob(m.severity) && !isWriteCancelled(m))
                m_failureSeen = true;
        } else if (isFailureMessage(m) && m_lastLibraryText.isEmpty()) {
            // The first failure is the cause; what follows (the image
            // stream stopped, the run failed) only reports its effects.
            m_lastLibraryText = textWithSystemError(m);
            static const QRegularExpression sense(QStringLiteral("\\[([0-9A-Fa-f]+ [0-9A-Fa-f]+ [0-9A-Fa-f]+)\\]\\s*(.*)"));
            const QRegularExpressionMatch match = sense.match(m.text);
            if (match.hasMatch())
                m_lastSense = match.captured(2).isEmpty() ? match.captured(1) : match.captured(2);
        }
    }
}

void IsoburnBurn::takeWriteStatus(const WriteStatus& status)
{
    if (m_step != Step::Writing)
        return;
    takeMessages(status);
    if (!status.idle) {
        if (!m_device->isImage() && (status.phase == DrivePhase::ClosingTrack || status.phase == DrivePhase::ClosingSession)) {
            // The lead-out and the closing of track and session take long
            // on a real disc; they are shown as what they are, so that
            // nobody takes them for a hung write at 100 %.
            if (!m_trackClosePosted) {
                m_trackClosePosted = true;
                if (m_lastPercent < 100)
                    postWriting(1.0, m_sessionBlocks, m_sessionBlocks);
                m_lastPercent = 100;
                post(kDRStatusStateTrackClose, 1.0);
            }
            if (status.phase == DrivePhase::ClosingSession && !m_sessionClosePosted) {
                m_sessionClosePosted = true;
                post(kDRStatusStateSessionClose, 1.0);
            }
            return;
        }
        if (status.sectors > 0) {
            const double fraction = std::clamp(static_cast<double>(status.sector) / static_cast<double>(status.sectors), 0.0, 1.0);
            const int percent = static_cast<int>(fraction * 100);
            // A report at each new percent, and at least about once a second
            // while data move, so that the speed and time left stay current.
            const bool due = !m_speedClock.isValid() || m_speedClock.elapsed() >= kDetailMilliseconds;
            if (percent != m_lastPercent || (due && status.sector != m_lastSector)) {
                m_lastPercent = percent;
                postWriting(fraction, status.sector, status.sectors);
            }
        }
        return;
    }
    m_timer.stop();
    if (!m_lastLibraryText.isEmpty() || m_failureSeen || !m_sourceError.isEmpty() || m_abortRequested) {
        // libburn reports the drive idle a moment before its write worker
        // of a failed or cancelled write has let go of the drive; releasing
        // the drive before that left the worker registered, and the next
        // burn on the image was refused. Give it time to finish.
        QTimer::singleShot(kSettleMilliseconds, this, &IsoburnBurn::afterWrite);
        return;
    }
    afterWrite();
}

void IsoburnBurn::afterWrite()
{
    if (m_step != Step::Writing)
        return;
    // Only a write without a known failure makes its session the disc's
    // last one; a test burn wrote nothing, so there is nothing to make
    // visible.
    const bool mayActivate = m_sourceError.isEmpty() && m_lastLibraryText.isEmpty() && !m_failureSeen && !m_abortRequested && !m_testing;
    const QString imagePath = m_device->isImage() ? m_device->imagePath() : QString();
    const int lockFd = m_device->imageLockFd();
    auto self = shared_from_this();
    IsoburnWorker::post([self, state = d, device = m_device, mayActivate, imagePath, lockFd] {
        WriteEnd end;
        burn_drive* drive = device->workerDrive();
        // The new session must be in the file at the path, whose earlier
        // sessions it was laid out on.
        end.imageReplaced = !imagePath.isEmpty() && !IsoburnDevice::sameFile(imagePath, lockFd);
        end.messages = drainMessages();
        // A write that libburn refused to start, or that met a failure it
        // did not count against the drive, must not pass for a good one.
        end.wroteWell = drive && device->seam().wroteWell(drive, true);
        bool failed = !end.wroteWell;
        for (const Message& m : end.messages) {
            const bool failure = device->isImage() ? isFailureMessage(m) : failsJob(m.severity) && !isWriteCancelled(m);
            failed = failed || isSourceFileProblem(m) || failure;
        }
        if (mayActivate && !failed && !end.imageReplaced) {
            end.activated = isoburn_activate_session(drive) > 0;
            if (end.activated)
                isoburn_sync_after_write(drive, nullptr, 0);
        }
        state->release(nullptr);
        if (drive) {
            // A failed or aborted write may leave the last track damaged:
            // the disc is read again, which also learns that.
            end.media = device->workerReassess();
            end.mediaPolicy = device->workerPolicy();
        }
        IsoburnWorker::toMain(self.get(), [self, end] {
            self->written(end);
        });
    });
}

void IsoburnBurn::written(const WriteEnd& end)
{
    if (m_step != Step::Writing)
        return;
    WriteStatus late;
    late.messages = end.messages;
    takeMessages(late);
    if (!m_sourceError.isEmpty())
        return fail(DRError::SourceUnreadable, m_sourceError);
    if (m_abortRequested)
        return fail(DRError::UserCanceled, QCoreApplication::translate("IsoburnBurn", Cancelled));
    if (!m_device->isImage() && (!end.wroteWell || m_failureSeen)) {
        QString sense;
        QString text = mostSevereText(m_messages, &sense);
        if (text.isEmpty())
            text = QCoreApplication::translate("IsoburnBurn", "The session could not be written.");
        if (end.media.problem == kKestrowMediaProblemDamaged)
            text += QStringLiteral(" ") + damagedText(end.mediaPolicy);
        return fail(DRError::WriteFailed, text, sense);
    }
    if (!end.wroteWell || !m_lastLibraryText.isEmpty())
        return fail(DRError::WriteFailed,
                    m_lastLibraryText.isEmpty() ? QCoreApplication::translate("IsoburnBurn", "The session could not be written.") : m_lastLibraryText,
                    m_lastSense);
    if (end.imageReplaced)
        return fail(DRError::WriteFailed, replacedImageText(m_device->imagePath(), true));
    if (!m_testing && !end.activated)
        return fail(DRError::WriteFailed, QCoreApplication::translate("IsoburnBurn", "The new session could not be completed."));

    if (m_lastPercent < 100)
        postWriting(1.0, m_sessionBlocks, m_sessionBlocks);
    if (!m_trackClosePosted)
        post(kDRStatusStateTrackClose, 1.0);
    if (!m_sessionClosePosted)
        post(kDRStatusStateSessionClose, 1.0);
    post(kDRStatusStateFinishing, 1.0);
    if (m_verify && !m_testing) {
        // The disc as it is now, before the read-back.
        m_device->publishStatus(end.media);
        return startVerify();
    }
    finish(end.media);
}

void IsoburnBurn::startVerify()
{
    m_step = Step::Verifying;
    post(kDRStatusStateVerifying, 0);
    auto self = shared_from_this();
    // The job holds the image's lock until it ends.
    const int imageFd = m_device->imageLockFd();
    IsoburnWorker::post([self, state = d, device = m_device, imageFd] {
        {
            QMutexLocker lock(&hookMutex);
            if (beforeVerifyHook)
                beforeVerifyHook();
        }
        QString text;
        int lastPercent = 0;
        const quint32 code = verifyOnWorker(*device, *state, imageFd, &text, [&](double fraction) {
            const int percent = static_cast<int>(fraction * 100);
            if (percent == lastPercent)
                return;
            lastPercent = percent;
            IsoburnWorker::toMain(self.get(), [self, fraction] {
                if (self->m_step == Step::Verifying)
                    self->post(kDRStatusStateVerifying, fraction);
            });
        });
        IsoburnWorker::toMain(self.get(), [self, code, text] {
            if (self->m_step != Step::Verifying)
                return;
            if (code)
                return self->fail(code, text);
            self->finish(std::nullopt);
        });
    });
}

void IsoburnBurn::finish(const std::optional<MediaSnapshot>& media)
{
    m_step = Step::Ended;
    // The disc's new status first, so that whoever sees the burn done also
    // sees the disc as it is now.
    m_device->endJob(m_eject, media, !m_testing);
    post(kDRStatusStateDone, 1.0);
    end();
}

void IsoburnBurn::fail(quint32 code, const QString& text, const QString& sense)
{
    if (m_step == Step::Ended)
        return;
    m_step = Step::Ended;
    m_timer.stop();
    qCWarning(lcBurner).noquote() << "burn failed:" << Qt::hex << code << text;

    CFMutableDictionaryRef error = CFMutableDictionary::create();
    error->setNumber(kDRErrorStatusErrorKey, static_cast<qint32>(code));
    error->setString(kDRErrorStatusErrorStringKey, text);
    if (!sense.isEmpty())
        error->setString(kDRErrorStatusAdditionalSenseStringKey, sense);
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRStatusStateKey, kDRStatusStateFailed);
    status->setReal(kDRStatusPercentCompleteKey, -1);
    status->setValue(kDRErrorStatusKey, error);

    if (!m_jobStarted) {
        DRNotificationCenter::Post(kDRBurnStatusChangedNotification, *this, status);
        return end();
    }
    // The C objects go on the worker, after any task of this burn still
    // queued there; then the disc is read again and the failure reported.
    auto self = shared_from_this();
    IsoburnWorker::post([self, state = d, device = m_device, status, error, code, text] {
        state->release(device->workerDrive());
        std::optional<MediaSnapshot> media;
        MediaPolicy policy;
        if (device->workerDrive()) {
            media = device->workerReassess();
            policy = device->workerPolicy();
        }
        // An aborted write may have left the disc's last track damaged: the
        // user learns what that means for the disc.
        if (code == DRError::UserCanceled && media && media->problem == kKestrowMediaProblemDamaged && !device->isImage())
            error->setString(kDRErrorStatusErrorStringKey, text + QStringLiteral(" ") + damagedText(policy));
        IsoburnWorker::toMain(self.get(), [self, status, media] {
            self->m_device->endJob(false, media);
            DRNotificationCenter::Post(kDRBurnStatusChangedNotification, *self, status);
            self->end();
        });
    });
}

void IsoburnBurn::end()
{
    // Let go of ourselves from the event loop, never inside our own call.
    QTimer::singleShot(0, [self = std::move(m_self)]() mutable {
        self.reset();
#ifdef __GLIBC__
        // The session's tree is freed by now (about 15 MB for 20,000
        // files): its pages go back to the system instead of staying with
        // the idle program. After the worker's queue, which may still
        // release the job's last pieces.
        IsoburnWorker::post([] {
            malloc_trim(0);
        });
#endif
    });
}
