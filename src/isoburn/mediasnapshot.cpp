/*
 * Turns a snapshot into the status dictionary a receiver sees. The top level always carries the
 * media state, plus the no-access flag and problem text when set. Only a present disc adds the
 * nested media info with its counts, flags, type and speeds.
 */
#include "isoburn/mediasnapshot.h"

#include "recording/drconstants.h"

CFDictionaryRef MediaSnapshot::toStatusDictionary() const
{
    CFMutableDictionaryRef status = CFMutableDictionary::create();
    status->setString(kDRDeviceMediaStateKey, mediaPresent ? kDRDeviceMediaStateMediaPresent : kDRDeviceMediaStateNone);
    if (noAccess)
        status->setBoolean(kKestrowDeviceNoAccessKey, true);
    if (!problem.isEmpty())
        status->setString(kKestrowDeviceMediaProblemKey, problem);
    // With no disc, the info dictionary is left out entirely, so an empty drive's zero counts and
    // false flags never reach a receiver.
    if (!mediaPresent)
        return status;
    CFMutableDictionaryRef info = CFMutableDictionary::create();
    info->setNumber(kDRDeviceMediaBlocksFreeKey, blocksFree);
    info->setNumber(kDRDeviceMediaBlocksUsedKey, blocksUsed);
    info->setNumber(kDRDeviceMediaSessionCountKey, sessionCount);
    info->setNumber(kDRDeviceMediaTrackCountKey, trackCount);
    info->setBoolean(kDRDeviceMediaIsAppendableKey, appendable);
    info->setBoolean(kDRDeviceMediaIsBlankKey, blank);
    info->setBoolean(kDRDeviceMediaIsErasableKey, erasable);
    info->setString(kDRDeviceMediaTypeKey, mediaType);
    if (!oneSession.isEmpty())
        info->setString(kKestrowDeviceMediaOneSessionKey, oneSession);
    if (!speeds.isEmpty()) {
        CFMutableArrayRef list = CFMutableArray::create();
        for (int kbps : speeds)
            list->append(CFNumber::createFloat(static_cast<float>(kbps)));
        info->setValue(kDRDeviceBurnSpeedsKey, list);
    }
    status->setValue(kDRDeviceMediaInfoKey, info);
    return status;
}
