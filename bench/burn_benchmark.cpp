// One session of a generated tree (about 20,000 small files in nested folders
// and a few files of 50 to 100 MB) written to a disc image through the device
// object, against `xorriso -outdev IMAGE -map TREE /` on the same tree.
// Runs alternate, each in a process of its own; the medians of the ratios
// (ours / xorriso's) of wall time and of peak resident memory (ru_maxrss of
// the finished process, as VmHWM) are reported.
// Usage: burn_benchmark [rounds] [work folder]

#include "burner/ccallbackinterface.h"
#include "burner/ccdr.h"
#include "burner/drconstants.h"
#include "burner/isoburnservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

struct EndWatcher final : CCallBackInterface {
    void CBGotMedia(const QString& name, const CFDictionaryRef& info) override
    {
        if (name != kDRBurnStatusChangedNotification)
            return;
        const CFStringRef state = info->stringValue(kDRStatusStateKey);
        if (info->containsKey(kDRErrorStatusKey))
            failed = true;
        if (failed || (state && state->value() == kDRStatusStateDone))
            ended = true;
    }
    bool ended = false;
    bool failed = false;
};

void makeTree(const QString& root)
{
    QRandomGenerator random(20240611);
    int files = 0;
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 20; ++b) {
            const QString dir = QStringLiteral("%1/set%2/part%3").arg(root).arg(a).arg(b);
            QDir().mkpath(dir);
            for (int c = 0; c < 50; ++c, ++files) {
                QFile f(QStringLiteral("%1/file%2.dat").arg(dir).arg(c));
                f.open(QIODevice::WriteOnly);
                QByteArray bytes(512 + static_cast<int>(random.bounded(4096)), Qt::Uninitialized);
                for (char& ch : bytes)
                    ch = static_cast<char>(random.bounded(256));
                f.write(bytes);
            }
        }
    }
    const int bigSizes[] = {50, 75, 100, 60};
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i) {
        QFile f(QStringLiteral("%1/big%2.bin").arg(root).arg(i));
        f.open(QIODevice::WriteOnly);
        for (int m = 0; m < bigSizes[i]; ++m) {
            for (int k = 0; k < chunk.size(); k += 4)
                *reinterpret_cast<quint32*>(chunk.data() + k) = random.generate();
            f.write(chunk);
        }
    }
    std::printf("tree: %d small files, 4 large files (285 MB)\n", files);
}

double runOurs(const QString& tree, const QString& image)
{
    QFile::remove(image);
    QElapsedTimer timer;
    timer.start();
    EndWatcher watcher;
    {
        CCDR cdr(IsoburnService::createImageDevice(image));
        cdr.RegisterForCallback(&watcher);
        const QStringList entries = QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries)
            cdr.AddItem(QFileInfo(QDir(tree).filePath(entry)));
        cdr.Burn(1, false, false, false, false);
        if (!QTest::qWaitFor(
                [&] {
                    return watcher.ended;
                },
                600000)
            || watcher.failed) {
            std::printf("our burn failed\n");
            return -1;
        }
        cdr.UnRegisterForCallback(&watcher);
    }
    return timer.nsecsElapsed() / 1e9;
}

struct Measured {
    double seconds = -1;
    double peakMB = 0;
};

// Runs argv to its end; its wall time and its peak resident size.
Measured runMeasured(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& arg : args)
        bytes.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Measured result;
    if (posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            result.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (result.seconds < 0)
        std::printf("%s failed\n", argv.front());
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) > 0 ? 0 : 1;
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir scratch(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/burnbench-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/burnbench-XXXXXX"));
    const QString tree = scratch.filePath(QStringLiteral("tree"));
    const QString image = scratch.filePath(QStringLiteral("image.iso"));
    makeTree(tree);

    QVector<double> ratios, peakRatios, ourPeaks, theirPeaks;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first, so neither always meets a warm cache.
        Measured ours, theirs;
        for (int side = 0; side < 2; ++side) {
            QFile::remove(image);
            if ((side == 0) == (round % 2 == 0))
                ours = runMeasured({QCoreApplication::applicationFilePath(), QStringLiteral("--child"), tree, image});
            else
                theirs = runMeasured({QStringLiteral("xorriso"), QStringLiteral("-outdev"), image, QStringLiteral("-map"), tree, QStringLiteral("/")});
        }
        if (ours.seconds < 0 || theirs.seconds < 0)
            return 1;
        ratios.append(ours.seconds / theirs.seconds);
        peakRatios.append(ours.peakMB / theirs.peakMB);
        ourPeaks.append(ours.peakMB);
        theirPeaks.append(theirs.peakMB);
        std::printf("round %d: ours %.2f s, %.1f MB peak; xorriso %.2f s, %.1f MB peak\n", round + 1, ours.seconds, ours.peakMB, theirs.seconds, theirs.peakMB);
        std::fflush(stdout);
    }
    const auto median = [](QVector<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    std::printf("median time ratio: %.2f\n", median(ratios));
    std::printf("median peak memory: ours %.1f MB, xorriso %.1f MB, ratio %.2f (goal <= 1.25)\n", median(ourPeaks), median(theirPeaks), median(peakRatios));
    return 0;
}
