// Start-up against a bare Qt 6 window (bare_window, built beside this
// benchmark): each program is started in turn, alternating, and timed from
// the start of its process to the X server's MapNotify of its first top-level
// window; after it has sat idle for a while its resident memory (VmRSS) is
// read from /proc/PID/status. Medians of RUNS pairs and of their ratios.
//
// usage: start_benchmark [RUNS] [IDLE_MS] [KESTROW] [BARE]
//   RUNS     pairs of starts (default 9)
//   IDLE_MS  how long each program sits before its memory is read (default 1500)
//   KESTROW  the program (default: kestrow beside this benchmark)
//   BARE     the anchor (default: bare_window beside this benchmark)
// Needs an X display (xvfb-run -a build/bin/start_benchmark). Kestrow runs
// with private HOME and XDG folders, so it starts as on a first run.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace
{

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values.at(values.size() / 2);
}

long statusKilobytes(pid_t pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Start {
    bool ok = false;
    double mapMs = 0;
    double rssMB = 0;
};

// Starts program with env, waits for the first MapNotify of a top-level
// window (not override-redirect: no menu or tooltip) that appears after the
// start, then idles and reads the memory, then ends the process.
Start startOnce(xcb_connection_t* x, const QByteArray& program, const std::vector<QByteArray>& env, int idleMs)
{
    Start result;
    // Drain what came before this start.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x))
        std::free(e);

    std::vector<char*> argv{const_cast<char*>(program.constData()), nullptr};
    std::vector<char*> envp;
    for (const QByteArray& e : env)
        envp.push_back(const_cast<char*>(e.constData()));
    envp.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.constData());
        return result;
    }
    const int fd = xcb_get_file_descriptor(x);
    bool mapped = false;
    while (!mapped && timer.elapsed() < 60000) {
        xcb_generic_event_t* e = xcb_poll_for_event(x);
        if (!e) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (!map->override_redirect) {
                result.mapMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                mapped = true;
            }
        }
        std::free(e);
    }
    if (mapped) {
        QThread::msleep(static_cast<unsigned long>(idleMs));
        result.rssMB = static_cast<double>(statusKilobytes(pid, "VmRSS:")) / 1024.0;
        result.ok = result.rssMB > 0;
    } else {
        std::fprintf(stderr, "%s mapped no window\n", program.constData());
    }
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 9;
    const int idleMs = args.size() > 2 ? std::max(0, args.at(2).toInt()) : 1500;
    const QString dir = QCoreApplication::applicationDirPath();
    const QByteArray kestrow = QFile::encodeName(args.size() > 3 ? args.at(3) : dir + QStringLiteral("/kestrow"));
    const QByteArray bare = QFile::encodeName(args.size() > 4 ? args.at(4) : dir + QStringLiteral("/bare_window"));

    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "needs an X display (xvfb-run -a %s)\n", argv[0]);
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, it.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // Both programs get the same environment: private home and XDG folders
    // (a first run), this display, the xcb platform.
    QTemporaryDir home;
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (entry.startsWith("HOME=") || entry.startsWith("XDG_") || entry.startsWith("QT_QPA_PLATFORM="))
            continue;
        env.push_back(entry);
    }
    for (const char* sub : {"config", "data", "cache", "runtime"}) {
        QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(home.filePath(QString::fromLatin1(sub)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    env.push_back("HOME=" + QFile::encodeName(home.path()));
    env.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(home.filePath(QStringLiteral("config"))));
    env.push_back("XDG_DATA_HOME=" + QFile::encodeName(home.filePath(QStringLiteral("data"))));
    env.push_back("XDG_CACHE_HOME=" + QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    env.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
    env.push_back("QT_QPA_PLATFORM=xcb");

    // One start of each, unmeasured: the first start of a program reads its
    // libraries from disc, later ones from the cache.
    startOnce(x, bare, env, 0);
    startOnce(x, kestrow, env, 0);

    std::vector<double> ourMap, bareMap, ourRss, bareRss, mapRatio, rssRatio;
    for (int i = 0; i < runs; ++i) {
        Start ours, theirs;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (i % 2 == 0))
                ours = startOnce(x, kestrow, env, idleMs);
            else
                theirs = startOnce(x, bare, env, idleMs);
        }
        if (!ours.ok || !theirs.ok)
            return 1;
        ourMap.push_back(ours.mapMs);
        bareMap.push_back(theirs.mapMs);
        ourRss.push_back(ours.rssMB);
        bareRss.push_back(theirs.rssMB);
        mapRatio.push_back(ours.mapMs / theirs.mapMs);
        rssRatio.push_back(ours.rssMB / theirs.rssMB);
        std::printf("pair %d: kestrow %.1f ms, %.1f MB; bare window %.1f ms, %.1f MB\n", i + 1, ours.mapMs, ours.rssMB, theirs.mapMs, theirs.rssMB);
        std::fflush(stdout);
    }
    std::printf("start to mapped window     median of %d: kestrow %.1f ms, bare %.1f ms, ratio %.2f (goal <= 1.5)\n",
                runs,
                medianOf(ourMap),
                medianOf(bareMap),
                medianOf(mapRatio));
    std::printf("resident memory when idle  median of %d: kestrow %.1f MB, bare %.1f MB, ratio %.2f (goal <= 1.3)\n",
                runs,
                medianOf(ourRss),
                medianOf(bareRss),
                medianOf(rssRatio));
    xcb_disconnect(x);
    return 0;
}
