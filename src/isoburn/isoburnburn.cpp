#include "isoburn/isoburnburn.h"

#include "isoburn/driveseam_p.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnworker.h"
#include "isoburn/isotreebuilder_p.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"
#include "recording/drnotificationcenter.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <future>

#include <cerrno>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>
#include <unistd.h>

using namespace IsoburnC;

namespace
{
// Blocks read per step of the read-back check (1 MiB): large sequential
// reads, and an abort is seen between two of them even on a slow drive.
constexpr int kVerifyBlocksPerStep = 512;
// How often the write thread is looked at.
constexpr int kPollMilliseconds = 100;
// How long a failed or cancelled write's worker is given to end.
constexpr int kSettleMilliseconds = 1000;
// How often at least the progress of a write is reported with its numbers,
// and the shortest time a speed is measured over.
constexpr int kDetailMilliseconds = 1000;
constexpr int kMinimumSpeedSampleMilliseconds = 400;

const char* const Cancelled = QT_TRANSLATE_NOOP("IsoburnBurn", "The burn was cancelled.");

struct Md5Deleter {
    void operator()(void* context) const
    {
        char ignored[16];
        iso_md5_end(&context, ignored);
    }
};
using Md5Ptr = std::unique_ptr<void, Md5Deleter>;

QMutex hookMutex;
std::function<void()> beforeVerifyHook;

bool isFailureMessage(const Message& m)
{
    return (isFailureSeverity(m.severity) || m.severity == QLatin1String("SORRY")) && !isWriteCancelled(m);
}

// The last failure or refusal among messages, or fallback.
QString failureText(const QVector<Message>& messages, const QString& fallback)
{
    QString text = fallback;
    for (const Message& m : messages)
        if (isFailureSeverity(m.severity) || m.severity == QLatin1String("SORRY"))
            text = m.text;
    return text;
}
} // namespace

// The C objects of one burn, released in the order the libraries want: the
// write options and disc after the write thread ended, then the image.
// Worker thread only, but for the abort flag, which the main thread sets.
struct IsoburnBurn::State {
    std::atomic<bool> abort{false};
    ImagePtr image;
    ImageOptsPtr imageOpts;
    DiscPtr disc;
    WriteOptsPtr writeOpts;
    bool prepared = false; // isoburn_prepare_disc ran
    bool writeStarted = false;
    int sessionBlocks = 0;

    // Releases every C object; a prepared session that will not be written
    // is revoked first.
    void release(burn_drive* drive)
    {
        if (prepared && !writeStarted && drive) {
            // A prepared session that will not be written must be revoked,
            // or libisofs's producer thread waits for ever. Once
            // isoburn_disc_write ran, the write itself has ended the image
            // stream: revoking it then left libburn's write worker
            // registered on the drive, and the next burn on the same image
            // was refused ("A drive operation is still going on").
            isoburn_cancel_prepared_write(drive, nullptr, 0);
        }
        prepared = false;
        drainMessages();
        writeOpts.reset();
        disc.reset();
        image.reset();
    }
};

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

// What a user can do about a disc whose last track a failed or aborted write
// left damaged.
QString damagedText(const MediaPolicy& policy)
{
    if (policy.erase != MediaPolicy::Erase::None)
        return QCoreApplication::translate(
            "IsoburnBurn",
            "The last burn to this disc did not finish, and the disc cannot take another session. Erase the disc, then burn again.");
    return QCoreApplication::translate("IsoburnBurn", "The last burn to this disc did not finish, and the disc cannot take another session. Use a new disc.");
}

struct Settings {
    DRFilesystemTrackRef track;
    bool appendable = true;
    bool testing = false;
    // Merge into the namesakes at the root instead of renaming (an update
    // burn); a burn that would write nothing new is refused.
    bool update = false;
    int requestedSpeed = 0; // kB/s, 0 = the drive's fastest
    // The disc image's path and the descriptor of its lock (-1 for an
    // optical drive): the session must go to the file it was imported from.
    QString imagePath;
    int imageLockFd = -1;
    // Called (on the worker) when an unformatted disc starts being formatted.
    std::function<void()> formatting;
};

QString replacedImageText(const QString& path, bool whileWriting)
{
    if (whileWriting)
        return QCoreApplication::translate("IsoburnBurn",
                                           "The disc image \"%1\" was replaced or removed by another program while the session was being written. "
                                           "The file now at that path does not hold a good session; erase it or put the disc image back.")
            .arg(path);
    return QCoreApplication::translate(
               "IsoburnBurn",
               "The disc image \"%1\" was replaced or removed by another program during the burn. Nothing was written to it; try again.")
        .arg(path);
}

// The whole preparation of a session, on the worker thread: the drive
// grabbed and re-read, the last session's tree imported, the items added,
// the session laid out, checked for size and started. 0, or an error code
// with its text.
quint32 prepareOnWorker(IsoburnDevice& device, IsoburnBurn::State& d, const Settings& settings, QString* text, int* sessionBlocks)
{
    if (!device.workerGrab(text))
        return DRError::DeviceAccess;
    drainMessages();
    const MediaSnapshot media = device.workerReassess();
    if (!media.mediaPresent) {
        *text = QCoreApplication::translate("IsoburnBurn", "There is no disc in the burner.");
        return DRError::MediaNotPresent;
    }
    const bool optical = !device.isImage();
    const MediaPolicy policy = device.workerPolicy();
    if (optical && policy.damaged) {
        *text = damagedText(policy);
        return DRError::MediaNotWritable;
    }
    if (media.problem == kKestrowMediaProblemDamaged) {
        *text = QCoreApplication::translate(
            "IsoburnBurn",
            "The disc's last session cannot be read (the disc is damaged or cut short), so no session can be added to it. Nothing was written.");
        return DRError::MediaNotWritable;
    }
    if (!media.appendable) {
        *text = QCoreApplication::translate("IsoburnBurn", "The disc is closed or full and cannot take another session.");
        return DRError::MediaNotWritable;
    }
    if (optical) {
        const QString refusal = policy.refusal(settings.appendable, settings.testing);
        if (!refusal.isEmpty()) {
            *text = refusal;
            return DRError::MediaNotWritable;
        }
    }
    auto cancelled = [&] {
        *text = QCoreApplication::translate("IsoburnBurn", Cancelled);
        return d.abort.load();
    };
    if (cancelled())
        return DRError::UserCanceled;
    burn_drive* drive = device.workerDrive();
    if (optical && policy.formatBeforeWrite && !settings.testing) {
        // libburn writes nothing to an unformatted BD-RE ("Media not properly
        // formatted"): it is formatted first, as the erase would.
        if (settings.formatting)
            settings.formatting();
        DriveSeam& seam = device.seam();
        seam.startErase(drive, MediaPolicy::Erase::Format);
        qint64 sector = 0;
        qint64 sectors = 0;
        while (seam.phase(drive, &sector, &sectors) != DrivePhase::Idle)
            QThread::msleep(100);
        if (!seam.wroteWell(drive, false)) {
            *text = failureText(drainMessages(), QCoreApplication::translate("IsoburnBurn", "The disc could not be formatted."));
            return DRError::WriteFailed;
        }
        device.workerReassess();
    }

    // Import the tree of the last session, so that the new session shows
    // every file ever burned.
    d.image = readLastSession(drive);
    if (!d.image) {
        *text = failureText(drainMessages(), QCoreApplication::translate("IsoburnBurn", "The earlier sessions of the disc cannot be read."));
        return DRError::MediaNotWritable;
    }
    drainMessages();
    if (cancelled())
        return DRError::UserCanceled;

    const QByteArray volume = IsoTreeBuilder::volumeID(settings.track->root()->baseName());
    iso_image_set_volume_id(d.image.get(), volume.constData());
    // The application-use field of the volume descriptor records a closed
    // disc: libburn keeps no closed state for a file, and the field travels
    // with the image.
    const QByteArray marker = settings.appendable ? QByteArray() : IsoburnDevice::closedMarker();
    iso_image_set_app_use(d.image.get(), marker.constData(), static_cast<int>(marker.size()));

    QString error;
    IsoTreeBuilder::UpdateTally tally;
    const bool added = settings.update
        ? IsoTreeBuilder::updateItems(d.image.get(), iso_image_get_root(d.image.get()), settings.track->root()->children(), true, &tally, &error, &d.abort)
        : IsoTreeBuilder::addItems(d.image.get(), iso_image_get_root(d.image.get()), settings.track->root()->children(), &error, &d.abort);
    if (!added) {
        if (cancelled())
            return DRError::UserCanceled;
        *text = error;
        return DRError::SourceUnreadable;
    }
    if (settings.update && tally.changedEntries == 0) {
        *text = IsoTreeBuilder::upToDateText();
        return DRError::NothingToUpdate;
    }
    drainMessages();
    if (cancelled())
        return DRError::UserCanceled;

    isoburn_imgen_opts* rawImageOpts = nullptr;
    isoburn_igopt_new(&rawImageOpts, 0);
    d.imageOpts.reset(rawImageOpts);
    // Level 3 lets a file be larger than 4 GiB - 1.
    isoburn_igopt_set_level(d.imageOpts.get(), 3);
    int extensions = isoburn_igopt_rockridge | isoburn_igopt_joliet;
    // Every session carries its checksums (libisofs records them only with
    // AAIP): the session MD5, which the read-back check compares with, and
    // file MD5s, so that the disc can be checked at any later time and the
    // damaged file named. They are computed while the session is written,
    // so verifying costs only the read-back.
    extensions |= isoburn_igopt_aaip | isoburn_igopt_session_md5 | isoburn_igopt_file_md5;
    isoburn_igopt_set_extensions(d.imageOpts.get(), extensions);
    // 300 KiB of zeros after a CD session: Linux reads the last blocks of a
    // CD track unreliably, and they then hold nothing of the file system.
    if (optical && policy.cdPadding)
        isoburn_igopt_set_tail_blocks(d.imageOpts.get(), MediaPolicy::kCdPaddingBlocks);

    burn_disc* rawDisc = nullptr;
    if (isoburn_prepare_disc(drive, &rawDisc, d.imageOpts.get()) <= 0 || !rawDisc) {
        *text = failureText(drainMessages(), QCoreApplication::translate("IsoburnBurn", "The session cannot be prepared."));
        return DRError::BadLayout;
    }
    d.disc.reset(rawDisc);
    d.prepared = true;

    int sessions = 0;
    burn_session** sessionList = burn_disc_get_sessions(d.disc.get(), &sessions);
    int tracks = 0;
    burn_track** trackList = sessions > 0 ? burn_session_get_tracks(sessionList[0], &tracks) : nullptr;
    d.sessionBlocks = tracks > 0 ? burn_track_get_sectors(trackList[0]) : 0;
    *sessionBlocks = d.sessionBlocks;
    d.writeOpts.reset(burn_write_opts_new(drive));
    burn_write_opts_set_multi(d.writeOpts.get(), settings.appendable ? 1 : 0);
    burn_write_opts_set_simulate(d.writeOpts.get(), settings.testing ? 1 : 0);
    // The space an optical disc has for this very write: it depends on the
    // write options (the write mode's run-out blocks). The session's size
    // counts its CD padding.
    qint64 blocksFree = media.blocksFree;
    if (optical)
        blocksFree = device.seam().readDisc(drive, d.writeOpts.get()).blocksFree;
    // Refuse before writing: libburn does not check the size of a file's
    // free space and would fail part-way.
    if (d.sessionBlocks > blocksFree) {
        *text = QCoreApplication::translate("IsoburnBurn", "The session needs %1 blocks but the disc has only %2 blocks free.")
                    .arg(d.sessionBlocks)
                    .arg(blocksFree);
        return DRError::InsufficientSpace;
    }
    if (cancelled())
        return DRError::UserCanceled;

    if (settings.imageLockFd >= 0 && !IsoburnDevice::sameFile(settings.imagePath, settings.imageLockFd)) {
        *text = replacedImageText(settings.imagePath, false);
        return DRError::WriteFailed;
    }

    // Starts libburn's and libisofs's threads and returns at once.
    WriteRequest request;
    request.multi = settings.appendable;
    request.simulate = settings.testing;
    request.speed = settings.requestedSpeed;
    request.paddingKiB = optical && policy.cdPadding ? MediaPolicy::kCdPaddingBlocks * 2 : 0;
    device.seam().startWrite(drive, d.writeOpts.get(), d.disc.get(), request);
    d.writeStarted = true;
    return 0;
}

// The read-back check on the worker thread: the new session read in large
// sequential steps and its MD5 compared with the one recorded while it was
// written. progress(fraction) is called after each step. 0, or an error code
// with its text.
// Reads blocks from the disc: from the image file with pread (libburn reads
// a file in small pieces), else through libburn. False on a read error.
bool readBlocks(burn_drive* drive, int imageFd, uint32_t first, uint32_t blocks, char* buffer)
{
    const qint64 bytes = qint64{blocks} * 2048;
    if (imageFd >= 0) {
        for (qint64 done = 0; done < bytes;) {
            const ssize_t n = ::pread(imageFd, buffer + done, static_cast<size_t>(bytes - done), static_cast<off_t>(qint64{first} * 2048 + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false; // a read error, or the file ends too early
            done += n;
        }
        return true;
    }
    off_t count = 0;
    // bit1: report no error message of our own for a read error.
    const int r = burn_read_data(drive, static_cast<off_t>(first) * 2048, buffer, static_cast<off_t>(bytes), &count, 2);
    drainMessages();
    return r > 0;
}

// The checksum that libisofs recorded over the last session, found without
// reading the session's tree: its session tag, the last block of the
// session, whose MD5 covers every block from the session's start up to the
// tag. The session's primary volume descriptor gives its size. Importing the
// tree instead would cost memory by the file (a session of 20,000 files
// holds about 10 MB), and libisoburn keeps the image it imported last per
// drive until the next import.
bool sessionChecksum(burn_drive* drive, int imageFd, uint32_t* start, uint32_t* end, char md5[16])
{
    int msc1 = 0;
    if (isoburn_disc_get_msc1(drive, &msc1) <= 0 || msc1 < 0)
        return false;
    char block[2048];
    if (!readBlocks(drive, imageFd, static_cast<uint32_t>(msc1) + 16, 1, block) || block[0] != 1 || std::memcmp(block + 1, "CD001", 5) != 0)
        return false;
    // The volume space size, both-endian; its little-endian half first.
    const auto* size = reinterpret_cast<const unsigned char*>(block + 80);
    const uint32_t blocks = size[0] | (size[1] << 8) | (size[2] << 16) | (uint32_t{size[3]} << 24);
    // Counted from the session's start, or, by some writers, from the disc's.
    // Padding may follow the tag (a CD session's 150 blocks).
    constexpr uint32_t kPaddingBlocks = 300;
    for (const uint32_t sessionEnd : {static_cast<uint32_t>(msc1) + blocks, blocks}) {
        if (sessionEnd <= static_cast<uint32_t>(msc1) + 16)
            continue;
        const uint32_t lowest = sessionEnd > kPaddingBlocks + 1 ? std::max<uint32_t>(msc1, sessionEnd - 1 - kPaddingBlocks) : msc1;
        for (uint32_t lba = sessionEnd - 1; lba > lowest; --lba) {
            int type = 0;
            uint32_t pos = 0;
            uint32_t rangeStart = 0;
            uint32_t rangeSize = 0;
            uint32_t next = 0;
            // The last blocks of a CD track written track-at-once may not
            // read back: they are padding, the tag lies before them.
            if (!readBlocks(drive, imageFd, lba, 1, block))
                continue;
            if (iso_util_decode_md5_tag(block, &type, &pos, &rangeStart, &rangeSize, &next, md5, 1) == 1 && type == 1 && pos == lba && rangeSize > 0
                && rangeStart >= static_cast<uint32_t>(msc1) && rangeStart + rangeSize == lba) {
                *start = rangeStart;
                *end = lba;
                return true;
            }
        }
    }
    return false;
}

// imageFd: the disc image's descriptor (its lock), read directly in large
// steps; -1 for an optical drive, read through libburn.
quint32 verifyOnWorker(IsoburnDevice& device, IsoburnBurn::State& d, int imageFd, QString* text, const std::function<void(double)>& progress)
{
    burn_drive* drive = device.workerDrive();
    uint32_t start = 0;
    uint32_t end = 0;
    char expected[16] = {};
    if (!drive) {
        *text = QCoreApplication::translate("IsoburnBurn", "The new session cannot be read back.");
        return DRError::VerifyFailed;
    }
    if (!sessionChecksum(drive, imageFd, &start, &end, expected) || end <= start) {
        drainMessages();
        *text = QCoreApplication::translate("IsoburnBurn", "The new session carries no checksum to verify.");
        return DRError::VerifyFailed;
    }
    drainMessages();
    void* context = nullptr;
    if (iso_md5_start(&context) != 1) {
        *text = QCoreApplication::translate("IsoburnBurn", "The checksum cannot be computed.");
        return DRError::Internal;
    }
    Md5Ptr md5(context);
    // Two buffers: while one step's bytes are hashed on a thread of its own,
    // the next step is read into the other, so the check costs about one
    // read of the session, not a read and then a hash.
    QByteArray buffers[2] = {QByteArray(qsizetype{kVerifyBlocksPerStep} * 2048, Qt::Uninitialized),
                             QByteArray(qsizetype{kVerifyBlocksPerStep} * 2048, Qt::Uninitialized)};
    std::future<void> hashing;
    // Every return waits for the hash in flight: it uses md5 and a buffer.
    struct HashWait {
        std::future<void>& f;
        ~HashWait()
        {
            if (f.valid())
                f.wait();
        }
    } hashWait{hashing};
    const int slowMs = IsoburnWorker::readDelayMsPer8MiB();
    int step = 0;
    for (uint32_t next = start; next < end; ++step) {
        if (d.abort) {
            *text = QCoreApplication::translate("IsoburnBurn", Cancelled);
            return DRError::UserCanceled;
        }
        const uint32_t blocks = std::min<uint32_t>(kVerifyBlocksPerStep, end - next);
        if (slowMs > 0)
            QThread::msleep(static_cast<unsigned long>(slowMs) * blocks / 4096);
        char* buffer = buffers[step % 2].data();
        if (!readBlocks(drive, imageFd, next, blocks, buffer)) {
            *text = QCoreApplication::translate("IsoburnBurn", "The new session cannot be read back at block %1.").arg(next);
            return DRError::VerifyFailed;
        }
        if (hashing.valid())
            hashing.get();
        hashing = std::async(std::launch::async, [context = md5.get(), buffer, bytes = static_cast<int>(blocks) * 2048] {
            iso_md5_compute(context, buffer, bytes);
        });
        next += blocks;
        progress(static_cast<double>(next - start) / (end - start));
    }
    if (hashing.valid())
        hashing.get();
    void* finished = md5.release();
    char actual[16];
    iso_md5_end(&finished, actual);
    if (!iso_md5_match(actual, expected)) {
        *text = QCoreApplication::translate("IsoburnBurn", "The data read back from the disc differ from what was written.");
        return DRError::VerifyFailed;
    }
    return 0;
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
