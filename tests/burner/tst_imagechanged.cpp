// The disc image changed by another program while Kestrow holds it: a file
// renamed over it, the file removed, or new bytes copied into it. The burner
// takes up whatever file is now at the path (a blank disc when there is
// none), and the next burn writes a good session onto that file, never onto
// a file whose earlier sessions it did not read. And an abort at a chosen
// speed of 1x ends at once.

#include "burner/ccdr.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"
#include "support/callbackrecorder.h"
#include "support/imageburner.h"
#include "support/xorrisoimage.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace
{
using namespace TestSupport;
constexpr int kWait = 60000;
} // namespace

class TestImageChanged : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<ImageBurner> m_burner;

    // Burns the one file (added as the main window adds a file, with no
    // volume name from the test) and waits for the end.
    BurnResult burn(const QString& file, BurnOptions options = {}, const std::function<void(const CFDictionaryRef&)>& onStatus = {})
    {
        return m_burner->burnWith(
            QFileInfo(file).fileName(),
            [&](CCDR& cdr) {
                cdr.AddItem(QFileInfo(file));
            },
            options | BurnOption::NoBurnHost,
            onStatus);
    }

    [[nodiscard]] CFDictionaryRef lastMedia() const { return m_burner->lastMediaInfo(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("image.iso"));
        QFile::remove(m_image);
        m_burner = std::make_unique<ImageBurner>(m_image);
        QVERIFY(m_burner->held());
        QTRY_VERIFY_WITH_TIMEOUT(lastMedia(), kWait);
    }

    void cleanup()
    {
        m_burner.reset();
        IsoburnWorker::waitForIdle();
    }

    void changedWhileHeld_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a file renamed over it") << QStringLiteral("rename");
        QTest::newRow("removed") << QStringLiteral("remove");
        QTest::newRow("new bytes copied into it") << QStringLiteral("copy");
    }

    void changedWhileHeld()
    {
        QFETCH(QString, how);
        const QString first = m_dir.filePath(QStringLiteral("first.txt"));
        QVERIFY(writeFile(first, "first session"));
        KESTROW_VERIFY_BURN_DONE(burn(first));
        QCOMPARE(readToc(m_image).sessions, 1);

        // Another program's disc image, made by xorriso.
        const QString other = m_dir.filePath(QStringLiteral("other.iso"));
        QFile::remove(other);
        const QString otherFile = m_dir.filePath(QStringLiteral("other.txt"));
        QVERIFY(writeFile(otherFile, "from another program"));
        xorriso({QStringLiteral("-outdev"),
                 other,
                 QStringLiteral("-volid"),
                 QStringLiteral("Other"),
                 QStringLiteral("-map"),
                 otherFile,
                 QStringLiteral("/other.txt")});
        QCOMPARE(readToc(other).sessions, 1);

        if (how == QLatin1String("rename")) {
            QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_image).constData()), 0);
        } else if (how == QLatin1String("remove")) {
            QVERIFY(QFile::remove(m_image));
        } else {
            QFile target(m_image);
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(target.write(fileBytes(other)) > 0);
        }
        // The disc picture follows: a blank disc when the file went (the
        // other program's disc looks like ours: one session, about as full).
        const bool blank = how == QLatin1String("remove");
        if (blank)
            QTRY_VERIFY_WITH_TIMEOUT(lastMedia() && lastMedia()->booleanValue(kDRDeviceMediaIsBlankKey)->value(), kWait);

        const QString second = m_dir.filePath(QStringLiteral("second.txt"));
        QVERIFY(writeFile(second, "second session"));
        const QVector<CFDictionaryRef> statuses = burn(second).statuses;
        QVERIFY2(stateOf(statuses.last()) == kDRStatusStateDone, qPrintable(errorText(statuses)));

        // The file at the path holds a good session over the file that was
        // there when the burn started, and nothing of the one it replaced.
        Tree expected{{"second.txt", md5Of("second session")}};
        if (!blank)
            expected.insert("other.txt", md5Of("from another program"));
        QCOMPARE(extract(m_image, m_dir.filePath(QStringLiteral("out-") + how)), expected);
        QCOMPARE(readToc(m_image).sessions, blank ? 1 : 2);
        const QString checked = xorriso({QStringLiteral("-indev"), m_image, QStringLiteral("-check_media"), QStringLiteral("--")});
        QVERIFY2(!checked.contains(QLatin1String("FAILURE")), qPrintable(checked));
    }

    // libburn imitates a slow speed on a file by sleeping between chunks and
    // sees a cancel only after the sleep; the image is written at full speed.
    void abortAtOneXEndsAtOnce()
    {
        const QString big = m_dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(400) * 1024 * 1024));
        }
        bool aborted = false;
        const QVector<CFDictionaryRef> statuses = burn(big, BurnOption::LowestSpeed, [&](const CFDictionaryRef& s) {
                                                      const CFNumberRef percent = s->numberValue(kDRStatusPercentCompleteKey);
                                                      if (!aborted && stateOf(s) == kDRStatusStateTrackWrite && percent && percent->toDouble() > 0) {
                                                          aborted = true;
                                                          m_burner->cdr().Abort();
                                                      }
                                                  }).statuses;
        QVERIFY(aborted);
        // At 1x, 400 MB would take about 40 minutes, its abort 95 s before.
        QVERIFY2(ended(statuses), "the aborted burn did not end within 60 s");
        QCOMPARE(errorCode(statuses), DRError::UserCanceled);
        QCOMPARE(readToc(m_image).sessions, 0);
    }
};

QTEST_GUILESS_MAIN(TestImageChanged)
#include "tst_imagechanged.moc"
