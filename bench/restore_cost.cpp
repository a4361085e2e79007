// What a restore from the Disc Contents window costs: DiscReader restoring a
// tree of about 200 MiB (two big files and 400 small ones) from a disc
// image, against xorriso extracting the same tree from the same image
// (-osirrox on -extract). Both write into a fresh folder on the same file
// system; the two alternate which goes first in each round, so that both
// read the image equally warm from the page cache. Reported: the median of
// the per-round ratios (ours / xorriso's); goal <= 1.5.
// Usage: restore_cost [--rounds N] [--work FOLDER]  (default: 3 rounds, the
// temporary folder; exit status 1 when the goal is missed)

#include "discread/discreader.h"
#include "isoburn/isoburnservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr double kGoal = 1.5;

bool writeRandom(const QString& path, qint64 size, quint32 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator generator(seed);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        const qint64 n = std::min<qint64>(left, chunk.size());
        if (f.write(chunk.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Seconds for DiscReader to restore /data into folder; negative on failure.
double ours(const QString& image, const QString& folder)
{
    std::unique_ptr<DiscReader> reader = DiscReader::create(IsoburnService::createImageDevice(image));
    if (!reader)
        return -1;
    QEventLoop loop;
    RestoreResult result;
    QObject::connect(reader.get(), &DiscReader::restored, &loop, [&](const RestoreResult& r) {
        result = r;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    reader->restore({{QByteArrayLiteral("data")}}, folder);
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!result.error.isEmpty() || !result.problems.isEmpty() || result.restored == 0) {
        std::fprintf(stderr, "restore failed: %s %s\n", qPrintable(result.error), qPrintable(result.problems.join(QLatin1Char(' '))));
        return -1;
    }
    return seconds;
}

double theirs(const QString& image, const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-osirrox"),
                   QStringLiteral("on"),
                   QStringLiteral("-indev"),
                   image,
                   QStringLiteral("-extract"),
                   QStringLiteral("/data"),
                   folder + QStringLiteral("/data")});
    if (!xorriso.waitForFinished(10 * 60 * 1000) || xorriso.exitCode() != 0)
        return -1;
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    QString work = QDir::tempPath();
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--work"))
            work = args.at(i + 1);
    }
    QTemporaryDir dir(work + QStringLiteral("/restore_cost.XXXXXX"));
    const QString src = dir.filePath(QStringLiteral("src/data"));
    QDir().mkpath(src + QStringLiteral("/small"));
    bool made = writeRandom(src + QStringLiteral("/big1.bin"), 80LL << 20, 1) && writeRandom(src + QStringLiteral("/big2.bin"), 80LL << 20, 2);
    for (int i = 0; made && i < 400; ++i)
        made = writeRandom(src + QStringLiteral("/small/f%1.jpg").arg(i), 100000, 10 + static_cast<quint32>(i));
    const QString image = dir.filePath(QStringLiteral("disc.iso"));
    QProcess make;
    make.start(QStringLiteral("xorriso"), {QStringLiteral("-outdev"), image, QStringLiteral("-map"), src, QStringLiteral("/data"), QStringLiteral("-commit")});
    if (!made || !make.waitForFinished(10 * 60 * 1000) || make.exitCode() != 0) {
        std::fprintf(stderr, "the image could not be made\n");
        return 2;
    }
    QVector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const QString a = dir.filePath(QStringLiteral("ours%1").arg(round));
        const QString b = dir.filePath(QStringLiteral("theirs%1").arg(round));
        QDir().mkpath(a);
        QDir().mkpath(b);
        double us = 0;
        double them = 0;
        if (round % 2 == 0) {
            us = ours(image, a);
            them = theirs(image, b);
        } else {
            them = theirs(image, b);
            us = ours(image, a);
        }
        if (us < 0 || them <= 0) {
            std::fprintf(stderr, "round %d failed\n", round + 1);
            return 2;
        }
        ratios.append(us / them);
        std::printf("round %d: DiscReader %.2f s, xorriso %.2f s, ratio %.2f\n", round + 1, us, them, us / them);
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    }
    const double m = median(ratios);
    std::printf("median ratio (DiscReader / xorriso): %.2f (goal <= %.1f)\n", m, kGoal);
    return m <= kGoal ? 0 : 1;
}
