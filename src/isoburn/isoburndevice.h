#pragma once

// A burner of the libisoburn service: an optical drive that libburn found, or
// the disc-image burner, a libburn "stdio:" drive on one image file that
// behaves like an 80-minute rewritable CD. Internal to the engine
// (src/isoburn) and the disc reader (src/discread), which takes it for a job.
//
// Ownership: shared by the device objects (CCDR), the burn and erase jobs it
// starts and the worker thread's tasks for it. The disc-image burner is
// grabbed while exclusive access is held or a job runs, and its image file
// is locked (flock) for that time. An optical drive is grabbed only for a
// status read, a job or an eject and let go of in between, so that its tray
// button works while Kestrow shows it (libburn locks the tray on each grab).
// While exclusive access is held, a cheap look at the drive (no grab) each
// second notices a disc put in or taken out, and only then is the disc read.
// A drive whose disc is mounted is never grabbed: its status says so, and
// udisks2 is asked to unmount it when the burner is chosen or a job starts.
// Threads: the public interface is the main thread's. Every libburn call is
// made on the layer's worker thread (isoburnworker.h) through the worker*
// functions; their state is touched only there. Results come back to the
// main thread as queued calls, so no call here waits for a drive.
//
// The class lives in four files, one concern each:
//   isoburndevice.cpp          lifecycle: making, facts, exclusive access,
//                              eject, a job's start and end, the grab
//   isoburndevice_status.cpp   status reads: Status(), the poll of a held
//                              burner, publishing, the worker's disc read
//   isoburndevice_optical.cpp  an optical drive between jobs: mounts and
//                              udisks2, the cheap look each second
//   isoburndevice_image.cpp    the disc image: its lock, a file replaced,
//                              emptied or cut short
// isoburndevice_p.h holds what they share (the lock, the worker's side).

#include "isoburn/mediapolicy.h"
#include "isoburn/mediasnapshot.h"
#include "recording/drdevice.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace burn
{
struct burn_drive;
}
class UDisksUnmounter;
namespace IsoburnC
{
class Library;
class DriveGrab;
class DriveSeam;
}

// What the drive scan found out about an optical drive.
struct OpticalDriveFacts {
    QString address; // "/dev/sr0"
    QString vendor;
    QString product;
    QString revision;
    QString interconnect; // a kDRDevicePhysicalInterconnect... text
    QString location; // a kDRDevicePhysicalInterconnectLocation... text
    bool writesCDR = false;
    bool writesCDRW = false;
    bool writesDVD = false;
    // Found among the device nodes but not openable by this user (libburn
    // lists only drives it can open); group owns the node.
    bool noAccess = false;
    QString group;
};

class IsoburnDevice final : public QObject, public DRDevice, public std::enable_shared_from_this<IsoburnDevice>
{
    Q_OBJECT
public:
    // Blocks of the disc image: an 80-minute CD.
    static constexpr qint64 kImageCapacityBlocks = 359847;

    static std::shared_ptr<IsoburnDevice> createOptical(std::shared_ptr<IsoburnC::Library> library, const OpticalDriveFacts& facts);
    static std::shared_ptr<IsoburnDevice> createImage(std::shared_ptr<IsoburnC::Library> library, const QString& imagePath);
    ~IsoburnDevice() override;

    [[nodiscard]] CFDictionaryRef Info() const override;
    // The status last read (on the worker thread); never waits for the drive.
    [[nodiscard]] CFDictionaryRef Status() override;
    [[nodiscard]] int AcquireExclusiveAccess() override;
    void ReleaseExclusiveAccess() override;
    // Starts the eject on the worker thread and answers at once.
    [[nodiscard]] int EjectMedia() override;
    [[nodiscard]] DRBurnRef Burn() override;
    [[nodiscard]] DREraseRef Erase() override;

    // --- for the burn and erase jobs of this device, main thread ---
    [[nodiscard]] bool isImage() const { return m_isImage; }
    // The image file's path (for the disc-image burner).
    [[nodiscard]] QString imagePath() const { return m_isImage ? m_address : QString(); }
    // Makes the device ready for a job as far as the main thread can: not
    // busy with another one, usable by this user, not mounted (udisks2 is
    // asked to unmount), the image locked. 0, or an error code with its text.
    // The job then grabs the drive on the worker thread (workerGrab).
    [[nodiscard]] quint32 beginJob(QString* why);
    // Ends the job: publishes the disc's status read at the job's end, then
    // ejects when asked, and lets go of a grab taken only for the job.
    // mountAfter: a session was written; udisks2 is asked to mount it when
    // the disc stays in.
    void endJob(bool eject, const std::optional<MediaSnapshot>& finalStatus = std::nullopt, bool mountAfter = false);

    // The descriptor of the image's lock while it is held, else -1.
    [[nodiscard]] int imageLockFd() const;
    // Whether path names the file open as fd (same device and inode).
    [[nodiscard]] static bool sameFile(const QString& path, int fd);
    // Publishes a status read during a job (when it differs from the last).
    void publishStatus(const MediaSnapshot& snapshot) { publish(snapshot, false); }
    // The C-call seam for this device: the real one for the disc image, the
    // installed one (a simulated drive in tests) for an optical drive.
    [[nodiscard]] IsoburnC::DriveSeam& seam() const;

    // --- worker thread only ---
    // Grabs the drive (for a job or a status read); true when it is held.
    bool workerGrab(QString* why);
    [[nodiscard]] burn::burn_drive* workerDrive() const;
    // Re-reads drive and disc (stale after a write or erase) and answers the
    // new snapshot.
    MediaSnapshot workerReassess();
    // The media policy of the disc as the last read found it.
    [[nodiscard]] MediaPolicy workerPolicy() const;
    // Lets go of the drive (an optical drive between jobs).
    void workerRelease(bool eject);
    // Empties the image file through lockFd, the descriptor of the image's
    // lock (imageLockFd(), taken on the main thread while the job runs); the
    // drive is grabbed again afterwards. False with a reason on failure.
    bool workerTruncateImage(int lockFd, QString* why);

    // The marker kept in the application-use field of a session's volume
    // descriptor when the session closed the disc.
    static const QByteArray& closedMarker();

    // Use createOptical or createImage.
    IsoburnDevice(std::shared_ptr<IsoburnC::Library> library, bool isImage, const QString& address, const OpticalDriveFacts& facts);

private:
    struct ImageLock;
    struct WorkerSide;

    // --- lifecycle (isoburndevice.cpp), main thread ---
    // Whether the drive's device node can be opened for this program's use
    // now, without waiting for the drive: it exists and this user may open
    // it (one another program holds is taken all the same, and shown in
    // use). False with a sentence for the user.
    bool probeNode(QString* why) const;
    void dropDrive();
    // Checks the device node again; true once this user may open it.
    bool accessGranted();

    // --- status reads (isoburndevice_status.cpp) ---
    // main thread
    void poll();
    void publish(const MediaSnapshot& read, bool always);
    // Reads the status of a burner just acquired, on the worker, and
    // publishes it.
    void readStatusWhileHeld();
    // Publishes the state of an image that cannot be held (in use, not
    // writable), without media info.
    void publishImageProblem();
    // worker thread
    MediaSnapshot workerReadSnapshot();

    // --- an optical drive between jobs (isoburndevice_optical.cpp) ---
    // main thread
    [[nodiscard]] bool isMounted() const;
    // chosen: the burner was just chosen (exclusive access not yet counted).
    void pollOptical(bool chosen = false);
    // Asks udisks2 to unmount the drive's disc (when the burner is chosen).
    void requestUnmount();
    // Asks udisks2 to mount the drive's disc (after a burn, for the file
    // manager to show the new session).
    void requestMount();
    UDisksUnmounter& unmounter();
    // worker thread
    // Whether the disc must be read again: always for the image; for an
    // optical drive only when the drive's own state (disc, no disc, tray
    // open) changed since the last look, nothing is known yet, or another
    // program that held it let go of it.
    bool workerMediumMayHaveChanged();
    // An optical drive's status read between jobs: a cheap look first; the
    // drive is grabbed only when a disc is in and no other program holds
    // it, and let go of at once.
    MediaSnapshot workerLook();
    // The reason a drive another program holds gives in the burner's info.
    [[nodiscard]] QString inUseText() const;

    // --- the disc image (isoburndevice_image.cpp) ---
    // main thread
    bool lockImage(QString* why);
    // Whether the image path no longer names the file this device holds
    // (another program renamed a file over it, or removed it).
    [[nodiscard]] bool imageReplaced() const;
    // Lets go of the file the path no longer names and takes up the one now
    // there (a blank disc when there is none): lock and grab anew.
    void takeUpReplacedImage();
    // Whether the image held for reading only may now be written.
    [[nodiscard]] bool imageBecameWritable() const;
    // worker thread
    // Whether the image's last session (at msc1) is whole: its header can be
    // read and the file does not end before the session does.
    bool workerLastSessionReadable(burn::burn_drive* d, int msc1);

    std::shared_ptr<IsoburnC::Library> m_library;
    const bool m_isImage;
    const QString m_address; // device file, or image path
    const OpticalDriveFacts m_facts;

    // main thread
    std::unique_ptr<ImageLock> m_lock;
    int m_grants = 0;
    bool m_jobRunning = false;
    bool m_noAccess = false;
    bool m_pollInFlight = false;
    int m_releasesPending = 0; // releases of the grab queued on the worker
    bool m_readNow = false; // the next poll reads the disc whatever the tray says
    bool m_ejectWhenUnmounted = false; // Eject was pressed on a mounted disc
    QString m_accessProblem; // why the last acquire was refused
    QString m_imageProblem; // the kKestrowMediaProblem... of that refusal
    QString m_mediaProblem; // why the disc last published cannot be used
    std::unique_ptr<UDisksUnmounter> m_unmounter; // made on the first mounted disc
    std::optional<MediaSnapshot> m_lastPublished;
    QTimer m_pollTimer;

    // worker thread
    std::unique_ptr<WorkerSide> w;
};
