// How long the main thread's event loop stalls while the disc recording layer
// works, stage by stage, on the disc-image burner:
//   a. making the device list and acquiring the disc image until its first
//      status notification (what the window does when it opens);
//   b. choosing the burner again: release, acquire, first status;
//   c. a verified burn of about 20,000 small files and big files, from
//      Burn() to the Done notification, and within it per burn state
//      (preparing, writing, verifying);
//   d. an erase of the image, from Erase() to the Done notification.
// A stall is measured two ways: how late a 1 ms precise timer fires, and how
// long an event posted from another thread (every millisecond or so) waits to
// be handled. Each stage reports the longest of both, per round; the table
// gives the median of the rounds. A stall that spans a change of burn state
// is split at the moment the new state's notification was handled.
// Runs on the plain image and on a slow device (a status read takes 1.5 s,
// 8 MiB of read-back 2 s; the tree's big files are then 24 MiB so that the
// read-back takes seconds, not minutes).
// Usage: burner_stall [--rounds N] [--work FOLDER] [--device plain|slow|both]
// (default: 3 rounds, both devices, the temporary folder, which takes a tree
// of about 570 MiB; exit status 1 when the goal is missed).

#include "burner/ccallbackinterface.h"
#include "burner/ccdr.h"
#include "burner/diskrecordingmodule.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace
{

constexpr double kGoalMs = 50;
constexpr int kStageTimeoutMs = 10 * 60 * 1000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Parts of a burn a stall is attributed to; Whole is the stage as a whole.
enum Part {
    Whole,
    Preparing,
    Writing,
    Verifying,
    kParts
};
enum Measure {
    TimerLateness,
    PostedWait,
    kMeasures
};

struct Stalls {
    // Nanoseconds, per measure and part.
    std::array<std::array<qint64, kParts>, kMeasures> longest{};
    qint64 durationNs = 0;
    bool ok = true;
    [[nodiscard]] double ms(int part) const { return std::max(longest[TimerLateness][part], longest[PostedWait][part]) / 1e6; }
};

// Watches the main thread: a 1 ms precise timer and a thread that posts a
// stamped event whenever the last one was handled. Between begin() and
// end() every interval during which the loop did not run is recorded.
class StallProbe final : public QObject
{
public:
    StallProbe()
        : m_eventType(static_cast<QEvent::Type>(QEvent::registerEventType()))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &StallProbe::tick);
        m_timer.start();
        m_sampler = std::thread([this] {
            while (!m_stop) {
                if (!m_pending.exchange(true))
                    QCoreApplication::postEvent(this, new StampEvent(m_eventType, nowNs()));
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~StallProbe() override
    {
        m_stop = true;
        m_sampler.join();
        QCoreApplication::removePostedEvents(this);
    }

    void begin(Part initial)
    {
        m_stalls = Stalls();
        m_transitions.clear();
        m_initial = initial;
        m_start = nowNs();
        m_end = 0;
        m_active = true;
    }
    // The part from now on (the notification of a new burn state was handled).
    void enter(Part part)
    {
        if (m_active && !m_end && (m_transitions.isEmpty() ? m_initial : m_transitions.last().second) != part)
            m_transitions.append({nowNs(), part});
    }
    // The stage's end: the loop was running at this moment, so nothing later
    // belongs to it. The probe keeps collecting until stop(), so that the
    // timer tick and posted event that close the last interval are counted.
    void markEnd()
    {
        if (!m_end)
            m_end = nowNs();
    }
    Stalls stop()
    {
        m_active = false;
        m_stalls.durationNs = m_end - m_start;
        return m_stalls;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != m_eventType)
            return QObject::event(e);
        blocked(static_cast<StampEvent*>(e)->stamp, nowNs(), PostedWait);
        m_pending = false;
        return true;
    }

private:
    struct StampEvent final : QEvent {
        StampEvent(Type type, qint64 at)
            : QEvent(type)
            , stamp(at)
        {
        }
        qint64 stamp;
    };

    void tick()
    {
        const qint64 now = nowNs();
        // The tick was due a millisecond after the last one.
        if (m_lastTick)
            blocked(m_lastTick + 1000000, now, TimerLateness);
        m_lastTick = now;
    }

    void blocked(qint64 from, qint64 to, Measure measure)
    {
        if (!m_active)
            return;
        from = std::max(from, m_start);
        if (m_end)
            to = std::min(to, m_end);
        if (to <= from)
            return;
        auto& longest = m_stalls.longest[measure];
        longest[Whole] = std::max(longest[Whole], to - from);
        // Split at the state changes that happened inside the interval.
        Part part = m_initial;
        qint64 at = from;
        for (const auto& [time, next] : std::as_const(m_transitions)) {
            if (time <= from) {
                part = next;
                continue;
            }
            if (time >= to)
                break;
            longest[part] = std::max(longest[part], time - at);
            at = time;
            part = next;
        }
        longest[part] = std::max(longest[part], to - at);
    }

    const QEvent::Type m_eventType;
    QTimer m_timer;
    std::thread m_sampler;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pending{false};
    qint64 m_lastTick = 0;
    bool m_active = false;
    qint64 m_start = 0;
    qint64 m_end = 0;
    Part m_initial = Whole;
    QVector<QPair<qint64, Part>> m_transitions;
    Stalls m_stalls;
};

Part partOf(const QString& state)
{
    if (state == kDRStatusStatePreparing)
        return Preparing;
    if (state == kDRStatusStateVerifying)
        return Verifying;
    if (state == kDRStatusStateDone || state == kDRStatusStateFailed)
        return Whole;
    return Writing; // session open, track open and write, closing, finishing
}

struct Watcher final : CCallBackInterface {
    explicit Watcher(StallProbe& probe)
        : m_probe(probe)
    {
    }
    void CBGotMedia(const QString& name, const CFDictionaryRef& info) override
    {
        const CFStringRef stateText = info->stringValue(kDRStatusStateKey);
        const QString state = stateText ? stateText->value() : QString();
        if (name == kDRDeviceStatusChangedNotification) {
            ++statuses;
        } else if (name == kDRBurnStatusChangedNotification) {
            m_probe.enter(partOf(state));
            burnEnded = state == kDRStatusStateDone || state == kDRStatusStateFailed || info->containsKey(kDRErrorStatusKey);
            if (burnEnded)
                error = errorOf(info);
        } else if (name == kDREraseStatusChangedNotification) {
            eraseEnded = state == kDRStatusStateDone || state == kDRStatusStateFailed || info->containsKey(kDRErrorStatusKey);
            if (eraseEnded)
                error = errorOf(info);
        }
        if (onChange)
            onChange();
    }
    static QString errorOf(const CFDictionaryRef& info)
    {
        const CFDictionaryRef e = info->dictionaryValue(kDRErrorStatusKey);
        if (!e)
            return QString();
        const CFStringRef text = e->stringValue(kDRErrorStatusErrorStringKey);
        return text ? text->value() : QStringLiteral("failed");
    }

    int statuses = 0;
    bool burnEnded = false;
    bool eraseEnded = false;
    QString error;
    std::function<void()> onChange;

private:
    StallProbe& m_probe;
};

// Runs start from the event loop, then the loop until done holds.
Stalls runStage(StallProbe& probe, Watcher& watcher, Part initial, const std::function<void()>& start, const std::function<bool()>& done)
{
    QEventLoop loop;
    bool timedOut = false;
    watcher.error.clear();
    auto check = [&] {
        if (done()) {
            probe.markEnd();
            loop.quit();
        }
    };
    watcher.onChange = check;
    QTimer::singleShot(0, &loop, [&] {
        probe.begin(initial);
        start();
        check();
    });
    QTimer::singleShot(kStageTimeoutMs, &loop, [&] {
        timedOut = true;
        probe.markEnd();
        loop.quit();
    });
    loop.exec();
    watcher.onChange = nullptr;
    // Let the timer tick and the posted event that close the last interval in.
    QEventLoop settle;
    QTimer::singleShot(20, &settle, &QEventLoop::quit);
    settle.exec();
    Stalls stalls = probe.stop();
    stalls.ok = !timedOut && watcher.error.isEmpty();
    if (timedOut)
        std::printf("  the stage did not end within %d s\n", kStageTimeoutMs / 1000);
    if (!watcher.error.isEmpty())
        std::printf("  the stage failed: %s\n", qPrintable(watcher.error));
    return stalls;
}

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

// small/: 20,000 files of 512 to 2048 bytes (one block each) in 400 folders;
// big-plain/: four files, 500 MiB; big-slow/: one file of 24 MiB.
void makeTree(const QString& root)
{
    QRandomGenerator random(20240611);
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 20; ++b) {
            const QString dir = QStringLiteral("%1/small/set%2/part%3").arg(root).arg(a).arg(b);
            QDir().mkpath(dir);
            for (int c = 0; c < 50; ++c)
                writeRandom(QStringLiteral("%1/file%2.dat").arg(dir).arg(c), 512 + random.bounded(1537), random);
        }
    }
    QDir().mkpath(root + QStringLiteral("/big-plain"));
    const int bigMiB[] = {110, 130, 140, 120};
    for (int i = 0; i < 4; ++i)
        writeRandom(QStringLiteral("%1/big-plain/big%2.bin").arg(root).arg(i), qint64(bigMiB[i]) * 1024 * 1024, random);
    QDir().mkpath(root + QStringLiteral("/big-slow"));
    writeRandom(root + QStringLiteral("/big-slow/big.bin"), qint64(24) * 1024 * 1024, random);
}

QFileInfoList entriesOf(const QString& dir)
{
    return QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

const char* const kRowNames[] = {
    "a. device list + acquire",
    "b. choose burner (release, acquire)",
    "c. burn with verify, whole",
    "   c. preparing",
    "   c. writing",
    "   c. verifying",
    "d. erase",
};
constexpr int kRows = 7;

// One round: the four stages on a fresh image; the stalls of each row.
std::array<Stalls, kRows> runRound(StallProbe& probe, const QString& tree, const QString& bigFolder)
{
    std::array<Stalls, kRows> rows;
    QFile::remove(IsoburnService::imagePath());
    Watcher watcher(probe);
    std::shared_ptr<CCDR> cdr;

    rows[0] = runStage(
        probe,
        watcher,
        Whole,
        [&] {
            DiskRecordingModule::DRLoadBurnableDevices();
            for (const auto& d : DiskRecordingModule::DRDeviceArray())
                if (d && d->GetProductDescription() == QLatin1String("Disc Image"))
                    cdr = d;
            if (!cdr)
                qFatal("no disc-image burner in the device list");
            cdr->RegisterForCallback(&watcher);
            if (!cdr->AquireExclusiveAccess())
                qFatal("the disc image cannot be acquired");
        },
        [&] {
            return watcher.statuses > 0;
        });

    int seen = watcher.statuses;
    rows[1] = runStage(
        probe,
        watcher,
        Whole,
        [&] {
            cdr->ReleaseExclusiveAccess();
            if (!cdr->AquireExclusiveAccess())
                qFatal("the disc image cannot be acquired again");
        },
        [&] {
            return watcher.statuses > seen;
        });

    cdr->ClearItems();
    for (const QFileInfo& item : entriesOf(tree + QStringLiteral("/small")) + entriesOf(tree + QLatin1Char('/') + bigFolder))
        cdr->AddItem(item);
    const Stalls burn = runStage(
        probe,
        watcher,
        Preparing,
        [&] {
            cdr->Burn(1, true, false, false, false);
        },
        [&] {
            return watcher.burnEnded;
        });
    for (int part = 0; part < kParts; ++part) {
        rows[2 + part] = burn;
        rows[2 + part].longest[TimerLateness][Whole] = burn.longest[TimerLateness][part];
        rows[2 + part].longest[PostedWait][Whole] = burn.longest[PostedWait][part];
    }

    rows[6] = runStage(
        probe,
        watcher,
        Whole,
        [&] {
            cdr->Erase();
        },
        [&] {
            return watcher.eraseEnded;
        });

    cdr->UnRegisterForCallback(&watcher);
    cdr.reset();
    DiskRecordingModule::ResetDeviceArray();
    // Out of any stage: let the releases run before the next round.
    IsoburnWorker::waitForIdle();
    return rows;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

bool runDevice(StallProbe& probe, const QString& tree, bool slow, int rounds)
{
    IsoburnWorker::setSlowDeviceDelays(slow ? 1500 : 0, slow ? 2000 : 0);
    const QString bigFolder = slow ? QStringLiteral("big-slow") : QStringLiteral("big-plain");
    std::printf("\n%s: 20,000 small files + %s, verified; %d rounds\n",
                slow ? "slow device (status read 1500 ms, read-back 2000 ms per 8 MiB)" : "plain disc image",
                slow ? "24 MiB (about 64 MiB to read back)" : "500 MiB",
                rounds);
    std::fflush(stdout);
    std::array<QVector<Stalls>, kRows> all;
    for (int round = 0; round < rounds; ++round) {
        const auto rows = runRound(probe, tree, bigFolder);
        std::printf("  round %d:", round + 1);
        for (int r = 0; r < kRows; ++r) {
            all[r].append(rows[r]);
            std::printf(" %.1f", rows[r].ms(Whole));
        }
        std::printf(" ms\n");
        std::fflush(stdout);
    }
    IsoburnWorker::setSlowDeviceDelays(0, 0);

    bool met = true;
    std::printf("\n  %-38s", "stage");
    for (int round = 0; round < rounds; ++round)
        std::printf("  round %d", round + 1);
    std::printf("  %8s  %13s  %9s  %s\n", "median", "timer/posted", "time (s)", "goal");
    for (int r = 0; r < kRows; ++r) {
        QVector<double> largest;
        QVector<double> timer;
        QVector<double> posted;
        QVector<double> seconds;
        bool ok = true;
        for (const Stalls& s : std::as_const(all[r])) {
            largest.append(s.ms(Whole));
            timer.append(s.longest[TimerLateness][Whole] / 1e6);
            posted.append(s.longest[PostedWait][Whole] / 1e6);
            seconds.append(s.durationNs / 1e9);
            ok = ok && s.ok;
        }
        std::printf("  %-38s", kRowNames[r]);
        for (double v : std::as_const(largest))
            std::printf("  %7.1f", v);
        const double m = median(largest);
        const bool within = m <= kGoalMs;
        met = met && within && ok;
        // The burn states share the burn's time; print it once.
        const bool part = r >= 3 && r <= 5;
        std::printf("  %8.1f  %6.1f/%6.1f  %9s  %s\n",
                    m,
                    median(timer),
                    median(posted),
                    part ? "" : qPrintable(QString::number(median(seconds), 'f', 2)),
                    !ok ? "FAILED" : (within ? "ok" : "over"));
    }
    std::printf("  goal: the largest stall <= %.0f ms in every stage: %s\n", kGoalMs, met ? "met" : "NOT met");
    std::fflush(stdout);
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    QString work = QDir::tempPath();
    QString device = QStringLiteral("both");
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else if (arg == "--work" && i + 1 < argc)
            work = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--device" && i + 1 < argc)
            device = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: burner_stall [--rounds N] [--work FOLDER] [--device plain|slow|both]\n");
            return 2;
        }
    }
    if (device != QLatin1String("plain") && device != QLatin1String("slow") && device != QLatin1String("both")) {
        std::fprintf(stderr, "--device: plain, slow or both\n");
        return 2;
    }
    QTemporaryDir scratch(work + QStringLiteral("/burnerstall-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(work));
        return 1;
    }
    // The device list offers the image in the documents folder: keep it in
    // the work folder.
    const QString home = scratch.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));

    QCoreApplication app(argc, argv);
    const QString tree = scratch.filePath(QStringLiteral("tree"));
    QElapsedTimer made;
    made.start();
    makeTree(tree);
    std::printf("work folder %s; tree made in %.1f s; image %s\n",
                qPrintable(scratch.path()),
                made.elapsed() / 1000.0,
                qPrintable(IsoburnService::imagePath()));
    std::fflush(stdout);
    std::printf("stall = the longer of the 1 ms timer's lateness and a posted event's wait, per stage; goal: <= %.0f ms everywhere\n", kGoalMs);

    StallProbe probe;
    bool met = true;
    if (device != QLatin1String("slow"))
        met = runDevice(probe, tree, false, rounds) && met;
    if (device != QLatin1String("plain"))
        met = runDevice(probe, tree, true, rounds) && met;
    return met ? 0 : 1;
}
