#pragma once

// A burn on a libisoburn device: one new session holding the track's file
// system, on top of the tree of the disc's last session. Internal to the
// engine (src/isoburn).
//
// WriteLayout returns at once. The work runs as tasks on the layer's worker
// thread (preparation, polling libburn's write thread, the read-back check);
// this object, on the main thread, keeps the burn's state and reports each
// step as kDRBurnStatusChangedNotification. Abort is taken at once in every
// step. A running burn keeps itself alive until it has reported its end.
//
// The burn lives in three files: this object's steps on the main thread in
// isoburnburn.cpp, the preparation and the read-back check on the worker in
// isoburnburn_prepare.cpp and isoburnburn_verify.cpp (isoburnburn_p.h).

#include "isoburn/mediasnapshot.h"
#include "recording/drburn.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class IsoburnDevice;
namespace IsoburnC
{
struct Message;
}

class IsoburnBurn final : public QObject, public DRBurn, public std::enable_shared_from_this<IsoburnBurn>
{
    Q_OBJECT
public:
    explicit IsoburnBurn(std::shared_ptr<IsoburnDevice> device);
    ~IsoburnBurn() override;

    void WriteLayout(const DRFilesystemTrackRef& track) override;
    void Abort() override;

    // For tests: runs on the worker thread between the write and the
    // read-back check (to spoil the written session). Null in the program.
    static void setBeforeVerifyHook(std::function<void()> hook);

    struct State;
    struct WriteStatus;
    struct WriteEnd;

private:
    enum class Step {
        Idle,
        Preparing,
        Writing,
        Verifying,
        Ended
    };

    void prepare();
    void prepared(quint32 code, const QString& text);
    void poll();
    void takeWriteStatus(const WriteStatus& status);
    void takeMessages(const WriteStatus& status);
    void afterWrite();
    void written(const WriteEnd& end);
    void startVerify();
    void finish(const std::optional<MediaSnapshot>& media);
    void fail(quint32 code, const QString& text, const QString& sense = QString());
    void post(const QString& state, double percent);
    // A kDRStatusStateTrackWrite report with the bytes written, the
    // session's size and the current speed.
    void postWriting(double fraction, qint64 sector, qint64 sectors);
    void end();

    std::shared_ptr<IsoburnDevice> m_device;
    DRFilesystemTrackRef m_track;
    std::shared_ptr<IsoburnBurn> m_self;
    Step m_step = Step::Idle;
    bool m_jobStarted = false;
    bool m_abortRequested = false;
    bool m_appendable = true;
    bool m_verify = false;
    bool m_testing = false;
    bool m_eject = false;
    bool m_pollInFlight = false;
    int m_lastPercent = -2;
    int m_sessionBlocks = 0;
    qint64 m_lastSector = 0;
    double m_lastSpeed = -1; // kB/s; negative until measured
    QElapsedTimer m_speedClock;
    QString m_sourceError;
    QString m_lastLibraryText;
    QString m_lastSense;
    // An optical drive's messages of this write, and whether one of them
    // failed it (FAILURE and above).
    QVector<IsoburnC::Message> m_messages;
    bool m_failureSeen = false;
    bool m_trackClosePosted = false;
    bool m_sessionClosePosted = false;
    QTimer m_timer;

    // The C objects of the burn: touched only by worker tasks.
    std::shared_ptr<State> d;
};
