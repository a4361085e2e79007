// The worker side of Check Disc: every session read to its end and its MD5
// compared with the session tag libisofs wrote at its end, then every file of
// the last session's tree that carries an MD5 (AAIP) read and compared.

#include "discread/discreader_p.h"
#include "isoburn/isoburnworker.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

using namespace IsoburnC;

namespace DiscReaderWork
{

namespace
{
constexpr int kBlock = 2048;
// Blocks per read: large sequential reads, and an abort is seen between two.
constexpr int kBlocksPerRead = 512;
const char* const Changed = QT_TRANSLATE_NOOP("DiscCheck", "the data read back differ from the checksum recorded when it was written.");

struct Md5 {
    void* context = nullptr;
    Md5() { iso_md5_start(&context); }
    ~Md5()
    {
        if (context) {
            char ignored[16];
            iso_md5_end(&context, ignored);
        }
    }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void add(const char* data, int length) { iso_md5_compute(context, const_cast<char*>(data), length); }
    // The sum so far; the context goes on.
    QByteArray sum() const
    {
        void* copy = nullptr;
        char out[16] = {};
        if (iso_md5_clone(context, &copy) == 1)
            iso_md5_end(&copy, out);
        return QByteArray(out, 16);
    }
};

struct Checker {
    burn_drive* drive;
    const std::atomic<bool>& abort;
    const Progress& progress;
    CheckResult* result;
    qint64 total = 0;
    qint64 done = 0;
    QByteArray buffer = QByteArray(qsizetype{kBlocksPerRead} * kBlock, Qt::Uninitialized);

    bool stopped()
    {
        if (abort.load())
            result->cancelled = true;
        return result->cancelled;
    }

    // Reads blocks [from, from + count) into buffer; false at a read error
    // or when stopped.
    bool read(qint64 from, int count)
    {
        // A slow drive for tests, in slices so that a stop is seen at once.
        for (qint64 wait = qint64{IsoburnWorker::readDelayMsPer8MiB()} * count / 4096; wait > 0; wait -= 50) {
            if (stopped())
                return false;
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(wait, 50)));
        }
        off_t got = 0;
        // bit1: no error message of libburn's own for a read error.
        const int r = burn_read_data(drive, static_cast<off_t>(from) * kBlock, buffer.data(), static_cast<off_t>(count) * kBlock, &got, 2);
        drainMessages();
        return r > 0;
    }

    // The MD5 of blocks [from, to); empty on a read error (*badBlock set).
    QByteArray md5Of(qint64 from, qint64 to, qint64* badBlock)
    {
        Md5 md5;
        for (qint64 next = from; next < to;) {
            if (stopped())
                return {};
            const int count = static_cast<int>(std::min<qint64>(kBlocksPerRead, to - next));
            if (!read(next, count)) {
                if (!stopped())
                    *badBlock = next;
                return {};
            }
            md5.add(buffer.constData(), count * kBlock);
            next += count;
        }
        return md5.sum();
    }

    // Looks at one block of session s for its session tag; true when it is
    // the tag (the session's end), which is then compared.
    bool tagged(const DiscSession& s, char* block, qint64 lba, const Md5& md5)
    {
        int type = 0;
        uint32_t pos = 0;
        uint32_t rangeStart = 0;
        uint32_t rangeSize = 0;
        uint32_t nextTag = 0;
        char recorded[16] = {};
        // flag 1: only session tags. A tag elsewhere than where it says it
        // is is file data that looks like one.
        if (iso_util_decode_md5_tag(block, &type, &pos, &rangeStart, &rangeSize, &nextTag, recorded, 1) != 1 || type != 1 || pos != lba)
            return false;
        const QString name = QCoreApplication::translate("DiscCheck", "Session %1").arg(s.number);
        ++result->sessionsWithChecksum;
        QByteArray actual;
        if (rangeStart == s.startBlock) {
            actual = md5.sum();
        } else {
            // The tag counts from elsewhere (the first session of a file or
            // of an overwritable disc): read that range.
            qint64 bad = -1;
            actual = md5Of(rangeStart, lba, &bad);
            if (bad >= 0) {
                result->damaged.append(QCoreApplication::translate("DiscCheck", "%1: it cannot be read at block %2.").arg(name).arg(bad));
                return true;
            }
        }
        if (!stopped() && actual != QByteArray(recorded, 16))
            result->damaged.append(QStringLiteral("%1: %2").arg(name, QCoreApplication::translate("DiscCheck", Changed)));
        return true;
    }

    void session(const DiscSession& s)
    {
        Md5 md5;
        const qint64 end = s.startBlock + s.blocks;
        for (qint64 next = s.startBlock; next < end;) {
            if (stopped())
                return;
            const int count = static_cast<int>(std::min<qint64>(kBlocksPerRead, end - next));
            if (!read(next, count)) {
                if (!stopped())
                    result->damaged.append(QCoreApplication::translate("DiscCheck", "Session %1: it cannot be read at block %2.").arg(s.number).arg(next));
                return;
            }
            for (int i = 0; i < count; ++i) {
                char* block = buffer.data() + qsizetype{i} * kBlock;
                if (tagged(s, block, next + i, md5))
                    return;
                md5.add(block, kBlock);
            }
            next += count;
            done += qint64{count} * kBlock;
            progress(std::min(done, total), total);
        }
        // No tag within the size the session records: look a few blocks
        // further, where a reader of the size alone would not.
        for (qint64 lba = end; lba < end + 32 && !stopped(); ++lba) {
            if (!read(lba, 1))
                return;
            if (tagged(s, buffer.data(), lba, md5))
                return;
            md5.add(buffer.constData(), kBlock);
        }
    }

    void file(IsoImage* image, IsoFile* file, const QString& path)
    {
        char recorded[16] = {};
        if (iso_file_get_md5(image, file, recorded, 0) != 1)
            return;
        ++result->filesChecked;
        IsoStream* stream = iso_file_get_stream(file);
        int r = stream ? iso_stream_open(stream) : -1;
        if (r < 0) {
            result->damaged.append(QCoreApplication::translate("DiscCheck", "/%1: it cannot be read: %2").arg(path, describe(r)));
            return;
        }
        Md5 md5;
        bool readable = true;
        for (;;) {
            if (stopped())
                break;
            r = iso_stream_read(stream, buffer.data(), static_cast<size_t>(buffer.size()));
            if (r < 0) {
                result->damaged.append(QCoreApplication::translate("DiscCheck", "/%1: it cannot be read: %2").arg(path, describe(r)));
                readable = false;
                break;
            }
            if (r == 0)
                break;
            md5.add(buffer.constData(), r);
            done += r;
            progress(std::min(done, total), total);
        }
        iso_stream_close(stream);
        drainMessages();
        if (readable && !stopped() && md5.sum() != QByteArray(recorded, 16))
            result->damaged.append(QStringLiteral("/%1: %2").arg(path, QCoreApplication::translate("DiscCheck", Changed)));
    }

    void files(IsoImage* image, IsoDir* dir, const QString& prefix)
    {
        IsoDirIter* iter = nullptr;
        if (iso_dir_get_children(dir, &iter) != 1)
            return;
        IsoNode* node = nullptr;
        while (iso_dir_iter_next(iter, &node) == 1 && !stopped()) {
            const QString path = prefix + QString::fromUtf8(iso_node_get_name(node));
            if (iso_node_get_type(node) == LIBISO_DIR)
                files(image, reinterpret_cast<IsoDir*>(node), path + QLatin1Char('/'));
            else if (iso_node_get_type(node) == LIBISO_FILE)
                file(image, reinterpret_cast<IsoFile*>(node), path);
        }
        iso_dir_iter_free(iter);
    }
};

qint64 checkedBytes(IsoImage* image, IsoDir* dir)
{
    qint64 sum = 0;
    IsoDirIter* iter = nullptr;
    if (iso_dir_get_children(dir, &iter) != 1)
        return 0;
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        if (iso_node_get_type(node) == LIBISO_DIR)
            sum += checkedBytes(image, reinterpret_cast<IsoDir*>(node));
        else if (iso_node_get_type(node) == LIBISO_FILE && iso_file_get_md5(image, reinterpret_cast<IsoFile*>(node), nullptr, 1) == 1)
            sum += iso_file_get_size(reinterpret_cast<IsoFile*>(node));
    }
    iso_dir_iter_free(iter);
    return sum;
}
} // namespace

void check(burn_drive* drive, const QVector<DiscSession>& sessions, const std::atomic<bool>& abort, const Progress& progress, CheckResult* result)
{
    result->sessions = static_cast<int>(sessions.size());
    if (sessions.isEmpty()) {
        result->error = QCoreApplication::translate("DiscCheck", "The disc holds no session.");
        return;
    }
    QString why;
    const ImagePtr image = readImage(drive, &why);
    Checker checker{drive, abort, progress, result};
    for (const DiscSession& s : sessions)
        checker.total += s.blocks * kBlock;
    if (image)
        checker.total += checkedBytes(image.get(), iso_image_get_root(image.get()));
    progress(0, checker.total);
    for (const DiscSession& s : sessions) {
        if (checker.stopped())
            return;
        const qint64 before = checker.done;
        checker.session(s);
        checker.done = before + s.blocks * kBlock;
        progress(std::min(checker.done, checker.total), checker.total);
    }
    if (!image) {
        result->damaged.append(QCoreApplication::translate("DiscCheck", "The tree of the last session cannot be read: %1").arg(why));
        return;
    }
    checker.files(image.get(), iso_image_get_root(image.get()), QString());
    progress(checker.total, checker.total);
}

} // namespace DiscReaderWork
