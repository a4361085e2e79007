#pragma once

// A simulated optical drive behind the disc recording layer's C-call seam
// (burner/driveseam_p.h), for tests of the real device, burn and erase
// classes without a burner.
//
// Each drive has a device node (a plain file in the test's folder, so that
// the device's own checks of the node pass) and a backing file on which a
// real libburn "stdio:" drive is grabbed: sessions are really laid out,
// written and read back there. What libburn would say about the disc is the
// script's: its profile and status, burn_disc_get_multi_caps's answers, its
// format state and damage bit, as libburn's source answers for each profile
// (see discFor). The script also holds the tray (which a grab locks, as
// libburn's "prevent medium removal" does), a mount by the desktop, another
// program holding the drive, messages queued at a grab, a write or an
// erase, a write that fails, and closing phases that last until released.
//
// Every call the layer makes is counted; a grab while the disc is mounted,
// which libburn never survives well, is counted apart.
//
// Threads: scripted from the main thread; the seam's calls come from the
// layer's worker. Everything is guarded by one mutex.

#include "isoburn/driveseam_p.h"

#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVector>

#include <optional>

class SimulatedDrive final : public IsoburnC::DriveSeam
{
public:
    // The profiles the simulation knows, by libburn's numbers.
    enum Profile {
        CDR = 0x09,
        CDRW = 0x0a,
        DVDR = 0x11,
        DVDRAM = 0x12,
        DVDRWRestricted = 0x13,
        DVDRWSequential = 0x14,
        DVDRDL = 0x15,
        DVDPlusRW = 0x1a,
        DVDPlusR = 0x1b,
        BDR = 0x41,
        BDRE = 0x43
    };

    struct Disc {
        DiscFacts facts;
        qint64 capacityBlocks = 0;
        int sessions = 0;
    };

    // A disc of this profile and status as libburn reports it in a drive
    // that offers TAO (feature 21h) and simulation on CD; unformatted only
    // for BD-RE, DVD+RW and DVD-RAM when asked.
    static Disc discFor(int profile, DiscFacts::Status status, bool unformatted = false, bool incrementalStreaming = true);

    // Messages scripted to come with an event.
    enum class When {
        Grab,
        Write,
        Erase
    };

    explicit SimulatedDrive(const QString& folder);
    ~SimulatedDrive() override;

    // Adds a drive with an empty, closed tray; answers its node.
    QString addDrive(const QString& name);

    // --- script (main thread) ---
    void insert(const QString& node, const Disc& disc);
    // The drive's own eject button: opens the tray (the disc comes out)
    // unless a grab has locked it; closes an open tray. False when locked.
    bool pressTrayButton(const QString& node);
    void setMounted(const QString& node, bool mounted);
    void setHeldElsewhere(const QString& node, bool held);
    void queueMessages(const QString& node, When when, const QVector<IsoburnC::Message>& messages);
    // The next write ends without success (libburn's wrote_well 0); with
    // damage, the disc's next track is left damaged as by an interrupted
    // write on write-once media.
    void failNextWrite(const QString& node, bool damage);
    // Writes report their closing phases, and stay in the session's closing
    // until releaseClosing is called.
    void holdClosing(const QString& node, bool hold);
    void releaseClosing(const QString& node);
    void setUdisksBus(const QDBusConnection& bus);

    // --- what happened ---
    [[nodiscard]] bool grabbed(const QString& node) const;
    [[nodiscard]] int grabCount(const QString& node) const;
    [[nodiscard]] int grabsWhileMounted(const QString& node) const;
    [[nodiscard]] int discReads(const QString& node) const;
    [[nodiscard]] std::optional<IsoburnC::WriteRequest> lastWrite(const QString& node) const;
    [[nodiscard]] std::optional<MediaPolicy::Erase> lastErase(const QString& node) const;
    [[nodiscard]] bool formatted(const QString& node) const;
    [[nodiscard]] bool inClosing(const QString& node) const;
    [[nodiscard]] Disc disc(const QString& node) const;

    // --- the seam ---
    bool isMounted(const QString& node) override;
    IsoburnC::TrayState trayState(const QString& node) override;
    bool heldElsewhere(const QString& node) override;
    QDBusConnection udisksBus() override;
    std::unique_ptr<IsoburnC::DriveGrab> grab(const QString& address, int flags, QString* why, bool* heldElsewhere) override;
    void release(std::unique_ptr<IsoburnC::DriveGrab>& grab, bool eject) override;
    void reassess(IsoburnC::DriveGrab& grab) override;
    IsoburnC::DiscRead readDisc(burn::burn_drive* drive, burn::burn_write_opts* writeOpts) override;
    QVector<IsoburnC::Message> drainMessages() override;
    void startWrite(burn::burn_drive* drive, burn::burn_write_opts* opts, burn::burn_disc* disc, const IsoburnC::WriteRequest& request) override;
    void startErase(burn::burn_drive* drive, MediaPolicy::Erase how) override;
    IsoburnC::DrivePhase phase(burn::burn_drive* drive, qint64* sector, qint64* sectors) override;
    bool wroteWell(burn::burn_drive* drive, bool session) override;
    void cancel(burn::burn_drive* drive) override;

private:
    struct Drive;
    Drive* byNode(const QString& node) const;
    Drive* byDrive(burn::burn_drive* drive) const;

    mutable QMutex m_mutex;
    QString m_folder;
    QHash<QString, Drive*> m_drives;
    QVector<IsoburnC::Message> m_queue;
    std::optional<QDBusConnection> m_bus;
};
