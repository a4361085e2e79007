// Burn list benchmarks:
//  1. scanning a generated tree of about 100,000 entries with CFileToBurn
//     against `du -s -b --apparent-size` on the same tree (alternating runs,
//     median ratio; goal at most 1.5);
//  2. recomputing the total of 10,000 rows (median; goal under 5 ms).
// Usage: burnlist_bench [entries]   (runs offscreen; needs `du`)

#include "burnlist/cfiletoburn.h"
#include "burnlist/csuperlist.h"
#include "burnlist/fileindex.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Folders of 50 files, 20 folders per level, until `entries` are made.
void makeTree(const QString& root, int entries)
{
    int made = 0;
    int folder = 0;
    while (made < entries) {
        const QString dir = root + QStringLiteral("/d%1/e%2").arg(folder / 20).arg(folder % 20);
        QDir().mkpath(dir);
        // The folder is counted as two entries (its d and e levels), so the total is approximate,
        // since a d folder is new only on every 20th pass; for entries = 100, folder 0 takes 2 +
        // 50 = 52 and folder 1 takes 2 + 46 = 48.
        made += 2;
        for (int i = 0; i < 50 && made < entries; ++i, ++made) {
            QFile f(dir + QStringLiteral("/f%1.txt").arg(i));
            // File sizes cycle through i * 37 % 4000 bytes, so f0 is empty and f49 holds 1813
            // bytes.
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(i * 37 % 4000, 'x'));
        }
        ++folder;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, because the platform plugin is chosen at construction; it
    // lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument gives 0 from toInt, and then makeTree makes nothing.
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    makeTree(tree, entries);
    std::printf("tree of about %d entries in %s\n", entries, qPrintable(tree));

    std::vector<double> ours, du, ratios;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        auto item = CFileToBurn::Create(tree);
        const double a = t.nsecsElapsed() / 1e6;
        // The global index is emptied after each timed scan so that the next round's scan does not
        // start with this round's entries.
        Globals::FileIndex().clear();

        t.restart();
        QProcess p;
        p.start(QStringLiteral("du"), {QStringLiteral("-s"), QStringLiteral("-b"), QStringLiteral("--apparent-size"), tree});
        p.waitForFinished(-1);
        const double b = t.nsecsElapsed() / 1e6;
        ours.push_back(a);
        du.push_back(b);
        // The ratio is taken per round and reported as the median of ratios, not as the ratio of
        // the two medians.
        ratios.push_back(a / b);
        std::printf("round %d: scan %.1f ms (%d entries), du %.1f ms, ratio %.2f\n", round, a, item->FileCount, b, a / b);
    }
    std::printf("scan median %.1f ms, du median %.1f ms, median ratio %.2f (goal <= 1.5)\n", median(ours), median(du), median(ratios));

    CSuperList list;
    const QString file = dir.filePath(QStringLiteral("one.txt"));
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write("hello");
    f.close();
    // All 10,000 rows point at fresh items made from the same five-byte file, so only the row
    // count grows.
    for (int i = 0; i < 10000; ++i)
        list.AddItemRow(CFileToBurn::Create(file)->GetUniqueID());
    std::vector<double> totals;
    for (int round = 0; round < 21; ++round) {
        QElapsedTimer t;
        t.start();
        const auto total = list.ComputeTotal(1e9);
        totals.push_back(t.nsecsElapsed() / 1e6);
        // The total's text is printed once, on the first round only, so that printing stays out of
        // the later timings.
        if (round == 0)
            std::printf("%s\n", qPrintable(total.text));
    }
    std::printf("total of 10,000 rows: median %.2f ms (goal < 5 ms)\n", median(totals));
    return 0;
}
