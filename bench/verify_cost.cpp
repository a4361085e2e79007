// What the read-back check adds to a burn: (a burn with verify) − (the same
// burn without), against `md5sum` of the bytes of the session that burn
// wrote (cut from the image with dd; xorriso's table of contents gives the
// session's start and size). Each burn writes a tree of about 500 MiB (four
// big files and 500 small ones) to a fresh disc image through the device
// object, from Burn() to the Done notification. The two burns alternate
// which goes first; the md5sum follows the burn without verify, whose image
// it reads while that is still as fresh in the page cache as the one the
// read-back reads. Reported: the median of the per-round ratios
// (verify's cost / md5sum's time); goal <= 1.2.
// Usage: verify_cost [--rounds N] [--work FOLDER]  (default: 3 rounds, the
// temporary folder; exit status 1 when the goal is missed)

#include "burner/ccallbackinterface.h"
#include "burner/ccdr.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{

constexpr double kGoal = 1.2;
constexpr int kTimeoutMs = 10 * 60 * 1000;

struct EndWatcher final : CCallBackInterface {
    void CBGotMedia(const QString& name, const CFDictionaryRef& info) override
    {
        if (name != kDRBurnStatusChangedNotification)
            return;
        const CFStringRef state = info->stringValue(kDRStatusStateKey);
        if (state && state->value() == kDRStatusStateVerifying && !verifyingAt)
            verifyingAt = clock.nsecsElapsed();
        if (const CFDictionaryRef e = info->dictionaryValue(kDRErrorStatusKey)) {
            const CFStringRef text = e->stringValue(kDRErrorStatusErrorStringKey);
            error = text ? text->value() : QStringLiteral("failed");
        }
        if (!error.isEmpty() || (state && (state->value() == kDRStatusStateDone || state->value() == kDRStatusStateFailed))) {
            ended = true;
            if (onEnd)
                onEnd();
        }
    }
    bool ended = false;
    QString error;
    std::function<void()> onEnd;
    QElapsedTimer clock; // started with the burn
    qint64 verifyingAt = 0; // when the read-back began, on clock
};

void writeRandom(const QString& path, qint64 bytes, QRandomGenerator& random)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qint64 left = bytes; left > 0; left -= chunk.size()) {
        random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    }
}

// big/: four files, 490 MiB; small/: 500 files of 1 to 64 KiB in 10 folders.
void makeTree(const QString& root)
{
    QRandomGenerator random(20240612);
    QDir().mkpath(root + QStringLiteral("/big"));
    const int bigMiB[] = {120, 130, 125, 115};
    for (int i = 0; i < 4; ++i)
        writeRandom(QStringLiteral("%1/big/big%2.bin").arg(root).arg(i), qint64(bigMiB[i]) * 1024 * 1024, random);
    for (int a = 0; a < 10; ++a) {
        const QString dir = QStringLiteral("%1/small/set%2").arg(root).arg(a);
        QDir().mkpath(dir);
        for (int c = 0; c < 50; ++c)
            writeRandom(QStringLiteral("%1/file%2.dat").arg(dir).arg(c), 1024 + random.bounded(63 * 1024), random);
    }
}

// Seconds from Burn() to the Done notification; negative on failure.
// readBack: the seconds from the first Verifying notification to Done.
double burn(const QString& tree, const QString& image, bool verify, double* readBack = nullptr)
{
    QFile::remove(image);
    EndWatcher watcher;
    double seconds = -1;
    {
        CCDR cdr(IsoburnService::createImageDevice(image));
        cdr.RegisterForCallback(&watcher);
        for (const QFileInfo& item : QDir(tree).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
            cdr.AddItem(item);
        QEventLoop loop;
        watcher.onEnd = [&] {
            loop.quit();
        };
        QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
        watcher.clock.start();
        cdr.Burn(1, verify, false, false, false);
        if (!watcher.ended)
            loop.exec();
        const qint64 end = watcher.clock.nsecsElapsed();
        if (readBack)
            *readBack = watcher.verifyingAt ? (end - watcher.verifyingAt) / 1e9 : 0;
        if (watcher.ended && watcher.error.isEmpty())
            seconds = end / 1e9;
        else
            std::printf("  the burn %s verify failed: %s\n", verify ? "with" : "without", watcher.ended ? qPrintable(watcher.error) : "timed out");
        cdr.UnRegisterForCallback(&watcher);
    }
    IsoburnWorker::waitForIdle();
    return seconds;
}

// The first block and the size in blocks of the image's last session.
bool sessionRange(const QString& image, qint64* start, qint64* blocks)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), image, QStringLiteral("-toc")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    // "ISO session  :   1 ,        32 ,    250123s , UNTITLED"
    static const QRegularExpression line(QStringLiteral("^ISO session\\s*:\\s*\\d+\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)s"), QRegularExpression::MultilineOption);
    bool found = false;
    auto it = line.globalMatch(QString::fromLocal8Bit(p.readAll()));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        *start = m.captured(1).toLongLong();
        *blocks = m.captured(2).toLongLong();
        found = true;
    }
    return found;
}

// Seconds for md5sum of the session's bytes, cut from the image by dd.
double md5sumSession(const QString& image, qint64 start, qint64 blocks)
{
    const QString command =
        QStringLiteral("dd if='%1' iflag=skip_bytes,count_bytes skip=%2 count=%3 bs=1M status=none | md5sum").arg(image).arg(start * 2048).arg(blocks * 2048);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (!p.waitForFinished(kTimeoutMs) || p.exitCode() != 0) {
        std::printf("  md5sum failed\n");
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    QString work = QDir::tempPath();
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else if (arg == "--work" && i + 1 < argc)
            work = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: verify_cost [--rounds N] [--work FOLDER]\n");
            return 2;
        }
    }
    QTemporaryDir scratch(work + QStringLiteral("/verifycost-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(work));
        return 1;
    }
    const QString tree = scratch.filePath(QStringLiteral("tree"));
    const QString image = scratch.filePath(QStringLiteral("image.iso"));
    makeTree(tree);
    std::printf("work folder %s; tree: 4 big files (490 MiB) and 500 small ones (1 to 64 KiB)\n", qPrintable(scratch.path()));
    std::fflush(stdout);

    QVector<double> ratios;
    QVector<double> withVerify;
    QVector<double> readBacks;
    QVector<double> withoutVerify;
    QVector<double> md5sums;
    qint64 start = 0;
    qint64 blocks = 0;
    for (int round = 0; round < rounds; ++round) {
        double verified = 0;
        double readBack = 0;
        double plain = 0;
        double md5 = 0;
        auto plainAndMd5 = [&] {
            plain = burn(tree, image, false);
            if (!sessionRange(image, &start, &blocks)) {
                std::printf("  the session's range cannot be read (xorriso -toc)\n");
                plain = -1;
                return;
            }
            md5 = md5sumSession(image, start, blocks);
        };
        // Alternate which goes first, so that neither always meets a warm cache.
        if (round % 2 == 0) {
            verified = burn(tree, image, true, &readBack);
            plainAndMd5();
        } else {
            plainAndMd5();
            verified = burn(tree, image, true, &readBack);
        }
        if (verified < 0 || plain < 0 || md5 <= 0)
            return 1;
        const double ratio = (verified - plain) / md5;
        ratios.append(ratio);
        withVerify.append(verified);
        readBacks.append(readBack);
        withoutVerify.append(plain);
        md5sums.append(md5);
        std::printf(
            "round %d: with verify %.2f s (read-back %.2f s), without %.2f s, cost %.2f s; md5sum of the session (%lld blocks at %lld) %.2f s; ratio %.2f\n",
            round + 1,
            verified,
            readBack,
            plain,
            verified - plain,
            static_cast<long long>(blocks),
            static_cast<long long>(start),
            md5,
            ratio);
        std::fflush(stdout);
    }
    const double m = median(ratios);
    std::printf("median: with verify %.2f s (read-back %.2f s), without %.2f s, md5sum %.2f s; ratio (cost of verify / md5sum) %.2f; goal <= %.1f: %s\n",
                median(withVerify),
                median(readBacks),
                median(withoutVerify),
                median(md5sums),
                m,
                kGoal,
                m <= kGoal ? "met" : "NOT met");
    return m <= kGoal ? 0 : 1;
}
