/*
 * Routes every drive question of the isoburn layer through one replaceable DriveSeam object, and
 * holds the default implementation that calls libburn, libisoburn and Linux directly. A shared
 * pointer guarded by a mutex holds the installed seam; current() creates a LibburnSeam on first
 * use, and install() swaps it out. The grab-free looks use /proc/self/mounts and plain or
 * exclusive opens of the device node. The worker calls (grab, status read, write, erase, progress)
 * drain the library's message queue after they act, so that later callers do not see their
 * messages.
 */
#include "isoburn/driveseam_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace IsoburnC
{

namespace
{
// Guards installed for both current() and install().
QMutex seamMutex;
std::shared_ptr<DriveSeam> installed;

// burn_disc_free_multi_caps takes the address of the pointer, so the deleter passes &c.
struct MultiCapsDeleter {
    void operator()(burn_multi_caps* c) const { burn_disc_free_multi_caps(&c); }
};

// Any status not listed here becomes Empty, and readDisc then stops reading.
DiscFacts::Status statusOf(burn_disc_status status)
{
    switch (status) {
    case BURN_DISC_BLANK:
        return DiscFacts::Status::Blank;
    case BURN_DISC_APPENDABLE:
        return DiscFacts::Status::Appendable;
    case BURN_DISC_FULL:
        return DiscFacts::Status::Full;
    case BURN_DISC_UNSUITABLE:
        return DiscFacts::Status::Unsuitable;
    default:
        return DiscFacts::Status::Empty;
    }
}
} // namespace

DriveSeam::~DriveSeam() = default;

// The reference stays valid only while installed holds the seam; an install() that replaces it may
// destroy the object that earlier callers still refer to.
DriveSeam& DriveSeam::current()
{
    QMutexLocker lock(&seamMutex);
    if (!installed)
        installed = std::make_shared<LibburnSeam>();
    return *installed;
}

// Installing null makes the next current() create a fresh LibburnSeam.
void DriveSeam::install(std::shared_ptr<DriveSeam> seam)
{
    QMutexLocker lock(&seamMutex);
    installed = std::move(seam);
}

// Both sides are canonicalised, so a symlinked node such as a /dev alias still matches its mount
// source; a node that does not resolve is never mounted.
bool DriveSeam::isMounted(const QString& node)
{
    const QString me = QFileInfo(node).canonicalFilePath();
    if (me.isEmpty())
        return false;
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    while (!mounts.atEnd()) {
        const QByteArray source = mounts.readLine().split(' ').value(0);
        // Only sources that start with "/" are device paths; pseudo sources such as "proc" are
        // skipped.
        if (source.startsWith('/') && QFileInfo(QString::fromLocal8Bit(source)).canonicalFilePath() == me)
            return true;
    }
    return false;
}

TrayState DriveSeam::trayState(const QString& node)
{
    // A plain open (not exclusive) works beside libburn's and beside another
    // program's; O_NONBLOCK opens a drive without a disc.
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return TrayState::Unknown;
    // CDROM_DRIVE_STATUS with CDSL_CURRENT: the drive's own answer to a TEST
    // UNIT READY, nothing read from the disc, no lock taken.
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    switch (status) {
    case CDS_NO_DISC:
        return TrayState::NoDisc;
    case CDS_TRAY_OPEN:
        return TrayState::TrayOpen;
    case CDS_DRIVE_NOT_READY:
        return TrayState::NotReady;
    case CDS_DISC_OK:
        return TrayState::DiscPresent;
    default:
        return TrayState::Unknown;
    }
}

// Only EBUSY counts as held; a missing node or a refused permission answers false.
bool DriveSeam::heldElsewhere(const QString& node)
{
    // O_NONBLOCK: no waiting for a disc; O_EXCL: refused while another
    // exclusive opener (libburn in another program, say) or a mount has it.
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EBUSY;
}

QDBusConnection DriveSeam::udisksBus()
{
    return QDBusConnection::systemBus();
}

// A function-local static, separate from the installed seam, so install() never replaces or
// destroys it.
DriveSeam& DriveSeam::real()
{
    static LibburnSeam seam;
    return seam;
}

// Messages are drained right after the acquire, so the reason reflects this grab. heldElsewhere
// must point somewhere and is always written; why is written only on failure and holds the last
// SORRY or failure text, else the generic one.
std::unique_ptr<DriveGrab> DriveSeam::grab(const QString& address, int flags, QString* why, bool* heldElsewhere)
{
    std::unique_ptr<DriveGrab> grab = DriveGrab::acquire(address, flags);
    const QVector<Message> messages = drainMessages();
    *heldElsewhere = false;
    if (!grab) {
        QString text = QCoreApplication::translate("IsoburnDevice", "The burner %1 cannot be opened.").arg(address);
        for (const Message& m : messages) {
            if (m.severity == QLatin1String("SORRY") || isFailureSeverity(m.severity))
                text = m.text;
            // libburn's "Cannot open busy device": another program has the
            // drive open exclusively.
            if (m.code == 0x00020001 || m.osErrno == EBUSY)
                *heldElsewhere = true;
        }
        *why = text;
    }
    return grab;
}

void DriveSeam::release(std::unique_ptr<DriveGrab>& grab, bool eject)
{
    if (!grab)
        return;
    // The eject flag must be set before reset(), because destroying the grab is what releases the
    // drive.
    grab->setEjectOnRelease(eject);
    grab.reset();
    // Drained after the release so its messages do not reach the next job.
    drainMessages();
}

void DriveSeam::reassess(DriveGrab& grab)
{
    grab.reassess();
}

DiscRead DriveSeam::readDisc(burn_drive* d, burn_write_opts* writeOpts)
{
    DiscRead r;
    const burn_disc_status status = isoburn_disc_get_status(d);
    r.facts.status = statusOf(status);
    // No disc: the remaining fields keep their zero defaults.
    if (r.facts.status == DiscFacts::Status::Empty)
        return r;
    char profileName[80] = {};
    burn_disc_get_profile(d, &r.facts.profile, profileName);
    burn_multi_caps* rawCaps = nullptr;
    if (burn_disc_get_multi_caps(d, BURN_WRITE_NONE, &rawCaps, 0) >= 0 && rawCaps) {
        std::unique_ptr<burn_multi_caps, MultiCapsDeleter> caps(rawCaps);
        r.facts.multiSession = caps->multi_session != 0;
        r.facts.mightSimulate = caps->might_simulate != 0;
    }
    int formatStatus = 0;
    off_t formatSize = 0;
    unsigned blockLength = 0;
    int formats = 0;
    // Only a return of 1 sets the format; otherwise it keeps its default.
    if (burn_disc_get_formats(d, &formatStatus, &formatSize, &blockLength, &formats) == 1) {
        r.facts.format = formatStatus == BURN_FORMAT_IS_UNFORMATTED ? DiscFacts::Format::Unformatted
            : formatStatus == BURN_FORMAT_IS_FORMATTED              ? DiscFacts::Format::Formatted
                                                                    : DiscFacts::Format::Unknown;
    }
    r.erasable = isoburn_disc_erasable(d) != 0;

    // Track counts are summed over every session, for example 2 sessions of 1 track each give 2.
    if (TocPtr toc{isoburn_toc_drive_get_disc(d)}) {
        int sessions = 0;
        isoburn_toc_session** list = isoburn_toc_disc_get_sessions(toc.get(), &sessions);
        r.sessions = sessions;
        for (int i = 0; i < sessions; ++i) {
            int tracks = 0;
            isoburn_toc_session_get_tracks(list[i], &tracks);
            r.tracks += tracks;
        }
    }
    int lba = 0;
    int nwa = 0;
    // trackno 0: the start of the next session; nwa is its first block. The
    // call also learns whether the next track is damaged.
    const bool nwaValid = isoburn_disc_track_lba_nwa(d, writeOpts, 0, &lba, &nwa) == 1;
    r.facts.damaged = burn_disc_next_track_is_damaged(d, 0);
    // A blank disc uses 0 blocks; otherwise the next writable address is the count used, for
    // example an nwa of 12000 gives 12000, and an invalid nwa gives 0.
    r.blocksUsed = r.facts.status == DiscFacts::Status::Blank ? 0 : (nwaValid ? nwa : 0);
    // The space is in bytes; 4,700,000,000 bytes give 2,294,921 blocks of 2048. Full or unsuitable
    // discs keep 0.
    if (r.facts.status == DiscFacts::Status::Blank || r.facts.status == DiscFacts::Status::Appendable)
        r.blocksFree = isoburn_disc_available_space(d, writeOpts) / 2048;

    burn_speed_descriptor* raw = nullptr;
    if (burn_drive_get_speedlist(d, &raw) > 0 && raw) {
        SpeedListPtr list(raw);
        for (burn_speed_descriptor* it = list.get(); it; it = it->next) {
            // Zero speeds and repeats are dropped, and the list is then sorted ascending.
            if (it->write_speed > 0 && !r.speeds.contains(it->write_speed))
                r.speeds.append(it->write_speed);
        }
        std::sort(r.speeds.begin(), r.speeds.end());
    }
    drainMessages();
    return r;
}

QVector<Message> DriveSeam::drainMessages()
{
    return drainLibraryMessages();
}

void DriveSeam::startWrite(burn_drive* drive, burn_write_opts* opts, burn_disc* disc, const WriteRequest& request)
{
    burn_write_opts_set_multi(opts, request.multi ? 1 : 0);
    burn_write_opts_set_simulate(opts, request.simulate ? 1 : 0);
    // Buffer-underrun protection is always requested, whatever the request says.
    burn_write_opts_set_underrun_proof(opts, 1);
    // Speeds are in 1000 bytes per second, as libburn's; its 0 means the
    // drive's fastest.
    burn_drive_set_speed(drive, 0, request.speed);
    // Starts libburn's and libisofs's threads and returns at once.
    isoburn_disc_write(opts, disc);
}

void DriveSeam::startErase(burn_drive* drive, MediaPolicy::Erase how)
{
    // None starts nothing, so no drive phase follows.
    switch (how) {
    case MediaPolicy::Erase::None:
        return;
    case MediaPolicy::Erase::Fast:
        // A CD-RW's table of contents; on overwritable media libisoburn
        // spoils the first session's volume descriptors.
        isoburn_disc_erase(drive, 1);
        return;
    case MediaPolicy::Erase::Full:
        isoburn_disc_erase(drive, 0);
        return;
    case MediaPolicy::Erase::Format:
        // Size mode 0: libburn picks the format type and size the disc
        // suits (BD-RE with its default spare area, DVD+RW de-iced).
        burn_disc_format(drive, 0, 0);
        return;
    }
}

DrivePhase DriveSeam::phase(burn_drive* drive, qint64* sector, qint64* sectors)
{
    // Zeroed first, so both counts stay at 0 if the library fills nothing.
    burn_progress progress{};
    const burn_drive_status status = burn_drive_get_status(drive, &progress);
    *sector = progress.sector;
    *sectors = progress.sectors;
    switch (status) {
    case BURN_DRIVE_IDLE:
        return DrivePhase::Idle;
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_PREGAP:
    case BURN_DRIVE_WRITING_LEADIN:
    case BURN_DRIVE_WRITING_SYNC:
        return DrivePhase::Writing;
    case BURN_DRIVE_CLOSING_TRACK:
        return DrivePhase::ClosingTrack;
    case BURN_DRIVE_CLOSING_SESSION:
    case BURN_DRIVE_WRITING_LEADOUT:
        return DrivePhase::ClosingSession;
    case BURN_DRIVE_FORMATTING:
        return DrivePhase::Formatting;
    case BURN_DRIVE_ERASING:
        return DrivePhase::Erasing;
    default:
        return DrivePhase::Other;
    }
}

bool DriveSeam::wroteWell(burn_drive* drive, bool session)
{
    // A session write is judged by libisoburn's check, any other job by libburn's; only a result
    // of 1 counts as well.
    return (session ? isoburn_drive_wrote_well(drive) : burn_drive_wrote_well(drive)) == 1;
}

void DriveSeam::cancel(burn_drive* drive)
{
    burn_drive_cancel(drive);
}

} // namespace IsoburnC

namespace IsoburnC
{
// Forwards to the installed seam, so a test seam also receives the layer's message draining.
QVector<Message> drainMessages()
{
    return DriveSeam::current().drainMessages();
}
} // namespace IsoburnC
