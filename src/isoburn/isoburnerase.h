#pragma once

// An erase on a libisoburn device: blanks a rewritable disc, or empties the
// disc image. Start returns at once; the work runs as tasks on the layer's
// worker thread, and progress and the end are reported from the main thread
// as kDREraseStatusChangedNotification. Internal to the engine (src/isoburn).

#include "isoburn/mediasnapshot.h"
#include "plist/cfobject.h"
#include "recording/drerase.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class IsoburnDevice;

class IsoburnErase final : public QObject, public DRErase, public std::enable_shared_from_this<IsoburnErase>
{
    Q_OBJECT
public:
    explicit IsoburnErase(std::shared_ptr<IsoburnDevice> device);
    ~IsoburnErase() override;
    void Start() override;
    void Abort() override;

private:
    void run();
    void started(quint32 code, const QString& text, bool done, const MediaSnapshot& media);
    void poll();
    void finish(const MediaSnapshot& media);
    void fail(quint32 code, const QString& text);
    void post(const QString& state, double percent, const CFDictionaryRef& error = nullptr);
    void end();

    std::shared_ptr<IsoburnDevice> m_device;
    std::shared_ptr<IsoburnErase> m_self;
    bool m_started = false;
    bool m_jobStarted = false;
    bool m_ended = false;
    bool m_pollInFlight = false;
    // Whether the disc has been touched: the worker moves it from Waiting to
    // Erasing just before it blanks or empties the disc, an abort from
    // Waiting to Aborted; whichever comes first wins.
    enum Phase {
        Waiting,
        Erasing,
        Aborted
    };
    std::shared_ptr<std::atomic<int>> m_phase = std::make_shared<std::atomic<int>>(Waiting);
    QTimer m_timer;
};
