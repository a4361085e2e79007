// One session of a generated tree (about 20,000 small files in nested folders
// and a few files of 50 to 100 MB) written to a disc image, against
// `xorriso -outdev IMAGE -map TREE /` on the same tree, two ways:
// - the burner layer alone: the device object in a bare Qt process;
// - the whole program: the application object opens the main window, the
//   tree's entries are dropped on the burn list, Burn is clicked and the
//   settings sheet confirmed, as a user does it (on the offscreen platform
//   unless DISPLAY names an X server).
// Runs alternate, each in a process of its own; the medians of the ratios
// (ours / xorriso's) of wall time and of peak resident memory (ru_maxrss of
// the finished process, as VmHWM) are reported.
// Usage: burn_benchmark [rounds] [work folder]

#include "burner/ccallbackinterface.h"
#include "burner/ccdr.h"
#include "isoburn/isoburnservice.h"
#include "recording/drconstants.h"

#include "app/capplication.h"
#include "burnlist/csuperlist.h"
#include "dialogs/burnerrorwindow.h"
#include "dialogs/burnfinishedwindow.h"
#include "dialogs/burnsettingswindow.h"
#include "mainwindow/window1.h"
#include "widgets/popupmenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Declared for posix_spawnp in runMeasured, so each child gets this process's environment,
// including the HOME, XDG_* and QT_QPA_PLATFORM values that main sets before the first run.
extern char** environ;

namespace
{

// Follows one burn through its status notifications: runOurs polls ended, and failed tells a
// failed end from a Done end.
struct EndWatcher final : CCallBackInterface {
    void CBGotMedia(const QString& name, const CFDictionaryRef& info) override
    {
        // Device status and other notifications are ignored; only burn status decides the end.
        if (name != kDRBurnStatusChangedNotification)
            return;
        const CFStringRef state = info->stringValue(kDRStatusStateKey);
        // An error status also ends the watch, so a failed burn returns at once instead of waiting
        // out the ten-minute limit; once set, failed stays set.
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
    // With a fixed seed, every run builds the same tree: 20 × 20 folders × 50 files gives 20,000
    // files, each 512 to 4,607 bytes (bounded(4096) yields 0 to 4,095), filled byte by byte.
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
    // Sizes in MiB: 50 + 75 + 100 + 60 = 285, the figure printed below.
    const int bigSizes[] = {50, 75, 100, 60};
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i) {
        QFile f(QStringLiteral("%1/big%2.bin").arg(root).arg(i));
        f.open(QIODevice::WriteOnly);
        for (int m = 0; m < bigSizes[i]; ++m) {
            // The 1 MiB chunk is refilled with fresh 32-bit words (k steps by 4) before every
            // write, so no megabyte of a big file repeats another.
            for (int k = 0; k < chunk.size(); k += 4)
                *reinterpret_cast<quint32*>(chunk.data() + k) = random.generate();
            f.write(chunk);
        }
    }
    std::printf("tree: %d small files, 4 large files (285 MB)\n", files);
}

double runOurs(const QString& tree, const QString& image)
{
    // The old image is removed so the burn creates it anew. The timer starts before the device
    // exists, so creating it, adding items and tearing down all count.
    QFile::remove(image);
    QElapsedTimer timer;
    timer.start();
    EndWatcher watcher;
    {
        // The inner scope destroys the device before the time is read, so its teardown is
        // included.
        CCDR cdr(IsoburnService::createImageDevice(image));
        cdr.RegisterForCallback(&watcher);
        // Only the tree's top-level entries (the set folders and the big files) are added, sorted
        // by name.
        const QStringList entries = QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries)
            cdr.AddItem(QFileInfo(QDir(tree).filePath(entry)));
        cdr.Burn(1, false, false, false, false);
        // qWaitFor keeps the event loop running so notifications reach the watcher, for at most
        // 600,000 ms (ten minutes).
        if (!QTest::qWaitFor(
                [&] {
                    return watcher.ended;
                },
                600000)
            || watcher.failed) {
            std::printf("our burn failed\n");
            // main turns this negative result into exit status 1 for the child.
            return -1;
        }
        cdr.UnRegisterForCallback(&watcher);
    }
    return timer.nsecsElapsed() / 1e9;
}

// The resident size now and at its peak, from /proc (run the child mode by
// hand to see where the whole program's memory goes).
void printMemory(const char* stage)
{
    // If /proc cannot be read, nothing is printed.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    QByteArray rss, hwm;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // mid(6) drops the six-character "VmRSS:" or "VmHWM:" prefix; the value keeps its unit,
        // such as "kB".
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed();
        else if (line.startsWith("VmHWM:"))
            hwm = line.mid(6).trimmed();
    }
    std::printf("%s: VmRSS %s, VmHWM %s\n", stage, rss.constData(), hwm.constData());
    // Flushed so each line appears at once, even when stdout is a pipe.
    std::fflush(stdout);
}

// The whole program: main window, burn list, Burn, the settings sheet.
int runWindow(int& argc, char** argv, const QString& tree)
{
    // argc is passed by reference as QApplication needs. main passes a count of 1, so the
    // application sees only the program name and not "--window" or the tree.
    CApplication app(argc, argv);
    app.Open();
    Window1* window = app.mainWindow();
    const QString burner = QStringLiteral("Internal Kestrow Disc Image via File");
    // Choosing the disc-image burner in the device popup must succeed, and media must become
    // available within a minute; otherwise the run fails.
    if (!window || !Globals::SetupPopup(window->DevicePopup, burner)
        || !QTest::qWaitFor(
            [&] {
                return window->MediaAvailable;
            },
            60000)) {
        std::printf("no disc image burner\n");
        return 1;
    }
    printMemory("main window idle");
    // The drop carries file URLs for the top-level entries, as a file manager's drag would.
    QList<QUrl> urls;
    const QStringList entries = QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        urls << QUrl::fromLocalFile(QDir(tree).filePath(entry));
    QMimeData mime;
    mime.setUrls(urls);
    // Enter, move and drop are sent in the order a real drag delivers them, synchronously to the
    // list's viewport at its centre.
    QWidget* target = window->ListBox1->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    // An enabled Burn button is taken as the sign that the dropped items are in the list.
    if (!QTest::qWaitFor(
            [&] {
                return window->BurnButton->isEnabled();
            },
            600000)) {
        std::printf("Burn never became available\n");
        return 1;
    }
    printMemory("burn list filled");
    // The settings sheet is modal: confirm it from its own event loop.
    QTimer answer;
    // Polls every 10 ms for the settings sheet as the active modal widget, and stops before
    // clicking OK so that OK is clicked only once.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* sheet = qobject_cast<BurnSettingsWindow*>(QApplication::activeModalWidget())) {
            answer.stop();
            sheet->OKButton->click();
        }
    });
    // Started before the click, so it is already running in whatever event loop the sheet brings.
    answer.start(10);
    window->BurnButton->click();
    const bool ended = QTest::qWaitFor(
        [&] {
            // Ends on a visible finished window or on any error window at all.
            return (BurnFinishedWindow::current() && BurnFinishedWindow::current()->isVisible()) || BurnErrorWindow::current();
        },
        600000);
    if (!ended || BurnErrorWindow::current()) {
        std::printf("the burn through the window failed\n");
        return 1;
    }
    printMemory("burn done");
    // One second idle after the burn shows how much memory stays held.
    QTest::qWait(1000);
    printMemory("a second later");
    return 0;
}

// seconds stays at -1 when the run failed; peakMB is in MiB.
struct Measured {
    double seconds = -1;
    double peakMB = 0;
};

// Runs argv to its end; its wall time and its peak resident size.
Measured runMeasured(const QStringList& args)
{
    // The encoded strings are all stored first, so the char pointers taken from them next stay
    // valid until the spawn.
    std::vector<QByteArray> bytes;
    for (const QString& arg : args)
        bytes.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null, so its own messages, such as printMemory's,
    // show only when the child mode is run by hand.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Measured result;
    // posix_spawnp searches PATH, which is how the bare "xorriso" is found. The timer started
    // before the spawn, so process start-up is counted.
    if (posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        // wait4 returns the finished child's own usage; on Linux ru_maxrss is in kilobytes, so
        // dividing by 1024 gives MiB. Only a normal exit with status 0 fills the result.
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
    // Window mode returns before the QCoreApplication below exists, because runWindow makes its
    // own CApplication and a process holds one application object.
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0) {
        int appArgc = 1;
        return runWindow(appArgc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) > 0 ? 0 : 1;
    // Defaults to 5 rounds; a non-numeric argument gives atoi 0, which is raised to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The scratch folder, with the tree and the images, is deleted when main returns.
    QTemporaryDir scratch(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/burnbench-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/burnbench-XXXXXX"));
    const QString tree = scratch.filePath(QStringLiteral("tree"));
    const QString image = scratch.filePath(QStringLiteral("image.iso"));
    makeTree(tree);
    // The whole program keeps its settings, database and disc image in a
    // home of its own here, never the user's.
    const QString home = scratch.filePath(QStringLiteral("home"));
    // Set before any child is spawned, so the window child inherits them.
    QDir().mkpath(home + QStringLiteral("/Documents"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home + QLatin1Char('/') + QLatin1String(name)));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home + QStringLiteral("/Documents")));
    // Without an X server, the window child runs on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Evaluated here after HOME and XDG_* are changed, to check where the window child's image
    // will land.
    const QString windowImage = IsoburnService::imagePath();
    if (!windowImage.startsWith(home)) {
        std::printf("the disc image would not be in the benchmark's home: %s\n", qPrintable(windowImage));
        return 1;
    }

    enum Side {
        Layer,
        Window,
        Xorriso,
        Sides
    };
    const char* const names[Sides] = {"burner layer", "whole program", "xorriso"};
    QVector<double> seconds[Sides], peaks[Sides];
    // Round 0 runs Layer, Window, Xorriso; round 1 runs Window, Xorriso, Layer; and so on.
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with another side, so no side always meets a warm cache.
        Measured measured[Sides];
        for (int k = 0; k < Sides; ++k) {
            const int side = (round + k) % Sides;
            // Both images are removed before every run, so no side finds the previous side's
            // image.
            QFile::remove(image);
            QFile::remove(windowImage);
            if (side == Layer)
                measured[side] = runMeasured({QCoreApplication::applicationFilePath(), QStringLiteral("--child"), tree, image});
            else if (side == Window)
                measured[side] = runMeasured({QCoreApplication::applicationFilePath(), QStringLiteral("--window"), tree});
            else
                measured[side] = runMeasured({QStringLiteral("xorriso"), QStringLiteral("-outdev"), image, QStringLiteral("-map"), tree, QStringLiteral("/")});
            // Any failed run ends the whole benchmark with status 1, so every side has a value for
            // every round.
            if (measured[side].seconds < 0)
                return 1;
            seconds[side].append(measured[side].seconds);
            peaks[side].append(measured[side].peakMB);
        }
        std::printf("round %d:", round + 1);
        for (int side = 0; side < Sides; ++side)
            std::printf(" %s %.2f s, %.1f MB peak;", names[side], measured[side].seconds, measured[side].peakMB);
        std::printf("\n");
        std::fflush(stdout);
    }
    // Takes a copy and returns the upper middle value for even counts (four values give index 2);
    // rounds is at least 1, so the list is never empty.
    const auto median = [](QVector<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    // Ratios are paired within each round and then their median is taken; this is not the ratio of
    // the two medians.
    for (int side : {Layer, Window}) {
        QVector<double> timeRatios, peakRatios;
        for (int round = 0; round < rounds; ++round) {
            timeRatios.append(seconds[side].at(round) / seconds[Xorriso].at(round));
            peakRatios.append(peaks[side].at(round) / peaks[Xorriso].at(round));
        }
        std::printf("%s: median time ratio %.2f; median peak %.1f MB against xorriso's %.1f MB, ratio %.2f (goal <= 1.25)\n",
                    names[side],
                    median(timeRatios),
                    median(peaks[side]),
                    median(peaks[Xorriso]),
                    median(peakRatios));
    }
    return 0;
}
