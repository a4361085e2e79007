// Opens the photo window on a generated library of 50,000 images (53 MB of
// album data) and times it against Python's plistlib reading the same file,
// each run in a process of its own, the two sides alternating: the time to
// filled lists against plistlib.load (both timed inside their process, so
// neither pays for its interpreter or application start) and each process's
// peak resident memory (VmHWM) once it is done. Each of our runs then times
// a date-range selection over every image and how long the event loop went
// unserved during the opening. Medians of RUNS pairs.
//
// usage: photo_benchmark [IMAGES] [GENERATOR] [RUNS]
//   IMAGES     images in the generated library (default 50000)
//   GENERATOR  path of gen_albumdata.py (default: the shared tools folder
//              beside the source tree)
//   RUNS       pairs of runs (default 5)
// The anchor is Debian's /usr/bin/python3 (a pyenv shim earlier on PATH is
// slower and would flatter us); PYTHON=... names another.
// Runs with any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.

#include "base/usermessage.h"
#include "photobackup/iphotowindow.h"
#include "photobackup/monthcalendar.h"
#include "plist/propertylist.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

double medianOf(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

long statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// One of our runs, in this process: the window opened on the library the
// preference file names, to filled lists. Prints "open gap first again
// selected peakKB".
int childOpen()
{
    // A 10 ms ticker on the main thread: the longest wait between its ticks
    // is how long the user's input would have gone unanswered.
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();

    QElapsedTimer timer;
    timer.start();
    IPhotoWindow* window = IPhotoWindow::ShowShared(nullptr, nullptr);
    const double openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    longestGap = std::max(longestGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    ticker.stop();
    const long peak = statusKilobytes("VmHWM:");
    if (!window || window->RollsListbox->count() == 0 || window->AlbumListbox->count() == 0) {
        std::fprintf(stderr, "the window did not open with filled lists\n");
        return 1;
    }

    // Every image: from 1905 to 2100, set without a build each, then built
    // twice (the first build also reads every file's length).
    window->StartSelectionDate->blockSignals(true);
    window->EndSelectionDate->blockSignals(true);
    window->StartSelectionDate->setSelectedDate(QDate(1905, 1, 1));
    window->EndSelectionDate->setSelectedDate(QDate(2100, 12, 31));
    double dateMs[2] = {0, 0};
    for (double& ms : dateMs) {
        timer.restart();
        window->BuildSelectionByDates();
        ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("%.3f %.3f %.3f %.3f %lld %ld\n", openMs, longestGap, dateMs[0], dateMs[1], static_cast<long long>(window->SelectedImages.size()), peak);
    std::fflush(stdout);
    return 0;
}

struct Run {
    bool ok = false;
    QList<QByteArray> fields;
};

Run runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, args);
    Run run;
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return run;
    run.fields = child.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
    run.ok = true;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        UserMessage::setHandler([](const QString& text) {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        });
        return childOpen();
    }

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString images = args.size() > 1 ? args.at(1) : QStringLiteral("50000");
    const QString generator = args.size() > 2 ? args.at(2) : QStringLiteral(KESTROW_SOURCE_DIR "/../shared/tools/gen_albumdata.py");
    const int runs = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 5;
    const QString python = qEnvironmentVariableIsSet("PYTHON") ? qEnvironmentVariable("PYTHON") : QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python) || !QFile::exists(generator)) {
        std::fprintf(stderr, "needs %s and %s\n", qPrintable(python), qPrintable(generator));
        return 2;
    }

    QTemporaryDir libraryDir;
    const QString library = libraryDir.filePath(QStringLiteral("iPhoto Library"));
    QDir().mkpath(library);
    const QString albumData = library + QStringLiteral("/AlbumData.xml");
    QProcess gen;
    gen.start(python, {generator, images, albumData});
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "the generator failed: %s\n", gen.readAllStandardError().constData());
        return 1;
    }
    std::printf("%s", gen.readAllStandardOutput().constData());

    // Our runs read a private preference folder naming the library.
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    auto prefs = CFMutableDictionary::create();
    prefs->setString(QStringLiteral("RootDirectory"), library);
    QFile prefsFile(QDir(config.path()).filePath(QStringLiteral("com.apple.iPhoto.plist")));
    if (!prefsFile.open(QIODevice::WriteOnly) || prefsFile.write(PropertyList::toXmlData(prefs)) <= 0)
        return 1;
    prefsFile.close();

    // Python's side: plistlib.load timed inside the interpreter, and its
    // process's peak resident size when it is done.
    const QString script = QStringLiteral(
        "import plistlib, resource, sys, time\n"
        "t = time.perf_counter()\n"
        "with open(sys.argv[1], 'rb') as f: plistlib.load(f)\n"
        "ms = (time.perf_counter() - t) * 1e3\n"
        "print('%.3f %d' % (ms, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))\n");

    QVector<double> pythonMs, pythonPeak, openMs, openPeak, gapMs, firstDateMs, againDateMs, ratios, peakRatios;
    qsizetype selected = 0;
    for (int i = 0; i < runs; ++i) {
        Run ours, theirs;
        // Alternate which side goes first, so neither always meets a warm cache.
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (i % 2 == 0))
                ours = runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")}, env);
            else
                theirs = runChild(python, {QStringLiteral("-c"), script, albumData}, env);
        }
        if (!ours.ok || ours.fields.size() < 6 || !theirs.ok || theirs.fields.size() < 2) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        openMs.append(ours.fields.at(0).toDouble());
        gapMs.append(ours.fields.at(1).toDouble());
        firstDateMs.append(ours.fields.at(2).toDouble());
        againDateMs.append(ours.fields.at(3).toDouble());
        selected = ours.fields.at(4).toLongLong();
        openPeak.append(ours.fields.at(5).toDouble() / 1024);
        pythonMs.append(theirs.fields.at(0).toDouble());
        pythonPeak.append(theirs.fields.at(1).toDouble() / 1024);
        ratios.append(openMs.constLast() / pythonMs.constLast());
        peakRatios.append(openPeak.constLast() / pythonPeak.constLast());
        std::printf("pair %d: open %.1f ms, %.1f MB peak; plistlib %.1f ms, %.1f MB peak\n",
                    i + 1,
                    openMs.constLast(),
                    openPeak.constLast(),
                    pythonMs.constLast(),
                    pythonPeak.constLast());
        std::fflush(stdout);
    }

    std::printf("python plistlib.load (%s)       median of %d: %8.1f ms, peak %.1f MB\n", qPrintable(python), runs, medianOf(pythonMs), medianOf(pythonPeak));
    std::printf("photo window open to filled lists         median of %d: %8.1f ms, peak %.1f MB\n", runs, medianOf(openMs), medianOf(openPeak));
    std::printf("open / plistlib time                      median of %d: %8.3f  (goal <= 0.10)\n", runs, medianOf(ratios));
    std::printf("open / plistlib peak memory               median of %d: %8.3f  (goal <= 1.0)\n", runs, medianOf(peakRatios));
    std::printf("longest event-loop wait while opening     median of %d: %8.1f ms\n", runs, medianOf(gapMs));
    std::printf("date selection of all %lld images, first   median of %d: %8.1f ms  (goal < 50 ms)\n",
                static_cast<long long>(selected),
                runs,
                medianOf(firstDateMs));
    std::printf("date selection of all images, again       median of %d: %8.1f ms\n", runs, medianOf(againDateMs));
    return 0;
}
