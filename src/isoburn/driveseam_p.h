#pragma once

// Private to src/isoburn: the seam between the optical-drive code of the
// libisoburn service and the C libraries and the system. Every call the
// device, burn and erase classes make about an optical drive's state goes
// through the installed DriveSeam: grab and release, the status read, the
// start of a write, an erase or a format and their progress, the library's
// messages, and, on the main thread, the cheap looks that need no grab
// (whether the disc is mounted, whether the drive has a disc or an open
// tray) and the bus udisks2 is asked on.
//
// The program uses LibburnSeam, which makes the real calls. Tests install a
// simulated drive (tests/burner/simulateddrive.*) that answers as libburn
// documents for each profile. The disc-image burner always makes the real
// calls: its behaviour does not depend on what is installed.
//
// Threads: the functions marked worker run on the layer's worker thread
// (isoburnworker.h); the others on the main thread.

#include "isoburn/isoburnc_p.h"
#include "isoburn/mediapolicy.h"

#include <QDBusConnection>
#include <QString>
#include <QVector>

#include <memory>

namespace IsoburnC
{

// What a cheap look at a drive, without grabbing it, tells.
enum class TrayState {
    Unknown,
    NoDisc,
    TrayOpen,
    NotReady,
    DiscPresent
};

// Everything the status read learns about a grabbed drive's disc.
struct DiscRead {
    DiscFacts facts;
    int sessions = 0;
    int tracks = 0;
    qint64 blocksUsed = 0;
    qint64 blocksFree = 0;
    bool erasable = false; // isoburn_disc_erasable
    QVector<int> speeds; // kB/s, ascending
};

// What the drive is busy with (burn_drive_get_status).
enum class DrivePhase {
    Idle,
    Writing,
    ClosingTrack, // BURN_DRIVE_CLOSING_TRACK
    ClosingSession, // BURN_DRIVE_CLOSING_SESSION, BURN_DRIVE_WRITING_LEADOUT
    Formatting, // BURN_DRIVE_FORMATTING
    Erasing, // BURN_DRIVE_ERASING
    Other // spawning, reading, grabbing, ...
};

// What a session's write is asked to do.
struct WriteRequest {
    bool multi = false;
    bool simulate = false;
    int speed = 0; // kB/s, 0 the drive's fastest
    int paddingKiB = 0;
};

class DriveSeam
{
public:
    virtual ~DriveSeam();

    // The seam in use: LibburnSeam unless a test installed another.
    static DriveSeam& current();
    // Installs a seam (null: the real one again). Tests only, while no
    // task of the layer runs.
    static void install(std::shared_ptr<DriveSeam> seam);

    // The real calls, whatever is installed (the disc-image burner's).
    static DriveSeam& real();

    // --- any thread: no grab, no wait ---
    // Whether a file system on the drive's node is mounted.
    [[nodiscard]] virtual bool isMounted(const QString& node);
    // The drive's own answer to TEST UNIT READY, read beside any other user.
    [[nodiscard]] virtual TrayState trayState(const QString& node);
    // Whether another program holds the drive (or a disc of it is mounted):
    // an exclusive open, as libburn's, refused at once with EBUSY. Nothing
    // waits, so it may be asked each second where libburn's grab would
    // retry for seconds before giving up.
    [[nodiscard]] virtual bool heldElsewhere(const QString& node);
    // --- main thread ---
    // The bus on which udisks2 is asked to unmount and mount discs.
    [[nodiscard]] virtual QDBusConnection udisksBus();

    // --- worker ---
    // Grabs the drive at address; null with the library's reason, and
    // heldElsewhere set when another program holds the drive (libburn's
    // "Cannot open busy device").
    virtual std::unique_ptr<DriveGrab> grab(const QString& address, int flags, QString* why, bool* heldElsewhere);
    // Lets go of the drive (the tray unlocks), ejecting when asked.
    virtual void release(std::unique_ptr<DriveGrab>& grab, bool eject);
    // Re-reads the drive's and disc's state after a write or erase.
    virtual void reassess(DriveGrab& grab);
    // The disc's status read. writeOpts: the burn's own options, which the
    // free space depends on; null for the status shown between burns.
    virtual DiscRead readDisc(burn_drive* drive, burn_write_opts* writeOpts);
    // Every queued message of libburn and libisofs.
    virtual QVector<Message> drainMessages();
    // Starts a session's write; returns at once.
    virtual void startWrite(burn_drive* drive, burn_write_opts* opts, burn_disc* disc, const WriteRequest& request);
    // Starts an erase of the kind the media policy chose; returns at once.
    virtual void startErase(burn_drive* drive, MediaPolicy::Erase how);
    // What the drive is busy with, and how far it is (sector of sectors;
    // 0 of 0 when unknown).
    virtual DrivePhase phase(burn_drive* drive, qint64* sector, qint64* sectors);
    // burn_drive_wrote_well (isoburn_drive_wrote_well after a session).
    virtual bool wroteWell(burn_drive* drive, bool session);
    // Asks a running write to stop.
    virtual void cancel(burn_drive* drive);
};

// The real calls (the default seam).
class LibburnSeam : public DriveSeam
{
};

} // namespace IsoburnC
