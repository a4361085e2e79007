// A disc image the burner cannot use as it is: held by another program, a
// folder at its path, not writable, or cut short. The status says which
// (and the burner's info says why, naming the path), nothing of the image is
// lost, and the burner takes the image up by itself, within its one-second
// poll, once the cause has gone.

#include "burner/ccdr.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"
#include "support/callbackrecorder.h"
#include "support/imageburner.h"
#include "support/unprivileged.h"
#include "support/xorrisoimage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace
{
using namespace TestSupport;
constexpr int kWait = 30000;

QString problemOf(const CFDictionaryRef& status)
{
    const CFStringRef problem = status ? status->stringValue(kKestrowDeviceMediaProblemKey) : nullptr;
    return problem ? problem->value() : QString();
}

bool chmodPath(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}
} // namespace

class TestImageProblems : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<ImageBurner> m_burner;

    [[nodiscard]] CFDictionaryRef lastStatus() const { return m_burner->recorder().lastInfoOf(kDRDeviceStatusChangedNotification); }
    [[nodiscard]] CFDictionaryRef lastMedia() const
    {
        const CFDictionaryRef status = lastStatus();
        return status ? status->dictionaryValue(kDRDeviceMediaInfoKey) : nullptr;
    }
    [[nodiscard]] QString accessProblem() const
    {
        const CFStringRef why = m_burner->cdr().MyDRDevice->Info()->stringValue(kKestrowDeviceAccessProblemKey);
        return why ? why->value() : QString();
    }

    void holdImage()
    {
        // Held or not: a burner the image refuses still reports why.
        m_burner = std::make_unique<ImageBurner>(m_image);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatus(), kWait);
    }

    // Burns one small file (added as the main window adds a file, with no
    // volume name from the test) and waits for the end.
    static BurnResult burnFile(ImageBurner& burner, const QString& file)
    {
        return burner.burnWith(
            QFileInfo(file).fileName(),
            [&](CCDR& cdr) {
                cdr.AddItem(QFileInfo(file));
            },
            BurnOption::NoBurnHost);
    }

    // Burns one small file onto the image at path through a device of its
    // own.
    static BurnResult burnOnce(const QString& image, const QString& file)
    {
        ImageBurner burner(image);
        return burnFile(burner, file);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("image.iso"));
    }

    void cleanup()
    {
        m_burner.reset();
        IsoburnWorker::waitForIdle();
        chmodPath(m_dir.path(), 0700);
        chmodPath(m_image, 0644);
        QDir(m_image).removeRecursively();
        QFile::remove(m_image);
    }

    void unusableUntilTheCauseGoes_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("unprivileged");
        QTest::newRow("held by another instance") << QStringLiteral("held") << kKestrowMediaProblemInUse << QStringLiteral("is in use by another program")
                                                  << false;
        QTest::newRow("a folder at the path") << QStringLiteral("folder") << kKestrowMediaProblemNotWritable << QStringLiteral("is a folder, not a file")
                                              << false;
        QTest::newRow("an image this user may only read")
            << QStringLiteral("read-only image") << kKestrowMediaProblemNotWritable << QStringLiteral("cannot be written: permission denied") << true;
        QTest::newRow("no image, in a folder this user may not write")
            << QStringLiteral("read-only folder") << kKestrowMediaProblemNotWritable << QStringLiteral("cannot be created or written") << true;
    }

    void unusableUntilTheCauseGoes()
    {
        QFETCH(QString, cause);
        QFETCH(QString, problem);
        QFETCH(QString, sentence);
        QFETCH(bool, unprivileged);
        if (unprivileged)
            KESTROW_RUN_UNPRIVILEGED();

        const QString file = m_dir.filePath(QStringLiteral("first.txt"));
        QVERIFY(writeFile(file, "first session"));
        std::shared_ptr<DRDevice> other;
        QByteArray before;
        if (cause == QLatin1String("held")) {
            other = IsoburnService::createImageDevice(m_image);
            QCOMPARE(other->AcquireExclusiveAccess(), 0);
        } else if (cause == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(m_image + QStringLiteral("/inside")));
        } else if (cause == QLatin1String("read-only image")) {
            KESTROW_VERIFY_BURN_DONE(burnOnce(m_image, file));
            before = fileBytes(m_image);
            QVERIFY(chmodPath(m_image, 0444));
        } else {
            QVERIFY(chmodPath(m_dir.path(), 0500));
        }

        holdImage();
        QCOMPARE(problemOf(lastStatus()), problem);
        QVERIFY2(accessProblem().contains(m_image) && accessProblem().contains(sentence), qPrintable(accessProblem()));
        if (cause == QLatin1String("read-only image")) {
            // Its sessions are still shown; nothing can be added or erased.
            QVERIFY(lastMedia());
            QCOMPARE(lastMedia()->numberValue(kDRDeviceMediaSessionCountKey)->toInt32(), 1);
            QVERIFY(!lastMedia()->booleanValue(kDRDeviceMediaIsAppendableKey)->value());
            QVERIFY(!lastMedia()->booleanValue(kDRDeviceMediaIsErasableKey)->value());
            const BurnResult refused = burnFile(*m_burner, file);
            QVERIFY2(refused.ended, qPrintable(refused.failure()));
            QCOMPARE(errorCode(refused.statuses), DRError::MediaNotWritable);
            QCOMPARE(fileBytes(m_image), before);
        } else {
            QVERIFY(!lastMedia());
        }

        // The cause goes: the burner takes the image up by itself.
        if (other)
            other->ReleaseExclusiveAccess();
        else if (cause == QLatin1String("folder"))
            QVERIFY(QDir(m_image).removeRecursively());
        else if (cause == QLatin1String("read-only image"))
            QVERIFY(chmodPath(m_image, 0644));
        else
            QVERIFY(chmodPath(m_dir.path(), 0700));
        QTRY_VERIFY_WITH_TIMEOUT(lastMedia() && lastMedia()->booleanValue(kDRDeviceMediaIsAppendableKey)->value(), kWait);
        QCOMPARE(problemOf(lastStatus()), QString());
        QCOMPARE(accessProblem(), QString());
        if (cause == QLatin1String("read-only image"))
            QCOMPARE(readToc(m_image).sessions, 1);
    }

    // An image whose last session was cut short (xorriso: "Chain of ISO
    // session headers broken"): shown as damaged, a burn is refused before
    // anything is written, and erase still works.
    void cutShortImage()
    {
        const QString a = m_dir.filePath(QStringLiteral("a.txt"));
        const QString b = m_dir.filePath(QStringLiteral("b.bin"));
        QVERIFY(writeFile(a, "first session"));
        QVERIFY(writeFile(b, QByteArray(4 * 1024 * 1024, 'b')));
        KESTROW_VERIFY_BURN_DONE(burnOnce(m_image, a));
        const qint64 firstSessionEnd = QFileInfo(m_image).size();
        KESTROW_VERIFY_BURN_DONE(burnOnce(m_image, b));
        // Keep the second session's volume descriptors, cut its tree.
        QVERIFY(QFile::resize(m_image, firstSessionEnd + 20 * 2048));
        const QByteArray before = fileBytes(m_image);

        holdImage();
        QTRY_COMPARE_WITH_TIMEOUT(problemOf(lastStatus()), kKestrowMediaProblemDamaged, kWait);
        QVERIFY(lastMedia() && !lastMedia()->booleanValue(kDRDeviceMediaIsAppendableKey)->value());
        QVERIFY(lastMedia()->booleanValue(kDRDeviceMediaIsErasableKey)->value());
        QVERIFY2(accessProblem().contains(QLatin1String("cannot be read")), qPrintable(accessProblem()));

        const BurnResult refused = burnFile(*m_burner, a);
        QVERIFY2(refused.ended, qPrintable(refused.failure()));
        const QVector<CFDictionaryRef>& burn = refused.statuses;
        QCOMPARE(errorCode(burn), DRError::MediaNotWritable);
        QVERIFY2(errorText(burn).contains(QLatin1String("Nothing was written")), qPrintable(errorText(burn)));
        QCOMPARE(fileBytes(m_image), before);

        const qsizetype first = m_burner->notificationCount();
        m_burner->cdr().Erase();
        QTRY_VERIFY_WITH_TIMEOUT(ended(m_burner->recorder().infosOf(kDREraseStatusChangedNotification, first)), kWait);
        QCOMPARE(stateOf(m_burner->recorder().infosOf(kDREraseStatusChangedNotification, first).last()), kDRStatusStateDone);
        QTRY_VERIFY_WITH_TIMEOUT(lastMedia() && lastMedia()->booleanValue(kDRDeviceMediaIsBlankKey)->value(), kWait);
        QCOMPARE(problemOf(lastStatus()), QString());
    }
};

QTEST_GUILESS_MAIN(TestImageProblems)
#include "tst_imageproblems.moc"
