#pragma once

// ImageBurner is the disc-image burner on one image file, held through a
// device object as the main window holds its burner, with every notification
// the device object delivers kept by a CallbackRecorder. Its burn() hands the
// device object the items, names the volume through a BurnHost, starts the
// burn and waits for its end; the answer is a BurnResult that the test
// checks, so that a failure is reported on the test's own line:
//
//     TestSupport::ImageBurner burner(image);
//     QVERIFY(burner.held());
//     KESTROW_VERIFY_BURN_DONE(burner.burn(QStringLiteral("Backup"), items));
//
// Deadlines: the constructor waits up to 30 s for the device's first status
// (only when access was taken); burn() waits up to 60 s for a burn status
// that is Done or carries an error, then lets the event loop run 50 ms more
// so that a late report already on its way (the disc's new status) is
// recorded too. With BurnOption::WaitForDiscStatus a burn that ended in Done
// also waits (up to 30 s) for the disc's status that follows a write (a
// warning, not a failure, when it does not come). A burn that does not end
// in time is not a QtTest failure by itself: its result says so (ended
// false, failure() names the burn and that it did not end) and
// KESTROW_VERIFY_BURN_DONE fails with that text.
//
// Main thread only; every call that waits runs the event loop. The recorder
// is registered from construction to destruction; the destructor unregisters
// it and releases once for the constructor's acquire (a refused acquire is
// counted too, as CCDR counts it).

#include "burner/ccdr.h"
#include "support/callbackrecorder.h"

#include <QFlags>
#include <QString>
#include <QTest>
#include <QVector>

#include <functional>
#include <memory>

namespace TestSupport
{

enum class BurnOption {
    // Read the session back after writing it.
    Verify = 0x1,
    // A test burn: everything but the write.
    TestOnly = 0x2,
    // Close the disc after this session.
    Finalize = 0x4,
    // Only new and changed files, merged into the disc's namesakes.
    Update = 0x8,
    // 1x (176.4 kB/s, which libburn keeps to on an image file too) instead
    // of the maximum speed.
    LowestSpeed = 0x10,
    // After Done, wait for the disc's status that a burn that wrote reports
    // (which may come before or after its last burn status).
    WaitForDiscStatus = 0x20,
    // Set no BurnHost: the burn names the volume as it does without the
    // main window (the volume argument then only names the burn in
    // failure messages).
    NoBurnHost = 0x40,
};
Q_DECLARE_FLAGS(BurnOptions, BurnOption)

// What one burn() saw.
struct BurnResult {
    // The volume name the burn was given (with BurnOption::NoBurnHost only
    // the burn's label in failure messages).
    QString volume;
    // The burn's status dictionaries, in the order they came.
    QVector<CFDictionaryRef> statuses;
    // Whether the last status is Done or carries an error within the deadline.
    bool ended = false;

    // Whether the burn ended in Done.
    [[nodiscard]] bool done() const;
    // The last status; an empty dictionary when none came (never null).
    [[nodiscard]] CFDictionaryRef last() const;
    // One sentence for a failure message: which burn, how it ended (its last
    // state, error code and error text), or that it did not end in time.
    [[nodiscard]] QString failure() const;
};

class ImageBurner final
{
public:
    // Makes a device object on the image file, registers the recorder, takes
    // exclusive access and, when that succeeded, waits for the first status.
    explicit ImageBurner(const QString& image);
    // The same on any device object, such as an optical drive chosen by its
    // address (the emulated burner).
    explicit ImageBurner(DRDeviceRef device);
    ~ImageBurner();
    ImageBurner(const ImageBurner&) = delete;
    ImageBurner& operator=(const ImageBurner&) = delete;

    // Whether exclusive access was taken (false when another holder has the
    // image: a burn then ends in the device-access error).
    [[nodiscard]] bool held() const { return m_held; }
    // Whether a device status has been recorded.
    [[nodiscard]] bool hasStatus() const;
    CCDR& cdr() { return *m_cdr; }
    CallbackRecorder& recorder() { return m_recorder; }
    // The media info of the latest device status; null when none came.
    [[nodiscard]] CFDictionaryRef lastMediaInfo() const;

    // Burns the items (added as virtual items: real files and folders, or
    // virtual folders) under the volume name and waits for the end.
    // onStatus sees each burn status as it comes.
    BurnResult burn(const QString& volume,
                    const QVector<DRFSObjectRef>& items,
                    BurnOptions options = {},
                    const std::function<void(const CFDictionaryRef&)>& onStatus = {});
    // The same, with the items handed to the device object by fill (as the
    // main window does with AddItem and AddVirtualItem).
    BurnResult burnWith(const QString& volume,
                        const std::function<void(CCDR&)>& fill,
                        BurnOptions options = {},
                        const std::function<void(const CFDictionaryRef&)>& onStatus = {});
    // Waits (up to timeoutMs) for the end of a burn started otherwise (Abort,
    // BurnRetry), counting from the notification index first.
    BurnResult waitForBurnEnd(qsizetype first, int timeoutMs = 60000);
    [[nodiscard]] qsizetype notificationCount() const { return m_recorder.names.size(); }

private:
    CallbackRecorder m_recorder;
    std::unique_ptr<CCDR> m_cdr;
    bool m_held = false;
    std::function<void(const CFDictionaryRef&)> m_onStatus;
};

} // namespace TestSupport

Q_DECLARE_OPERATORS_FOR_FLAGS(TestSupport::BurnOptions)

// Fails the test on the calling line, naming the burn and how it ended, unless
// the BurnResult (any expression giving one) ended in Done.
#define KESTROW_VERIFY_BURN_DONE(burnResult)                                                                                                                   \
    do {                                                                                                                                                       \
        const TestSupport::BurnResult& kestrowBurn_ = (burnResult);                                                                                            \
        QVERIFY2(kestrowBurn_.done(), qPrintable(kestrowBurn_.failure()));                                                                                     \
    } while (false)
