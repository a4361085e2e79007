#pragma once

// What the tests of real burns share: a disc-image burner held through its
// device object with every notification recorded, burns that wait for their
// end, and the means to spoil a burn (unreadable files, FIFOs, a private
// mount namespace). The image is read back with support/xorrisoimage.h, the
// statuses with support/callbackrecorder.h.
// Main thread only; every call that waits runs the event loop.

#include "burner/ccdr.h"
#include "recording/drconstants.h"
#include "support/callbackrecorder.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace BurnFaults
{

// Lowers CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH in the calling thread's
// effective set while it lives (threads started meanwhile, such as the
// libraries' writer threads, inherit that), so that a mode-000 file cannot
// be opened even by root. Does nothing for a user without them.
class NoDacOverride
{
public:
    NoDacOverride();
    ~NoDacOverride();
    NoDacOverride(const NoDacOverride&) = delete;
    NoDacOverride& operator=(const NoDacOverride&) = delete;

private:
    bool m_lowered = false;
    bool m_loweredOnWorker = false;
};

// Opens the FIFO for writing whenever a reader waits on it, so that a reader
// that should never have opened it is let go (and the test fails instead of
// hanging).
class FifoRelease
{
public:
    explicit FifoRelease(QByteArray path);
    ~FifoRelease();
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;
    // How often a reader was found waiting (0 when none ever opened it).
    [[nodiscard]] int released() const { return m_released; }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_released{0};
    std::thread m_thread;
};

// A private mount namespace for this process, made before any thread starts
// (so call it first in main): mounts made by the test vanish with it. True
// when mounting is permitted.
bool enterPrivateMountNamespace();
bool mountingPermitted();

// The disc-image burner on one image file, held (exclusive access) through a
// device object as the main window holds its burner.
class Rig final
{
public:
    explicit Rig(const QString& image);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    [[nodiscard]] bool held() const { return m_held; }
    CCDR& cdr() { return *m_cdr; }

    // Burns the items under the volume name and waits (up to 60 s) for the
    // end. speedIndex 0 asks for 1x (176.4 kB/s, which libburn keeps to on an
    // image file too), 1 for the maximum. onStatus sees each burn status as
    // it comes. Answers the burn's status dictionaries.
    QVector<CFDictionaryRef>
    burn(const QString& volume, const QVector<DRFSObjectRef>& items, qint32 speedIndex = 1, const std::function<void(const CFDictionaryRef&)>& onStatus = {});
    // The same, with the items handed to the device object by fill (as the
    // main window does with AddItem and AddVirtualItem).
    QVector<CFDictionaryRef> burnWith(const QString& volume,
                                      const std::function<void(CCDR&)>& fill,
                                      qint32 speedIndex = 1,
                                      const std::function<void(const CFDictionaryRef&)>& onStatus = {});
    // Waits for the end of a burn started otherwise (Abort, BurnRetry),
    // counting from the notification index first.
    QVector<CFDictionaryRef> waitForBurnEnd(qsizetype first, int timeoutMs = 60000);
    [[nodiscard]] qsizetype notificationCount() const { return m_recorder.names.size(); }

private:
    TestSupport::CallbackRecorder m_recorder;
    std::unique_ptr<CCDR> m_cdr;
    bool m_held = false;
    std::function<void(const CFDictionaryRef&)> m_onStatus;
};

} // namespace BurnFaults
