// The disc recording layer does its work on its own thread: on a slow
// device (a status read of 1.5 s, 2 s for every 8 MiB read back) the main
// thread's event loop keeps running through every stage, an abort is taken
// in preparing, writing and verifying with the earlier sessions intact, and
// the read-back still catches a byte that changed on the disc.

#include "burner/ccallbackinterface.h"
#include "burner/ccdr.h"
#include "isoburn/isoburnburn.h"
#include "isoburn/isoburnservice.h"
#include "isoburn/isoburnworker.h"
#include "recording/drconstants.h"
#include "recording/drfile.h"
#include "support/callbackrecorder.h"
#include "support/xorrisoimage.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace
{

using namespace TestSupport;

constexpr int kWait = 60000;

// The state of the last burn notification, kept up to date by the recorder.
struct BurnState {
    explicit BurnState(CallbackRecorder& recorder)
    {
        recorder.onCall = [this](const QString& name, const CFDictionaryRef& info) {
            if (onNotification)
                onNotification(name);
            if (name != kDRBurnStatusChangedNotification)
                return;
            state = stateOf(info);
            if (onBurnStatus)
                onBurnStatus(state, info);
        };
    }
    QString state;
    std::function<void(const QString&, const CFDictionaryRef&)> onBurnStatus;
    std::function<void(const QString&)> onNotification;
};

// Counts the main thread's timer ticks (every 10 ms) per burn state.
struct Ticker {
    explicit Ticker(const BurnState& burn)
        : m_burn(burn)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++ticks[m_burn.state];
        });
        m_timer.start(10);
    }
    QMap<QString, int> ticks;

private:
    const BurnState& m_burn;
    QTimer m_timer;
};

} // namespace

class TestBurnerWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<CCDR> m_cdr;
    std::unique_ptr<CallbackRecorder> m_recorder;
    std::unique_ptr<BurnState> m_burn;
    QVector<CFDictionaryRef> m_statuses;

    // Burns one file as a new session and waits for its end.
    void burn(const QString& file, bool verify)
    {
        m_cdr->ClearItems();
        m_cdr->AddItem(QFileInfo(file));
        const qsizetype first = m_recorder->names.size();
        m_cdr->Burn(1, verify, false, false, false);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return ended(m_recorder->infosOf(kDRBurnStatusChangedNotification, first));
                     },
                     kWait),
                 "the burn did not end");
        m_statuses = m_recorder->infosOf(kDRBurnStatusChangedNotification, first);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("image.iso"));
        QFile::remove(m_image);
        IsoburnWorker::setSlowDeviceDelays(0, 0);
        m_recorder = std::make_unique<CallbackRecorder>();
        m_burn = std::make_unique<BurnState>(*m_recorder);
        m_cdr = std::make_unique<CCDR>(IsoburnService::createImageDevice(m_image));
        m_cdr->RegisterForCallback(m_recorder.get());
        QVERIFY(m_cdr->AquireExclusiveAccess());
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder->names.contains(kDRDeviceStatusChangedNotification), kWait);
    }

    void cleanup()
    {
        IsoburnWorker::setSlowDeviceDelays(0, 0);
        IsoburnBurn::setBeforeVerifyHook(nullptr);
        m_cdr.reset();
        m_burn.reset();
        m_recorder.reset();
        IsoburnWorker::waitForIdle();
    }

    // The status read on acquiring, and every stage of a verified burn, run
    // while the main thread goes on handling its events.
    void eventLoopRunsThroughEveryStage()
    {
        IsoburnWorker::setSlowDeviceDelays(1500, 2000);
        m_cdr.reset();
        m_recorder = std::make_unique<CallbackRecorder>();
        m_burn = std::make_unique<BurnState>(*m_recorder);
        Ticker ticker(*m_burn);
        int ticksUntilStatus = -1;
        m_burn->onNotification = [&](const QString& name) {
            if (name == kDRDeviceStatusChangedNotification && ticksUntilStatus < 0)
                ticksUntilStatus = ticker.ticks.value(QString());
        };
        m_cdr = std::make_unique<CCDR>(IsoburnService::createImageDevice(m_image));
        m_cdr->RegisterForCallback(m_recorder.get());
        QVERIFY(m_cdr->AquireExclusiveAccess());
        // Acquiring answers at once; the status follows from the worker.
        QVERIFY(!m_recorder->names.contains(kDRDeviceStatusChangedNotification));
        QTRY_VERIFY_WITH_TIMEOUT(ticksUntilStatus >= 0, kWait);
        m_burn->onNotification = nullptr;
        // A blocked main thread would have run the timer once at most.
        QVERIFY2(ticksUntilStatus >= 3, qPrintable(QString::number(ticksUntilStatus)));

        const QString file = m_dir.filePath(QStringLiteral("sixteen.bin"));
        QVERIFY(writeFile(file, QByteArray(16 * 1024 * 1024, 'k')));
        burn(file, true);
        QCOMPARE(errorText(m_statuses), QString());
        QCOMPARE(m_burn->state, kDRStatusStateDone);
        // Preparing reads the status (1.5 s); verifying reads 16 MiB (4 s).
        QVERIFY2(ticker.ticks.value(kDRStatusStatePreparing) >= 3, qPrintable(QString::number(ticker.ticks.value(kDRStatusStatePreparing))));
        QVERIFY2(ticker.ticks.value(kDRStatusStateVerifying) >= 3, qPrintable(QString::number(ticker.ticks.value(kDRStatusStateVerifying))));
        QCOMPARE(readToc(m_image).sessions, 1);
    }

    void abortInEveryStage_data()
    {
        QTest::addColumn<QString>("stage");
        // During the slow status read that starts the preparation.
        QTest::newRow("preparing") << kDRStatusStatePreparing;
        // Once data is being written (an unthrottled image write of 300 MB).
        QTest::newRow("writing") << kDRStatusStateTrackWrite;
        // At the first progress of the slow read-back.
        QTest::newRow("verifying") << kDRStatusStateVerifying;
    }

    void abortInEveryStage()
    {
        QFETCH(QString, stage);
        const QString keep = m_dir.filePath(QStringLiteral("keep.txt"));
        QVERIFY(writeFile(keep, "kept"));
        burn(keep, false);
        QCOMPARE(m_burn->state, kDRStatusStateDone);

        const QString big = m_dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Verifying reads every block back: keep that one smaller.
            QVERIFY(f.resize(stage == kDRStatusStateVerifying ? qint64(64) * 1024 * 1024 : qint64(300) * 1024 * 1024));
        }
        // Preparing starts with a status read of 5 s here, so that the abort
        // lands in it however late a busy machine runs the timer below.
        if (stage == kDRStatusStatePreparing)
            IsoburnWorker::setSlowDeviceDelays(5000, 2000);
        else if (stage == kDRStatusStateVerifying)
            IsoburnWorker::setSlowDeviceDelays(1500, 2000);
        double lastVerified = 0;
        bool aborted = false;
        m_burn->onBurnStatus = [&](const QString& state, const CFDictionaryRef& info) {
            const CFNumberRef progress = info->numberValue(kDRStatusPercentCompleteKey);
            if (state == kDRStatusStateVerifying && progress)
                lastVerified = progress->toDouble();
            if (aborted || state != stage)
                return;
            const CFNumberRef percent = info->numberValue(kDRStatusPercentCompleteKey);
            if (stage == kDRStatusStateTrackWrite && (!percent || percent->toDouble() <= 0))
                return;
            aborted = true;
            if (stage == kDRStatusStatePreparing) {
                // Into the slow status read the preparation starts with.
                QTimer::singleShot(300, [this] {
                    m_cdr->Abort();
                });
                return;
            }
            m_cdr->Abort();
        };
        burn(big, stage == kDRStatusStateVerifying);
        QVERIFY(aborted);
        if (stage == kDRStatusStateVerifying) {
            // The session is written; the read-back stops between two reads
            // (of 1 MiB each, a quarter second on this device) instead of
            // reading all 64 (16 s): it ends far from the end.
            QVERIFY2(lastVerified < 0.5, qPrintable(QString::number(lastVerified)));
            QCOMPARE(errorCode(m_statuses), DRError::UserCanceled);
        } else {
            QCOMPARE(errorCode(m_statuses), DRError::UserCanceled);
            QCOMPARE(errorText(m_statuses), QStringLiteral("The burn was cancelled."));
            QCOMPARE(readToc(m_image).sessions, 1);
        }
        QCOMPARE(extract(m_image, m_dir.filePath(QStringLiteral("out"))).value("keep.txt"), md5Of("kept"));
    }

    // An erase aborted while it prepares (a slow status read of 5 s) ends as
    // cancelled at once, and the disc keeps its sessions.
    void abortEraseBeforeTheDiscIsTouched()
    {
        const QString keep = m_dir.filePath(QStringLiteral("keep.txt"));
        QVERIFY(writeFile(keep, "kept"));
        burn(keep, false);
        QCOMPARE(m_burn->state, kDRStatusStateDone);

        IsoburnWorker::setSlowDeviceDelays(5000, 2000);
        const qsizetype first = m_recorder->names.size();
        m_cdr->Erase();
        QTimer::singleShot(300, [this] {
            m_cdr->Abort();
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended(m_recorder->infosOf(kDREraseStatusChangedNotification, first)), kWait);
        QCOMPARE(errorCode(m_recorder->infosOf(kDREraseStatusChangedNotification, first)), DRError::UserCanceled);
        IsoburnWorker::setSlowDeviceDelays(0, 0);
        IsoburnWorker::waitForIdle();
        QCOMPARE(readToc(m_image).sessions, 1);
        QCOMPARE(extract(m_image, m_dir.filePath(QStringLiteral("out"))).value("keep.txt"), md5Of("kept"));
    }

    // A byte of the new session changed between the write and the read-back
    // (as a failing disc would return it) fails the burn as a verify failure.
    void verifyCatchesAChangedByte()
    {
        const QString file = m_dir.filePath(QStringLiteral("pattern.bin"));
        QByteArray pattern(2 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<char>('a' + (i * 7) % 26);
        QVERIFY(writeFile(file, pattern));
        const QString image = m_image;
        const QByteArray marker = pattern.mid(1024 * 1024, 64);
        bool flipped = false;
        IsoburnBurn::setBeforeVerifyHook([image, marker, &flipped] {
            QFile f(image);
            if (!f.open(QIODevice::ReadWrite))
                return;
            const QByteArray bytes = f.readAll();
            const qsizetype at = bytes.indexOf(marker);
            if (at < 0)
                return;
            f.seek(at);
            f.write(QByteArray(1, static_cast<char>(bytes.at(at) ^ 0x20)));
            flipped = true;
        });
        burn(file, true);
        QVERIFY(flipped);
        QCOMPARE(errorCode(m_statuses), DRError::VerifyFailed);
        QCOMPARE(errorText(m_statuses), QStringLiteral("The data read back from the disc differ from what was written."));
    }
};

QTEST_GUILESS_MAIN(TestBurnerWorker)
#include "tst_burnerworker.moc"
