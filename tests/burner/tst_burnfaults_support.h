#pragma once

// What the tests of real burns share: the disc-image burner held through its
// device object (support/imageburner.h), and the means to spoil a burn (unreadable files, FIFOs, a private
// mount namespace). The image is read back with support/xorrisoimage.h, the
// statuses with support/callbackrecorder.h.
// Main thread only; every call that waits runs the event loop.

#include "burner/ccdr.h"
#include "recording/drconstants.h"
#include "support/callbackrecorder.h"
#include "support/imageburner.h"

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

} // namespace BurnFaults
