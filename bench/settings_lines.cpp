// How reading the indented-tag settings form grows with its length: 10,000
// and 100,000 lines in one container, read from a file and from a string
// (median CPU time of 5 runs each). Reading is linear when the ratio of the
// two is near 10; a quadratic reader shows a ratio near 100.
//
// usage: bench_settings_lines

#include "settings/cxml.h"
#include "settings/xmlmodule.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace
{

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double medianMs(const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const double start = cpuMs();
        work();
        runs.push_back(cpuMs() - start);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Groups of 1,000 keys inside one top container, lines ending in CR.
QString settingsText(int lines)
{
    QString text = QStringLiteral("<Top>\r");
    for (int i = 0; i < lines; ++i) {
        if (i % 1000 == 0)
            text += QStringLiteral("<Group>\r");
        text += QStringLiteral("    <Key%1>value %1</Key%1>\r").arg(i % 1000);
        if (i % 1000 == 999)
            text += QStringLiteral("</Group>\r");
    }
    return text + QStringLiteral("</Top>\r");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    double fileMs[2]{};
    double stringMs[2]{};
    const int sizes[2] = {10000, 100000};
    for (int i = 0; i < 2; ++i) {
        const QString text = settingsText(sizes[i]);
        const QString path = dir.filePath(QStringLiteral("lines-%1").arg(sizes[i]));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return 1;
        file.close();
        fileMs[i] = medianMs([&] {
            (void)XMLModule::XMLLoad(path);
        });
        stringMs[i] = medianMs([&] {
            auto node = std::make_shared<CXML>();
            node->loadFromString(text);
        });
    }
    std::printf("lines     file ms  string ms\n");
    for (int i = 0; i < 2; ++i)
        std::printf("%7d  %8.1f  %9.1f\n", sizes[i], fileMs[i], stringMs[i]);
    std::printf("ratio 100,000 / 10,000 lines: file %.1f, string %.1f (linear: about 10)\n", fileMs[1] / fileMs[0], stringMs[1] / stringMs[0]);
    return 0;
}
