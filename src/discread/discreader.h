#pragma once

// Reads what is on the disc in a burner of the libisoburn service: its
// sessions, the tree its last session shows, the contents of its files
// (restored to a folder of the user's), and the MD5 tags Kestrow records
// (checked). Also tells what an update burn of some items would write.
//
// A disc is untrusted input. A restore writes only inside the folder it is
// given: names that are empty, ".", ".." or hold "/" are refused; links on
// the disc are made again as links and never followed; nothing is written
// through an object that already exists at the destination (a taken name
// gets "name (2)", "name (3)" ...); set-user-ID, set-group-ID and sticky bits
// and special files (devices, pipes, sockets) are not restored.
//
// Threads: the public interface is the main thread's. Every libburn and
// libisofs call runs on the layer's worker thread (isoburnworker.h) while
// the device is held for the job, as a burn holds it; results arrive as the
// signals below, on the main thread, from the event loop. One job at a time
// per reader; stop() is seen by the worker between two reads of at most
// 1 MiB. A reader that goes away ends its job on the worker by itself.

#include "recording/drdevice.h"
#include "recording/drfsobject.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

class IsoburnDevice;
struct DiscReaderJob;

// One session of the disc, oldest first.
struct DiscSession {
    int number = 0; // counted from 1
    QString volumeName;
    QDateTime date; // when it was written; invalid when the disc does not say
    qint64 startBlock = 0;
    qint64 blocks = 0; // 2048-byte blocks
    bool operator==(const DiscSession&) const = default;
};

// One entry of the tree the last session shows.
struct DiscEntry {
    enum class Kind {
        File,
        Folder,
        Link,
        Special
    };
    // The names from the root down, raw bytes as on the disc.
    QList<QByteArray> components;
    Kind kind = Kind::File;
    qint64 size = 0; // a file's bytes; a folder's: the bytes of all below it
    QDateTime modified;
    // The session that wrote the file's data last; for a folder the newest
    // among the files below it. 0 when it cannot be told (empty files).
    int session = 0;
    quint32 mode = 0; // permission bits as Rock Ridge records them
    QString linkTarget;

    // The path for display: the names joined by "/", without a leading one.
    [[nodiscard]] QString path() const;
    [[nodiscard]] QString name() const;
};

struct DiscContents {
    QVector<DiscSession> sessions;
    QVector<DiscEntry> entries; // parents before their children
    QString error; // empty when the disc was read
};

struct RestoreResult {
    int restored = 0; // files, folders and links written
    // "path: reason" for each entry that was not restored, in the order met.
    QStringList problems;
    bool cancelled = false;
    QString error; // the whole restore could not run
};

struct CheckResult {
    int sessions = 0;
    int sessionsWithChecksum = 0;
    qint64 filesChecked = 0;
    // "Session n" or a file's path (with a leading "/"), each with its reason.
    QStringList damaged;
    bool cancelled = false;
    QString error;
    // The sentence that sums the result up for the user.
    [[nodiscard]] QString summary() const;
};

struct UpdateEstimate {
    qint64 changedEntries = 0;
    qint64 changedBytes = 0;
    qint64 totalBytes = 0;
    QString error;
};

class DiscReader final : public QObject
{
    Q_OBJECT
public:
    // A reader for a burner of the libisoburn service; nullptr for any other
    // device (a test's fake).
    [[nodiscard]] static std::unique_ptr<DiscReader> create(const DRDeviceRef& device);
    ~DiscReader() override;

    // Each starts one job; a call while a job runs is ignored (false).
    bool readContents();
    // Restores the entries (by their components) into folder, each under
    // its own name there.
    bool restore(const QList<QList<QByteArray>>& entries, const QString& folder);
    bool check();
    // What an update burn of the items would write onto the disc now.
    bool estimateUpdate(const QVector<DRFSObjectRef>& items);
    void stop();
    [[nodiscard]] bool isBusy() const { return m_busy; }

    // Why an update burn that would write nothing is not started.
    [[nodiscard]] static QString upToDateText();

    explicit DiscReader(std::shared_ptr<IsoburnDevice> device);
    // For the jobs' delivery on the main thread.
    void jobEnded() { m_busy = false; }

Q_SIGNALS:
    void contentsRead(const DiscContents& contents);
    // Bytes done of the job's total (restore and check).
    void progress(qint64 done, qint64 total);
    void restored(const RestoreResult& result);
    void checked(const CheckResult& result);
    void updateEstimated(const UpdateEstimate& estimate);

private:
    // Takes the device for a job; false (a failed result is delivered
    // later) when it is busy.
    bool begin(QString* why);

    std::shared_ptr<IsoburnDevice> m_device;
    std::shared_ptr<DiscReaderJob> m_job;
    bool m_busy = false;
};
