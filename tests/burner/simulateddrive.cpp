/*
 * Simulates optical drives for tests on top of DriveSeam. Each named drive is an empty node file
 * plus a backing file. Grabs, writes, releases and phase polls go to the real seam on a "stdio:"
 * path to the backing file, while a per-drive Drive record keeps the tray, disc, mount and lock
 * state. Tests set that state through insert, pressTrayButton, setMounted and the other setters,
 * and read back counters and the last write or erase. Queued messages move into m_queue when a
 * grab, write or erase happens, and drainMessages returns them after the library's own. phase()
 * plays out erases and the closing stages of a write, and wroteWell turns a finished session into
 * changes to the simulated disc.
 */
#include "simulateddrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace IsoburnC;

namespace
{
// These are the profiles overwritten in place: a good write leaves them appendable, and discFor
// may mark them unformatted.
bool overwritable(int profile)
{
    return profile == SimulatedDrive::DVDRAM || profile == SimulatedDrive::DVDRWRestricted || profile == SimulatedDrive::DVDPlusRW
        || profile == SimulatedDrive::BDRE;
}

bool isCd(int profile)
{
    return profile == SimulatedDrive::CDR || profile == SimulatedDrive::CDRW;
}

// Capacity is in 2048-byte blocks, the unit readDisc uses for the backing file. Profiles not
// listed get the default.
qint64 capacityOf(int profile)
{
    switch (profile) {
    case SimulatedDrive::CDR:
    case SimulatedDrive::CDRW:
        return 359847; // 80 minutes
    case SimulatedDrive::DVDRDL:
        return 4171712;
    case SimulatedDrive::BDR:
    case SimulatedDrive::BDRE:
        return 12219392;
    default:
        return 2295104;
    }
}

// burn_disc_get_multi_caps(BURN_WRITE_NONE) as libburn's drive.c answers it:
// nothing at all for a disc neither blank nor appendable; CD: multi-session
// with TAO or SAO block types, simulation as the drive's mode page says;
// DVD-R, sequential DVD-RW, DVD-R DL: multi-session only with feature 21h
// (never for DL), simulation always; overwritable media: no multi-session
// (libisoburn emulates it), no simulation; DVD+R, BD-R: multi-session, no
// simulation.
void setCaps(DiscFacts& f, bool incrementalStreaming)
{
    // Both flags are cleared first, so a disc that is neither blank nor appendable returns with
    // neither set.
    f.multiSession = false;
    f.mightSimulate = false;
    if (f.status != DiscFacts::Status::Blank && f.status != DiscFacts::Status::Appendable)
        return;
    switch (f.profile) {
    case SimulatedDrive::CDR:
    case SimulatedDrive::CDRW:
        f.multiSession = true;
        f.mightSimulate = true;
        break;
    case SimulatedDrive::DVDR:
    case SimulatedDrive::DVDRWSequential:
        // Multi-session needs incremental streaming. phase() passes false here for a sequential
        // DVD-RW after a fast blank.
        f.multiSession = incrementalStreaming;
        f.mightSimulate = true;
        break;
    case SimulatedDrive::DVDRDL:
        f.mightSimulate = true;
        break;
    case SimulatedDrive::DVDPlusR:
    case SimulatedDrive::BDR:
        f.multiSession = true;
        break;
    default:
        break;
    }
}
} // namespace

// Per-drive state, found by node path in m_drives or, during a grab, by the libburn handle in
// drive through byDrive. While locks is nonzero the tray button is refused. stage walks Data,
// ClosingTrack and ClosingSession in phase() after a write. erasePolls counts the phase polls an
// erase still takes.
struct SimulatedDrive::Drive {
    QString node;
    QString backing;
    bool trayOpen = false;
    std::optional<Disc> disc;
    bool incrementalStreaming = true;
    bool mounted = false;
    bool held = false;
    int locks = 0; // grabs held: the tray is locked
    int grabCount = 0;
    int grabsWhileMounted = 0;
    int reads = 0;
    burn_drive* drive = nullptr;
    // There is one queue per When value, indexed by its integer value, and each queue moves into
    // m_queue whole when its moment comes.
    QVector<Message> messages[3];
    bool failNext = false;
    bool damageNext = false;
    bool holdClosing = false;
    bool closingReleased = false;
    enum class Stage {
        None,
        Data,
        ClosingTrack,
        ClosingSession
    } stage = Stage::None;
    bool writeResultPending = false;
    std::optional<WriteRequest> lastWrite;
    std::optional<MediaPolicy::Erase> lastErase;
    int erasePolls = 0;
    bool formatted = false;
};

SimulatedDrive::Disc SimulatedDrive::discFor(int profile, DiscFacts::Status status, bool unformatted, bool incrementalStreaming)
{
    Disc d;
    d.facts.profile = profile;
    d.facts.status = status;
    d.capacityBlocks = capacityOf(profile);
    // A blank disc starts with no sessions and any other status with one, whatever the backing
    // file holds.
    d.sessions = status == DiscFacts::Status::Blank ? 0 : 1;
    if (overwritable(profile)) {
        // A restricted-overwrite DVD-RW is always formatted. Other overwritable media may start
        // unformatted, and an unformatted disc is then forced blank; e.g. DVD+RW asked for as
        // Appendable and unformatted comes out blank and unformatted.
        d.facts.format = unformatted && profile != DVDRWRestricted ? DiscFacts::Format::Unformatted : DiscFacts::Format::Formatted;
        if (d.facts.format == DiscFacts::Format::Unformatted)
            d.facts.status = DiscFacts::Status::Blank;
    } else if (profile == DVDRWSequential || isCd(profile)) {
        // CD and sequential DVD-RW report an Unknown format; other write-once profiles keep the
        // format Disc starts with.
        d.facts.format = DiscFacts::Format::Unknown;
    }
    setCaps(d.facts, incrementalStreaming);
    return d;
}

SimulatedDrive::SimulatedDrive(const QString& folder)
    : m_folder(folder)
{
}

SimulatedDrive::~SimulatedDrive()
{
    // The simulation owns the Drive records that addDrive allocates.
    qDeleteAll(m_drives);
}

QString SimulatedDrive::addDrive(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    auto* d = new Drive;
    d->node = QDir(m_folder).filePath(name);
    d->backing = QDir(m_folder).filePath(name + QStringLiteral(".disc"));
    // Creates the empty node file and creates or empties the backing file; the results of both
    // opens are ignored.
    QFile node(d->node);
    (void)node.open(QIODevice::WriteOnly);
    QFile backing(d->backing);
    (void)backing.open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_drives.insert(d->node, d);
    return d->node;
}

SimulatedDrive::Drive* SimulatedDrive::byNode(const QString& node) const
{
    // value() gives nullptr for an unknown node. The test-facing setters and getters dereference
    // the result unchecked, so they need a node that addDrive returned.
    return m_drives.value(node);
}

SimulatedDrive::Drive* SimulatedDrive::byDrive(burn_drive* drive) const
{
    // Only a drive with a live grab has a handle; the null check stops a null argument from
    // matching a drive without one.
    for (Drive* d : m_drives) {
        if (d->drive && d->drive == drive)
            return d;
    }
    return nullptr;
}

void SimulatedDrive::insert(const QString& node, const Disc& disc)
{
    QMutexLocker lock(&m_mutex);
    Drive* d = byNode(node);
    d->disc = disc;
    d->trayOpen = false;
    // A blank disc has nothing on it; a written one keeps what the backing
    // file holds.
    if (disc.facts.status == DiscFacts::Status::Blank) {
        QFile backing(d->backing);
        (void)backing.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
}

bool SimulatedDrive::pressTrayButton(const QString& node)
{
    QMutexLocker lock(&m_mutex);
    Drive* d = byNode(node);
    // A grabbed drive's tray is locked, so the press is refused. Otherwise the tray toggles, and
    // opening it removes the disc.
    if (d->locks > 0)
        return false;
    d->trayOpen = !d->trayOpen;
    if (d->trayOpen)
        d->disc.reset();
    return true;
}

void SimulatedDrive::setMounted(const QString& node, bool mounted)
{
    QMutexLocker lock(&m_mutex);
    byNode(node)->mounted = mounted;
}

void SimulatedDrive::setHeldElsewhere(const QString& node, bool held)
{
    QMutexLocker lock(&m_mutex);
    byNode(node)->held = held;
}

void SimulatedDrive::queueMessages(const QString& node, When when, const QVector<Message>& messages)
{
    QMutexLocker lock(&m_mutex);
    // Adds to any messages already queued for that moment.
    byNode(node)->messages[static_cast<int>(when)] += messages;
}

void SimulatedDrive::failNextWrite(const QString& node, bool damage)
{
    QMutexLocker lock(&m_mutex);
    byNode(node)->failNext = true;
    byNode(node)->damageNext = damage;
}

void SimulatedDrive::holdClosing(const QString& node, bool hold)
{
    QMutexLocker lock(&m_mutex);
    byNode(node)->holdClosing = hold;
    // Arming a hold also clears an earlier release, so the next write again waits in
    // ClosingSession until releaseClosing.
    byNode(node)->closingReleased = false;
}

void SimulatedDrive::releaseClosing(const QString& node)
{
    QMutexLocker lock(&m_mutex);
    byNode(node)->closingReleased = true;
}

void SimulatedDrive::setUdisksBus(const QDBusConnection& bus)
{
    QMutexLocker lock(&m_mutex);
    m_bus = bus;
}

bool SimulatedDrive::grabbed(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->locks > 0;
}

int SimulatedDrive::grabCount(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->grabCount;
}

int SimulatedDrive::grabsWhileMounted(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->grabsWhileMounted;
}

int SimulatedDrive::discReads(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->reads;
}

std::optional<WriteRequest> SimulatedDrive::lastWrite(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->lastWrite;
}

std::optional<MediaPolicy::Erase> SimulatedDrive::lastErase(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->lastErase;
}

bool SimulatedDrive::formatted(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->formatted;
}

bool SimulatedDrive::inClosing(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->stage == Drive::Stage::ClosingSession;
}

SimulatedDrive::Disc SimulatedDrive::disc(const QString& node) const
{
    QMutexLocker lock(&m_mutex);
    return byNode(node)->disc.value_or(Disc());
}

// ---- the seam ----

bool SimulatedDrive::isMounted(const QString& node)
{
    QMutexLocker lock(&m_mutex);
    Drive* d = byNode(node);
    return d && d->mounted;
}

bool SimulatedDrive::heldElsewhere(const QString& node)
{
    // The exclusive open is refused as libburn's would be.
    QMutexLocker lock(&m_mutex);
    Drive* d = byNode(node);
    return d && (d->held || d->mounted);
}

TrayState SimulatedDrive::trayState(const QString& node)
{
    QMutexLocker lock(&m_mutex);
    Drive* d = byNode(node);
    if (!d)
        return TrayState::Unknown;
    if (d->trayOpen)
        return TrayState::TrayOpen;
    return d->disc ? TrayState::DiscPresent : TrayState::NoDisc;
}

QDBusConnection SimulatedDrive::udisksBus()
{
    QMutexLocker lock(&m_mutex);
    // With no bus set, this returns a QDBusConnection under a name that nothing here connects.
    return m_bus.value_or(QDBusConnection(QStringLiteral("kestrow-simulated-drive-no-bus")));
}

std::unique_ptr<DriveGrab> SimulatedDrive::grab(const QString& address, int flags, QString* why, bool* heldElsewhere)
{
    QString backing;
    {
        QMutexLocker lock(&m_mutex);
        Drive* d = byNode(address);
        if (!d) {
            *why = QStringLiteral("No such simulated drive: %1").arg(address);
            *heldElsewhere = false;
            return nullptr;
        }
        // Counted before the busy check, so a test sees the attempt even though it is refused.
        if (d->mounted)
            ++d->grabsWhileMounted;
        // libburn opens the node O_EXCL: refused while another program has
        // it, or while a file system of it is mounted.
        if (d->held || d->mounted) {
            const QString text = QStringLiteral("Cannot open busy device '%1'").arg(address);
            // A refusal queues a libburn-style SORRY message with errno EBUSY. The Grab messages
            // are flushed on refusal as well as on success.
            m_queue.append({0x00020001, QStringLiteral("SORRY"), text, EBUSY, false});
            *why = text;
            *heldElsewhere = true;
            m_queue += std::exchange(d->messages[static_cast<int>(When::Grab)], {});
            return nullptr;
        }
        backing = d->backing;
        m_queue += std::exchange(d->messages[static_cast<int>(When::Grab)], {});
    }
    bool ignored = false;
    // The real seam grabs the backing file as a stdio drive. Its own held-elsewhere answer is
    // dropped and false is reported.
    std::unique_ptr<DriveGrab> grab = DriveSeam::grab(QStringLiteral("stdio:") + backing, flags, why, &ignored);
    *heldElsewhere = false;
    if (grab) {
        QMutexLocker lock(&m_mutex);
        Drive* d = byNode(address);
        // The record is looked up again because the lock was let go for the real grab. It stores
        // the handle so that later seam calls passing only burn_drive* can find it.
        d->drive = grab->drive();
        ++d->locks;
        ++d->grabCount;
    }
    return grab;
}

void SimulatedDrive::release(std::unique_ptr<DriveGrab>& grab, bool eject)
{
    if (!grab)
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (Drive* d = byDrive(grab->drive())) {
            // Clamped at zero, and the handle is forgotten only when the last grab goes. Ejecting
            // opens the simulated tray and drops the disc, while the real release below is told
            // not to eject.
            d->locks = std::max(0, d->locks - 1);
            if (d->locks == 0)
                d->drive = nullptr;
            if (eject) {
                d->trayOpen = true;
                d->disc.reset();
            }
        }
    }
    DriveSeam::release(grab, false);
}

void SimulatedDrive::reassess(DriveGrab& grab)
{
    DriveSeam::reassess(grab);
}

DiscRead SimulatedDrive::readDisc(burn_drive* drive, burn_write_opts* writeOpts)
{
    Q_UNUSED(writeOpts);
    QMutexLocker lock(&m_mutex);
    DiscRead r;
    Drive* d = byDrive(drive);
    if (!d)
        return r;
    ++d->reads;
    if (d->trayOpen || !d->disc)
        return r;
    r.facts = d->disc->facts;
    r.sessions = d->disc->sessions;
    // Tracks equal sessions: one track per session.
    r.tracks = d->disc->sessions;
    // Used blocks round the backing file up to 2048-byte blocks: 5000 bytes gives (5000 + 2047) /
    // 2048 = 3. A blank disc reports 0 used. Free blocks are filled in only for blank or
    // appendable discs and never go below zero.
    const qint64 used = (QFileInfo(d->backing).size() + 2047) / 2048;
    r.blocksUsed = r.facts.status == DiscFacts::Status::Blank ? 0 : used;
    if (r.facts.status == DiscFacts::Status::Blank || r.facts.status == DiscFacts::Status::Appendable)
        r.blocksFree = std::max<qint64>(0, d->disc->capacityBlocks - r.blocksUsed);
    // Any disc that is not blank counts as erasable here, whatever its profile.
    r.erasable = r.facts.status != DiscFacts::Status::Blank;
    r.speeds = isCd(r.facts.profile) ? QVector<int>{1764, 7056} : QVector<int>{5540, 22160};
    return r;
}

QVector<Message> SimulatedDrive::drainMessages()
{
    // Library messages come first, then the simulation's queued ones in the order they were added.
    QVector<Message> messages = drainLibraryMessages();
    QMutexLocker lock(&m_mutex);
    messages += std::exchange(m_queue, {});
    return messages;
}

void SimulatedDrive::startWrite(burn_drive* drive, burn_write_opts* opts, burn_disc* disc, const WriteRequest& request)
{
    {
        QMutexLocker lock(&m_mutex);
        if (Drive* d = byDrive(drive)) {
            d->lastWrite = request;
            // Marks the write so phase() plays the closing stages after the real write goes idle,
            // and so wroteWell applies its result to the disc only once.
            d->stage = Drive::Stage::Data;
            d->writeResultPending = true;
            m_queue += std::exchange(d->messages[static_cast<int>(When::Write)], {});
        }
    }
    // The data really go to the backing file.
    DriveSeam::startWrite(drive, opts, disc, request);
}

void SimulatedDrive::startErase(burn_drive* drive, MediaPolicy::Erase how)
{
    QMutexLocker lock(&m_mutex);
    Drive* d = byDrive(drive);
    if (!d)
        return;
    d->lastErase = how;
    // No real erase starts; the next three phase() polls play it out.
    d->erasePolls = 3;
    m_queue += std::exchange(d->messages[static_cast<int>(When::Erase)], {});
}

DrivePhase SimulatedDrive::phase(burn_drive* drive, qint64* sector, qint64* sectors)
{
    {
        QMutexLocker lock(&m_mutex);
        Drive* d = byDrive(drive);
        if (d && d->erasePolls > 0) {
            const bool format = d->lastErase == MediaPolicy::Erase::Format;
            *sectors = 0x10000;
            *sector = 0x10000 / (d->erasePolls + 1);
            if (--d->erasePolls > 0)
                return format ? DrivePhase::Formatting : DrivePhase::Erasing;
            // Done: as libburn leaves the disc.
            if (d->disc) {
                DiscFacts& f = d->disc->facts;
                if (format) {
                    // Formatting keeps the backing file and only marks the disc formatted. Any
                    // other erase empties the file and clears sessions and damage.
                    d->formatted = true;
                    f.format = DiscFacts::Format::Formatted;
                } else {
                    QFile backing(d->backing);
                    (void)backing.open(QIODevice::WriteOnly | QIODevice::Truncate);
                    d->disc->sessions = 0;
                    f.damaged = 0;
                }
                f.status = DiscFacts::Status::Blank;
                // A fast blank leaves a sequential DVD-RW able to take one
                // closed session only (DAO): no incremental streaming.
                const bool incremental = !(f.profile == DVDRWSequential && d->lastErase == MediaPolicy::Erase::Fast);
                setCaps(f, incremental && d->incrementalStreaming);
            }
            return DrivePhase::Idle;
        }
        // With no write stage pending, the real phase is passed through unchanged.
        if (!d || d->stage == Drive::Stage::None)
            return DriveSeam::phase(drive, sector, sectors);
    }
    // The real phase is asked without the lock, and only an Idle answer lets the simulated stage
    // decide. The drive is looked up again since the lock was released.
    const DrivePhase real = DriveSeam::phase(drive, sector, sectors);
    QMutexLocker lock(&m_mutex);
    Drive* d = byDrive(drive);
    if (real != DrivePhase::Idle || !d)
        return real;
    switch (d->stage) {
    case Drive::Stage::Data:
        // Without a hold, the write ends at once. With a hold, the polls report ClosingTrack, then
        // ClosingSession, and stay in ClosingSession until releaseClosing.
        if (!d->holdClosing) {
            d->stage = Drive::Stage::None;
            return DrivePhase::Idle;
        }
        d->stage = Drive::Stage::ClosingTrack;
        return DrivePhase::ClosingTrack;
    case Drive::Stage::ClosingTrack:
        d->stage = Drive::Stage::ClosingSession;
        return DrivePhase::ClosingSession;
    case Drive::Stage::ClosingSession:
        if (!d->closingReleased)
            return DrivePhase::ClosingSession;
        d->stage = Drive::Stage::None;
        return DrivePhase::Idle;
    case Drive::Stage::None:
        break;
    }
    return DrivePhase::Idle;
}

bool SimulatedDrive::wroteWell(burn_drive* drive, bool session)
{
    const bool real = DriveSeam::wroteWell(drive, session);
    QMutexLocker lock(&m_mutex);
    Drive* d = byDrive(drive);
    // Track-level checks and drives outside the simulation get the real answer.
    if (!d || !session)
        return real;
    // A queued failure turns a good real write into a failed one.
    const bool well = real && !d->failNext;
    // Applied once per pending write, and a simulated write leaves the disc unchanged. After a
    // good write the disc gains a session and becomes appendable if overwritable or written
    // multi-session, else full; e.g. a blank DVD+R written without multi becomes Full with one
    // session.
    if (d->writeResultPending && d->disc && d->lastWrite) {
        d->writeResultPending = false;
        DiscFacts& f = d->disc->facts;
        if (well && !d->lastWrite->simulate) {
            ++d->disc->sessions;
            f.status = overwritable(f.profile) || d->lastWrite->multi ? DiscFacts::Status::Appendable : DiscFacts::Status::Full;
            setCaps(f, d->incrementalStreaming);
        } else if (!well && d->damageNext) {
            // READ TRACK INFORMATION: damage bit set, no valid NWA.
            f.damaged = 3;
            f.status = DiscFacts::Status::Appendable;
        }
        // The failure flags are used up by this write whether or not it failed.
        d->failNext = false;
        d->damageNext = false;
    }
    return well;
}

void SimulatedDrive::cancel(burn_drive* drive)
{
    // Passes straight to the real seam; the simulated stage is left as it is.
    DriveSeam::cancel(drive);
}
