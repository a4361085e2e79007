/*
 * Runs a burn on one disc-image device from a test and collects what the device reported. The
 * constructor wraps the device in a CCDR, registers the recorder and takes exclusive access.
 * burnWith() fills the items, installs a NameHost for the length of the Burn call, starts the burn
 * and waits on the burn-status notifications counted from the index the recorder had before it.
 * BurnResult then reads those status dictionaries for done() and failure(). The test's onStatus is
 * stored only for the duration of burnWith.
 */
#include "imageburner.h"

#include "burner/burnhost.h"
#include "burner/diskrecordingmodule.h"
#include "isoburn/isoburnservice.h"
#include "recording/drconstants.h"

namespace TestSupport
{

namespace
{
constexpr int kStatusWait = 30000;

// Answers the volume name as the main window's field would; no running
// number, no speeds of its own.
struct NameHost final : BurnHost {
    QString volumeNameFieldText() const override { return name; }
    int databasePopupIndex() const override { return 0; }
    QString databasePopupText() const override { return QStringLiteral("none"); }
    CFArrayRef burnSpeeds() const override { return nullptr; }
    QString name;
};
} // namespace

bool BurnResult::done() const
{
    // ended alone is not enough, because a burn that stopped with an error also counts as ended;
    // the last state must also be Done.
    return ended && stateOf(statuses.last()) == kDRStatusStateDone;
}

CFDictionaryRef BurnResult::last() const
{
    // With no statuses a fresh empty dictionary is returned, so callers of stateOf() and
    // dictionary lookups on it need no null check.
    return statuses.isEmpty() ? CFDictionaryRef(CFMutableDictionary::create()) : statuses.last();
}

QString BurnResult::failure() const
{
    const QString which = QStringLiteral("the burn of \"%1\"").arg(volume);
    if (!ended)
        return QStringLiteral("%1 did not end within its deadline (%2 statuses, the last one \"%3\")").arg(which).arg(statuses.size()).arg(stateOf(last()));
    // A burn that ended without an error code is reported by its final state alone; otherwise the
    // code is printed in hex, so an error of 255 reads "0xff".
    if (!errorOf(statuses))
        return QStringLiteral("%1 ended in \"%2\"").arg(which, stateOf(statuses.last()));
    return QStringLiteral("%1 ended in \"%2\" with error 0x%3: %4")
        .arg(which, stateOf(statuses.last()), QString::number(errorCode(statuses), 16), errorText(statuses));
}

ImageBurner::ImageBurner(const QString& image)
    : ImageBurner(IsoburnService::createImageDevice(image))
{
}

ImageBurner::ImageBurner(DRDeviceRef device)
    : m_cdr(std::make_unique<CCDR>(std::move(device)))
{
    // Only burn-status notifications reach the test's callback, and only while burnWith has one
    // set.
    m_recorder.onCall = [this](const QString& name, const CFDictionaryRef& info) {
        if (name == kDRBurnStatusChangedNotification && m_onStatus)
            m_onStatus(info);
    };
    m_cdr->RegisterForCallback(&m_recorder);
    // The result is kept even when access is refused, because the destructor releases once either
    // way.
    m_held = m_cdr->AquireExclusiveAccess();
    // On timeout the constructor goes on and hasStatus() stays false.
    if (m_held)
        (void)QTest::qWaitFor(
            [this] {
                return hasStatus();
            },
            kStatusWait);
}

ImageBurner::~ImageBurner()
{
    m_cdr->UnRegisterForCallback(&m_recorder);
    m_cdr->ReleaseExclusiveAccess();
    // Let a burn that is still ending let go of itself.
    QTest::qWait(10);
}

bool ImageBurner::hasStatus() const
{
    return m_recorder.names.contains(kDRDeviceStatusChangedNotification);
}

CFDictionaryRef ImageBurner::lastMediaInfo() const
{
    const CFDictionaryRef status = m_recorder.lastInfoOf(kDRDeviceStatusChangedNotification);
    // Null when no device status has been recorded yet, unlike BurnResult::last(), which gives an
    // empty dictionary.
    return status ? status->dictionaryValue(kDRDeviceMediaInfoKey) : nullptr;
}

BurnResult ImageBurner::waitForBurnEnd(qsizetype first, int timeoutMs)
{
    BurnResult result;
    result.ended = QTest::qWaitFor(
        [&] {
            // Only notifications from index first on are checked, so statuses of an earlier burn
            // on the same device are not taken for this one's end.
            return ended(m_recorder.infosOf(kDRBurnStatusChangedNotification, first));
        },
        timeoutMs);
    // The device's own status after the burn, and a late second report.
    QTest::qWait(50);
    // Read again after the extra 50 ms, so the result includes reports that came after the end
    // condition was first met.
    result.statuses = m_recorder.infosOf(kDRBurnStatusChangedNotification, first);
    return result;
}

BurnResult
ImageBurner::burn(const QString& volume, const QVector<DRFSObjectRef>& items, BurnOptions options, const std::function<void(const CFDictionaryRef&)>& onStatus)
{
    return burnWith(
        volume,
        [&](CCDR& cdr) {
            for (const DRFSObjectRef& item : items)
                cdr.AddVirtualItem(item);
        },
        options,
        onStatus);
}

BurnResult ImageBurner::burnWith(const QString& volume,
                                 const std::function<void(CCDR&)>& fill,
                                 BurnOptions options,
                                 const std::function<void(const CFDictionaryRef&)>& onStatus)
{
    NameHost host;
    host.name = volume;
    m_cdr->ClearItems();
    fill(*m_cdr);
    // Taken after ClearItems and fill but before Burn, so only notifications recorded from the
    // burn on count as this burn's.
    const qsizetype first = m_recorder.names.size();
    m_onStatus = onStatus;
    if (!options.testFlag(BurnOption::NoBurnHost))
        DiskRecordingModule::SetBurnHost(&host);
    m_cdr->Burn(options.testFlag(BurnOption::LowestSpeed) ? 0 : 1,
                options.testFlag(BurnOption::Verify),
                false,
                options.testFlag(BurnOption::TestOnly),
                options.testFlag(BurnOption::Finalize),
                options.testFlag(BurnOption::Update));
    if (!options.testFlag(BurnOption::NoBurnHost))
        DiskRecordingModule::SetBurnHost(nullptr);
    BurnResult result = waitForBurnEnd(first);
    // Cleared after the wait so that later notifications do not reach a callback whose captured
    // state may no longer exist.
    m_onStatus = {};
    result.volume = volume;
    // Only a burn that ended in Done waits here. lastIndexOf(...) >= first accepts a device status
    // recorded any time since the burn started, so one that came before the last burn status also
    // counts.
    if (options.testFlag(BurnOption::WaitForDiscStatus) && result.done()
        && !QTest::qWaitFor(
            [&] {
                return m_recorder.names.lastIndexOf(kDRDeviceStatusChangedNotification) >= first;
            },
            kStatusWait))
        qWarning("no status of the disc after the burn of \"%s\"", qPrintable(volume));
    return result;
}

} // namespace TestSupport
