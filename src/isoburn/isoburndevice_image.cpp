// IsoburnDevice's disc image: the lock on its file, noticing a file
// replaced or made writable by another program, emptying it for an erase,
// and whether its last session is whole.

#include "isoburn/isoburndevice_p.h"

#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace IsoburnC;

// Opens or creates the image, falls back to a read-only open, checks that it is a regular file,
// then takes a non-blocking flock: exclusive when writable, shared when read-only. On each early
// return the descriptor already opened is closed by ImageLock's destructor as lock goes out of
// scope.
std::unique_ptr<IsoburnDevice::ImageLock> IsoburnDevice::ImageLock::take(const QString& path, QString* why, QString* problem)
{
    // Cleared so that a writable lock reports no problem; a read-only lock leaves "not writable"
    // here beside a non-null result.
    problem->clear();
    if (QFileInfo(path).isDir()) {
        *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" is a folder, not a file. Move the folder away to use the disc image.")
                   .arg(path);
        *problem = kKestrowMediaProblemNotWritable;
        return nullptr;
    }
    // The folder is made first so that O_CREAT can create an image whose folder does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    auto lock = std::make_unique<ImageLock>();
    lock->fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock->fd < 0) {
        // errno is saved before translate and strerror run, since they may change it.
        const int error = errno;
        const QString reason = error == EROFS ? QCoreApplication::translate("IsoburnDevice", "it is on a read-only file system")
                                              : QStringLiteral("%1").arg(QString::fromLocal8Bit(std::strerror(error)).toLower());
        *problem = kKestrowMediaProblemNotWritable;
        // Readable all the same: its sessions can be shown.
        lock->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (lock->fd < 0) {
            *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" cannot be created or written: %2.").arg(path, reason);
            return nullptr;
        }
        lock->readOnly = true;
        *why = QCoreApplication::translate("IsoburnDevice",
                                           "The disc image \"%1\" cannot be written: %2. Its sessions can be read, but nothing can be added to it or erased.")
                   .arg(path, reason);
    }
    struct stat info {
    };
    if (::fstat(lock->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" is not a regular file.").arg(path);
        *problem = kKestrowMediaProblemNotWritable;
        return nullptr;
    }
    // LOCK_NB makes a lock held by another program fail at once instead of blocking the main
    // thread.
    if (::flock(lock->fd, (lock->readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" is in use by another program.").arg(path);
        *problem = kKestrowMediaProblemInUse;
        return nullptr;
    }
    return lock;
}

const QByteArray& IsoburnDevice::closedMarker()
{
    static const QByteArray marker = QByteArrayLiteral("KESTROW-CLOSED-DISC");
    return marker;
}

bool IsoburnDevice::lockImage(QString* why)
{
    // An optical drive needs no lock, and an image already locked keeps its lock.
    if (!m_isImage || m_lock)
        return true;
    QString problem;
    QString sentence;
    m_lock = ImageLock::take(m_address, &sentence, &problem);
    // Both fields are overwritten on each attempt, so a success clears an earlier refusal's
    // reason; a read-only lock keeps its sentence.
    m_imageProblem = problem;
    m_accessProblem = sentence;
    if (why)
        *why = sentence;
    return m_lock != nullptr;
}

bool IsoburnDevice::imageBecameWritable() const
{
    // access() looks at the path as it is now, so a file made writable since the read-only open is
    // noticed; poll then drops the lock to open it again for writing.
    return m_lock && m_lock->readOnly && ::access(QFile::encodeName(m_address).constData(), W_OK) == 0;
}

bool IsoburnDevice::sameFile(const QString& path, int fd)
{
    struct stat atPath {
    };
    struct stat held {
    };
    // Device and inode together identify a file: a path that was removed fails the stat, and one
    // renamed over gives a different inode. A negative fd answers false.
    return fd >= 0 && ::stat(QFile::encodeName(path).constData(), &atPath) == 0 && ::fstat(fd, &held) == 0 && atPath.st_dev == held.st_dev
        && atPath.st_ino == held.st_ino;
}

bool IsoburnDevice::imageReplaced() const
{
    return m_isImage && m_lock && !sameFile(m_address, m_lock->fd);
}

void IsoburnDevice::takeUpReplacedImage()
{
    qCInfo(lcBurner).noquote() << "the disc image was replaced or removed by another program:" << m_address;
    auto self = shared_from_this();
    // libburn calls belong on the worker, so the release of the old file's grab is posted there.
    IsoburnWorker::post([self] {
        self->workerRelease(false);
    });
    // Resetting closes the old descriptor and drops its flock; lockImage then opens the path,
    // creating a blank file when nothing is there.
    m_lock.reset();
    QString why;
    if (!lockImage(&why))
        qCInfo(lcBurner).noquote() << why;
}

int IsoburnDevice::imageLockFd() const
{
    return m_lock ? m_lock->fd : -1;
}

// ---- worker thread ----

bool IsoburnDevice::workerLastSessionReadable(burn_drive* d, int msc1)
{
    struct stat info {
    };
    WorkerSide::TreeCheck now;
    if (::stat(QFile::encodeName(m_address).constData(), &info) == 0) {
        // When stat fails, size and modification time stay -1.
        now.size = info.st_size;
        now.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    now.msc1 = msc1;
    if (w->treeCheck) {
        WorkerSide::TreeCheck last = *w->treeCheck;
        // readable is set on the copy so that only size, modification time and msc1 are compared;
        // an unchanged file returns the cached answer without reading the header again.
        last.readable = true;
        if (last == now)
            return w->treeCheck->readable;
    }
    // The session's header gives its size: a file that ends before the
    // session does was cut short. (Reading the tree itself here would be a
    // second image read within one grab, which isoburn does not free.)
    QByteArray head(65536, '\0');
    int blocks = 0;
    // Rounds up to whole 2048-byte blocks: a 5000-byte file counts as 3 blocks.
    const qint64 fileBlocks = (now.size + 2047) / 2048;
    // Whole only when the header gives a positive size and the session ends within the file: msc1
    // 100 with 50 blocks needs at least 150 file blocks.
    now.readable = msc1 >= 0 && isoburn_read_iso_head(d, msc1, &blocks, head.data(), 0) > 0 && blocks > 0 && msc1 + qint64{blocks} <= fileBlocks;
    drainMessages();
    w->treeCheck = now;
    return now.readable;
}

bool IsoburnDevice::workerTruncateImage(int fd, QString* why)
{
    if (!m_isImage || fd < 0) {
        *why = QCoreApplication::translate("IsoburnDevice", "Only the disc image can be emptied.");
        return false;
    }
    // The grab is let go of before the file is cut, then taken again below.
    workerRelease(false);
    const bool done = ::ftruncate(fd, 0) == 0;
    if (!done)
        *why = QCoreApplication::translate("IsoburnDevice", "The disc image \"%1\" cannot be emptied: %2")
                   .arg(m_address, QString::fromLocal8Bit(std::strerror(errno)));
    QString grabWhy;
    // The grab is retaken even when the truncate failed; its reason replaces the truncate's only
    // when the truncate succeeded, so the first error is the one reported.
    if (!workerGrab(&grabWhy) && done) {
        *why = grabWhy;
        return false;
    }
    return done;
}
