// The read-back check on the worker thread (see isoburnburn_p.h): the
// session's MD5 tag found at its end, the session read in large steps and
// hashed beside the reading, the sums compared.

#include "isoburn/isoburnburn_p.h"

#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include <future>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace IsoburnC;

namespace
{
// Blocks read per step of the read-back check (1 MiB): large sequential
// reads, and an abort is seen between two of them even on a slow drive.
constexpr int kVerifyBlocksPerStep = 512;

struct Md5Deleter {
    void operator()(void* context) const
    {
        char ignored[16];
        iso_md5_end(&context, ignored);
    }
};
using Md5Ptr = std::unique_ptr<void, Md5Deleter>;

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
} // namespace

namespace IsoburnBurnWork
{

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

} // namespace IsoburnBurnWork
