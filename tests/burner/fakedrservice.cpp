/*
 * Implements the fakes declared alongside it. A device answers acquire requests from a queue the
 * test fills, and counts acquire, release and eject calls. It can log acquires and releases by
 * name, and it hands out a fresh burn or erase on each request and keeps it so the test can reach
 * it. Burns, erases and devices post status-change notifications through DRNotificationCenter with
 * themselves as the sender. The service keeps its own device list and changes it before announcing
 * a plug or unplug to the handlers.
 */
#include "fakedrservice.h"

#include "recording/drconstants.h"
#include "recording/drnotificationcenter.h"

namespace
{
// Builds the dictionary a burn or erase status notification carries: the state text under
// kDRStatusStateKey and the percent complete.
CFDictionaryRef progress(const QString& state, double percent)
{
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRStatusStateKey, state);
    status->setReal(kDRStatusPercentCompleteKey, percent);
    return status;
}
} // namespace

void FakeBurn::WriteLayout(const DRFilesystemTrackRef& track)
{
    ++writeCalls;
    writtenTrack = track;
}

void FakeBurn::sendStatus(const QString& state, double percent)
{
    DRNotificationCenter::Post(kDRBurnStatusChangedNotification, *this, progress(state, percent));
}

void FakeErase::sendStatus(const QString& state, double percent)
{
    DRNotificationCenter::Post(kDREraseStatusChangedNotification, *this, progress(state, percent));
}

int FakeDevice::AcquireExclusiveAccess()
{
    // acquireCalls indexes the next queued answer; e.g. with acquireResults {5, 7} the calls
    // return 5, then 7, then 0 for every later call once the queue is used up.
    const int result = acquireCalls < acquireResults.size() ? acquireResults.at(acquireCalls) : 0;
    ++acquireCalls;
    if (callLog)
        callLog->append(QStringLiteral("acquire ") + logName);
    return result;
}

void FakeDevice::ReleaseExclusiveAccess()
{
    ++releaseCalls;
    if (callLog)
        callLog->append(QStringLiteral("release ") + logName);
}

int FakeDevice::EjectMedia()
{
    ++ejectCalls;
    return ejectResult;
}

DRBurnRef FakeDevice::Burn()
{
    // Each call makes a new burn and keeps it, so a test reaches the burn the code under test
    // started through burns.last().
    burns.append(std::make_shared<FakeBurn>());
    return burns.last();
}

DREraseRef FakeDevice::Erase()
{
    erases.append(std::make_shared<FakeErase>());
    return erases.last();
}

void FakeDevice::sendStatus()
{
    DRNotificationCenter::Post(kDRDeviceStatusChangedNotification, *this, status);
}

CFDictionaryRef FakeDevice::makeInfo(const QString& vendor, const QString& product, const QString& interconnect, const QString& location)
{
    CFMutableDictionaryRef d = CFMutableDictionary::create();
    // Only a null text leaves its key out; an empty but non-null text still sets the key.
    if (!vendor.isNull())
        d->setString(kDRDeviceVendorNameKey, vendor);
    if (!product.isNull())
        d->setString(kDRDeviceProductNameKey, product);
    if (!interconnect.isNull())
        d->setString(kDRDevicePhysicalInterconnectKey, interconnect);
    if (!location.isNull())
        d->setString(kDRDevicePhysicalInterconnectLocationKey, location);
    return d;
}

CFMutableDictionaryRef FakeDevice::makeDiscStatus(const QString& type, qint64 freeBlocks, qint64 sessions, bool appendable, bool erasable)
{
    CFMutableDictionaryRef media = CFMutableDictionary::create();
    media->setNumber(kDRDeviceMediaBlocksFreeKey, freeBlocks);
    media->setBoolean(kDRDeviceMediaIsAppendableKey, appendable);
    media->setBoolean(kDRDeviceMediaIsErasableKey, erasable);
    media->setNumber(kDRDeviceMediaSessionCountKey, sessions);
    media->setString(kDRDeviceMediaTypeKey, type);
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    // The media facts are nested under kDRDeviceMediaInfoKey inside the status, which always says
    // a disc is present.
    status->setString(kDRDeviceMediaStateKey, kDRDeviceMediaStateMediaPresent);
    status->setValue(kDRDeviceMediaInfoKey, media);
    return status;
}

void FakeDRService::plugIn(const DRDeviceRef& device, const DRDeviceRef& before)
{
    // indexOf gives -1 for a device not listed, so such a before, or a null one, puts the device
    // at the end; e.g. list {A, B} and plugIn(C, B) give {A, C, B}. The list changes before the
    // announcement, so a handler that asks DeviceList() already sees it.
    const qsizetype at = m_devices.indexOf(before);
    m_devices.insert(before && at >= 0 ? at : m_devices.size(), device);
    deviceAppeared(device, before);
}

void FakeDRService::unplug(const DRDeviceRef& device)
{
    // removeAll drops every copy of the device, and does so before deviceGone is announced.
    m_devices.removeAll(device);
    deviceGone(device);
}
