// The names the name check predicts are the names a real burn writes: one
// session on the disc-image burner, read back with xorriso (Rock Ridge),
// isoinfo -J (Joliet) and isoinfo (plain ISO 9660). Also: the burn reports
// its bytes written and total while writing.

#include "tst_burnfaults_support.h"

#include "support/callbackrecorder.h"
#include "support/imageburner.h"
#include "support/xorrisoimage.h"

#include "isoburn/discnames.h"
#include "recording/drfile.h"
#include "recording/drfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BurnFaults;
using namespace TestSupport;
using namespace Qt::StringLiterals;

namespace
{
// Runs a reader of the image (isoinfo); answers the lines it printed on
// standard output, trimmed, without the blank ones.
QStringList run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    QStringList lines;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line.trimmed());
    return lines;
}
// The volume id of the image's Joliet descriptor (isoinfo shows the primary
// one's): the supplementary descriptor with a UCS-2 escape sequence, its 32
// bytes of big-endian UTF-16 from offset 40, the padding spaces dropped.
QString jolietVolumeId(const QString& image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (qint64 sector = 16; sector < 32; ++sector) {
        file.seek(sector * 2048);
        const QByteArray d = file.read(2048);
        if (d.size() < 2048 || d.at(0) == char(255))
            break;
        if (d.at(0) != 2 || d.mid(1, 5) != "CD001" || d.mid(88, 2) != "%/")
            continue;
        QString id;
        for (int i = 40; i < 72; i += 2)
            id += QChar(char16_t((uchar(d.at(i)) << 8) | uchar(d.at(i + 1))));
        return id.trimmed();
    }
    return {};
}
} // namespace

class TestDiscNamesE2E : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAsWritten()
    {
        if (QStandardPaths::findExecutable(u"isoinfo"_s).isEmpty() || !haveXorriso())
            QSKIP("isoinfo and xorriso are needed to read the disc back");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString image = dir.filePath(u"image.iso"_s);
        const QString source = dir.filePath(u"src"_s);
        QVERIFY(QDir().mkpath(source));
        const QString longFile = u"r"_s.repeated(70) + u".jpeg"_s;
        QVERIFY(writeFile(source + u"/"_s + longFile, "x"));
        const QString plainLong = u"p"_s.repeated(65);
        QVERIFY(writeFile(source + u"/"_s + plainLong, "y"));

        const QString hugeName = u"\u00e9"_s.repeated(130); // 260 bytes
        DRFolderRef huge = DRFolder::createVirtual(hugeName);
        DRFolderRef deep = DRFolder::createVirtual(u"D2"_s);
        // A Joliet path over 240 characters.
        DRFolderRef wide = DRFolder::createVirtual(u"w"_s.repeated(60));
        DRFolderRef wide2 = DRFolder::createVirtual(u"x"_s.repeated(60));
        DRFolderRef wide3 = DRFolder::createVirtual(u"y"_s.repeated(60));
        DRFolderRef wide4 = DRFolder::createVirtual(u"z"_s.repeated(60));
        wide->AddChild(wide2);
        wide2->AddChild(wide3);
        wide3->AddChild(wide4);
        DRFolderRef at = deep;
        for (int level = 3; level <= 9; ++level) {
            DRFolderRef next = DRFolder::createVirtual(u"D%1"_s.arg(level));
            at->AddChild(next);
            at = next;
        }
        const QVector<DRFSObjectRef> items{DRFolder::createReal(QFileInfo(source)), huge, deep, wide};

        ImageBurner rig(image);
        QVERIFY(rig.held());
        const QVector<CFDictionaryRef> statuses = rig.burn(u"Names Check"_s, items).statuses;
        QVERIFY2(anyDone(statuses), qPrintable(errorText(statuses)));

        // The bytes of the session while writing.
        bool numbers = false;
        for (const CFDictionaryRef& s : statuses)
            numbers = numbers || (stateOf(s) == kDRStatusStateTrackWrite && s->numberValue(kKestrowStatusBytesTotalKey));
        QVERIFY(numbers);

        const QVector<DiscNames::Change> predicted = DiscNames::check(u"Names Check"_s, items);
        auto onDisc = [&](const QString& path) {
            for (const DiscNames::Change& c : predicted)
                if (c.path == path)
                    return c.onDisc;
            return QString();
        };

        // Joliet, as Windows reads it.
        // The layer writes Joliet file names with the version ";1" (and a
        // bare "." before it when there is no extension); readers show them
        // without.
        QStringList joliet;
        for (QString line : run(u"isoinfo"_s, {u"-J"_s, u"-f"_s, u"-i"_s, image})) {
            if (line.endsWith(u";1"_s))
                line.chop(2);
            if (line.endsWith(u'.'))
                line.chop(1);
            joliet << line;
        }
        QVERIFY2(joliet.contains(u"/src/"_s + onDisc(u"src/"_s + longFile)), qPrintable(joliet.join(u'\n')));
        QVERIFY(joliet.contains(u"/src/"_s + onDisc(u"src/"_s + plainLong)));
        QCOMPARE(onDisc(u"src/"_s + longFile), u"r"_s.repeated(61) + u".jpe"_s);

        // Rock Ridge, as Linux reads it: the 260-byte name cut as predicted.
        const QStringList rockRidge = findOnDisc(image, u"/"_s, 1);
        QVERIFY2(rockRidge.contains(u"/"_s + onDisc(hugeName)), qPrintable(rockRidge.join(u'\n')));
        QVERIFY(rockRidge.contains(u"/src"_s));

        // The Joliet path too long for libisofs is left out there, as predicted.
        const QString widePath = u"w"_s.repeated(60) + u"/"_s + u"x"_s.repeated(60);
        QVERIFY(onDisc(widePath).startsWith(u"(left out of the Windows names"_s));
        QVERIFY2(joliet.contains(u"/"_s + u"w"_s.repeated(60)), qPrintable(joliet.join(u'\n')));
        QVERIFY(!joliet.contains(u"/"_s + widePath));

        // Plain ISO 9660: folders deeper than its 8 levels stay in place (the
        // layer relaxes the rule), so the check does not list them.
        const QStringList iso = run(u"isoinfo"_s, {u"-f"_s, u"-i"_s, image});
        QVERIFY2(iso.contains(u"/D2/D3/D4/D5/D6/D7/D8/D9"_s), qPrintable(iso.join(u'\n')));
        QVERIFY(onDisc(u"D2/D3/D4/D5/D6/D7/D8/D9"_s).isEmpty());
    }

    // The volume name with its running number: Linux's label (ISO 9660)
    // keeps 32 bytes, Windows' (Joliet) the first 16 characters of it, and
    // the warning lists the volume only when Linux's label is cut.
    void volumeLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("joliet");
        QTest::newRow("19 bytes") << u"Holiday Pictures #1"_s << u"Holiday Pictures #1"_s << u"Holiday Pictures"_s;
        QTest::newRow("32 bytes") << u"Summer Holiday Pictures 2024 #12"_s << u"Summer Holiday Pictures 2024 #12"_s << u"Summer Holiday P"_s;
        QTest::newRow("40 bytes") << u"Summer Holiday Pictures of the Coast #12"_s << u"Summer Holiday Pictures of the C"_s << u"Summer Holiday P"_s;
        // The cut falls before a character that would cross the 32 bytes.
        QTest::newRow("two-byte characters, 36 bytes") << u"Les f\u00eates \u00e0 l'\u00eele de R\u00e9 \u00e9t\u00e9 #1"_s
                                                       << u"Les f\u00eates \u00e0 l'\u00eele de R\u00e9 \u00e9t"_s << u"Les f\u00eates \u00e0 l'\u00eel"_s;
    }
    void volumeLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, joliet);
        if (QStandardPaths::findExecutable(u"isoinfo"_s).isEmpty() || !haveXorriso())
            QSKIP("isoinfo and xorriso are needed to read the disc back");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString image = dir.filePath(u"image.iso"_s);
        const QVector<DRFSObjectRef> items{DRFolder::createVirtual(u"Pictures"_s)};
        ImageBurner rig(image);
        QVERIFY(rig.held());
        const QVector<CFDictionaryRef> statuses = rig.burn(name, items).statuses;
        QVERIFY2(anyDone(statuses), qPrintable(errorText(statuses)));

        QCOMPARE(readToc(image).volumeId, label);
        QCOMPARE(jolietVolumeId(image), joliet);

        const QVector<DiscNames::Change> changes = DiscNames::check(name, items);
        QCOMPARE(changes.isEmpty(), label == name);
        if (!changes.isEmpty())
            QCOMPARE(changes.first(), (DiscNames::Change{name, label}));
    }
};

QTEST_MAIN(TestDiscNamesE2E)
#include "tst_discnames_e2e.moc"
