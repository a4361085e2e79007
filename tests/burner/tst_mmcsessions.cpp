// Session after session on DVD and BD media in the emulated burner, through
// the real libburn calls: the device object on /dev/sr0 (chosen by its
// address), two burns without Finalize, the disc's status after each, and
// xorriso (an independent reader, under the same emulated drive) reading the
// sessions back with matching MD5s. A disc that takes one session only says
// so in its status, and a burn that would leave it open is refused.
//
// Run by run-mmc.sh, which makes a fresh drive (mmcctl init) and starts this
// program with the drive's library preloaded; MMCCTL names mmcctl, which
// puts each row's disc in.

#include "support/imageburner.h"
#include "support/xorrisoimage.h"

#include "burner/ccdr.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"
#include "recording/drconstants.h"
#include "recording/drfile.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace TestSupport;

namespace
{
const QString kNode = QStringLiteral("/dev/sr0");

// The drive as the scan would describe it.
OpticalDriveFacts emulatedDrive()
{
    OpticalDriveFacts f;
    f.address = kNode;
    f.vendor = QStringLiteral("KESTROW");
    f.product = QStringLiteral("EMULATED BURNER");
    f.interconnect = QStringLiteral("ATAPI");
    f.writesCDR = f.writesCDRW = f.writesDVD = true;
    return f;
}

// Whether no one holds the drive: an exclusive open, as libburn makes it,
// succeeds. A cheap look, where xorriso would wait seconds on a busy drive.
bool driveFree()
{
    const int fd = ::open(kNode.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_EXCL);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString stringIn(const CFDictionaryRef& d, const QString& key)
{
    const CFStringRef s = d ? d->stringValue(key) : CFStringRef();
    return s ? s->value() : QString();
}
} // namespace

class TestMmcSessions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Puts a fresh disc of the profile (mmcctl's name) in the drive.
    static bool insert(const QString& profile)
    {
        QProcess p;
        p.start(qEnvironmentVariable("MMCCTL"), {QStringLiteral("-s"), qEnvironmentVariable("MMCDRIVE_STATE"), QStringLiteral("insert"), profile});
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // A file of random bytes in the test's folder.
    QString makeFile(const QString& name, int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        const QString path = m_dir.filePath(QStringLiteral("source/") + name);
        return writeFile(path, bytes) ? path : QString();
    }

    static std::unique_ptr<ImageBurner> chooseDrive()
    {
        return std::make_unique<ImageBurner>(IsoburnDevice::createOptical(IsoburnC::Library::acquire(), emulatedDrive()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("MMCDRIVE_STATE") || qEnvironmentVariableIsEmpty("MMCCTL"))
            QSKIP("not started by run-mmc.sh under the emulated drive");
        if (!haveXorriso())
            QSKIP("xorriso is not installed");
        QVERIFY(m_dir.isValid());
    }

    void twoSessionsLeaveTheDiscOpen_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("mediaType");
        QTest::newRow("DVD+RW") << QStringLiteral("dvdprw") << kDRDeviceMediaTypeDVDPlusRW;
        QTest::newRow("DVD+R") << QStringLiteral("dvdpr") << kDRDeviceMediaTypeDVDPlusR;
        QTest::newRow("DVD-R, incremental streaming") << QStringLiteral("dvdr") << kDRDeviceMediaTypeDVDR;
        QTest::newRow("BD-R") << QStringLiteral("bdr") << kDRDeviceMediaTypeBDR;
    }
    void twoSessionsLeaveTheDiscOpen()
    {
        QFETCH(QString, profile);
        QFETCH(QString, mediaType);
        QVERIFY(insert(profile));
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
        const QString one = makeFile(tag + QStringLiteral("-one.bin"), 3 << 20);
        const QString two = makeFile(tag + QStringLiteral("-two.bin"), 2 << 20);
        QVERIFY(!one.isEmpty() && !two.isEmpty());
        {
            auto burner = chooseDrive();
            QVERIFY(burner->held());
            QVERIFY(burner->hasStatus());
            CFDictionaryRef media = burner->lastMediaInfo();
            QVERIFY(media);
            QCOMPARE(stringIn(media, kDRDeviceMediaTypeKey), mediaType);
            // Nothing in the status asks for a single closed session.
            QCOMPARE(stringIn(media, kKestrowDeviceMediaOneSessionKey), QString());

            for (const QString& path : {one, two}) {
                const BurnResult r =
                    burner->burn(QFileInfo(path).baseName(), {DRFile::createReal(QFileInfo(path))}, BurnOption::Verify | BurnOption::WaitForDiscStatus);
                KESTROW_VERIFY_BURN_DONE(r);
            }
            QTRY_VERIFY_WITH_TIMEOUT(burner->lastMediaInfo() && burner->lastMediaInfo()->numberValue(kDRDeviceMediaSessionCountKey)
                                         && burner->lastMediaInfo()->numberValue(kDRDeviceMediaSessionCountKey)->toInt32() == 2,
                                     30000);
            media = burner->lastMediaInfo();
            QVERIFY(media->booleanValue(kDRDeviceMediaIsAppendableKey)->value());
            QVERIFY(media->numberValue(kDRDeviceMediaBlocksFreeKey)->toInt64() > 0);
            QCOMPARE(stringIn(media, kKestrowDeviceMediaOneSessionKey), QString());
        }
        // Once the worker has let go of the drive, xorriso reads what was
        // written.
        QTRY_VERIFY_WITH_TIMEOUT(driveFree(), 30000);
        QCOMPARE(readToc(kNode).sessions, 2);
        const QString report = xorriso({QStringLiteral("-indev"), kNode, QStringLiteral("-toc")});
        QVERIFY2(report.contains(QLatin1String("is appendable")), qPrintable(report));
        const Tree onDisc = extract(kNode, m_dir.filePath(QStringLiteral("out-") + tag));
        const Tree source = treeOf(m_dir.filePath(QStringLiteral("source")));
        QCOMPARE(onDisc.value(QFileInfo(one).fileName().toUtf8()), source.value(QFileInfo(one).fileName().toUtf8()));
        QCOMPARE(onDisc.value(QFileInfo(two).fileName().toUtf8()), source.value(QFileInfo(two).fileName().toUtf8()));
        QVERIFY(!onDisc.value(QFileInfo(two).fileName().toUtf8()).isEmpty());
    }

    // A DVD-R DL is written as one closed session: its status says why, and
    // a burn that would leave it open is refused before anything is written.
    void dualLayerDvdRTakesOneSession()
    {
        QVERIFY(insert(QStringLiteral("dvdrdl")));
        const QString file = makeFile(QStringLiteral("dl.bin"), 1 << 20);
        auto burner = chooseDrive();
        QVERIFY(burner->held());
        CFDictionaryRef media = burner->lastMediaInfo();
        QVERIFY(media);
        QCOMPARE(stringIn(media, kKestrowDeviceMediaOneSessionKey), kKestrowOneSessionDualLayer);
        QVERIFY(media->booleanValue(kDRDeviceMediaIsAppendableKey)->value());
        const BurnResult r = burner->burn(QStringLiteral("dl"), {DRFile::createReal(QFileInfo(file))});
        QVERIFY(r.ended);
        QCOMPARE(errorText(r.statuses), QStringLiteral("This disc can take only one session: tick Finalize"));
        burner.reset();
        QTRY_VERIFY_WITH_TIMEOUT(driveFree(), 30000);
        QCOMPARE(readToc(kNode).sessions, 0);
    }
};

QTEST_GUILESS_MAIN(TestMmcSessions)
#include "tst_mmcsessions.moc"
