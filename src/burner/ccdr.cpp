/*
 * Wraps one recording device and everything built on it. A notifier created in the constructor
 * observes the device and each burn or eraser made later, and it feeds NotifierCallback, which
 * passes each notification to the registered callbacks. Files and folders are collected with
 * AddItem and AddVirtualItem. Burn puts them under a new virtual root folder named from the
 * BurnHost, builds a filesystem track and burn properties, and starts writing. BurnRetry repeats
 * the last burn with the same track and properties, so it needs a Burn before it. An
 * exclusive-access counter lets the destructor release every acquisition.
 */
#include "burner/ccdr.h"

#include "base/usermessage.h"
#include "burner/burnhost.h"
#include "burner/ccallbackinterface.h"
#include "burner/diskrecordingmodule.h"
#include "recording/drconstants.h"

#include <QCoreApplication>

CCDR::CCDR(DRDeviceRef device)
    : MyDRDevice(std::move(device))
{
    // The notifier exists from construction on, so device notifications reach callbacks registered
    // at any later time.
    BuildDeviceNotifier();
}

CCDR::~CCDR()
{
    // Releases as many times as AquireExclusiveAccess was called.
    if (MyDRDevice)
        ReleaseExclusiveAccess();
}

QString CCDR::infoText(const QString& key) const
{
    // A null device, a device without an info dictionary, or a key missing from it all give an
    // empty string.
    if (!MyDRDevice)
        return {};
    const CFDictionaryRef info = MyDRDevice->Info();
    const CFStringRef text = info ? info->stringValue(key) : nullptr;
    return text ? text->value() : QString();
}

QString CCDR::GetVendor() const
{
    return infoText(kDRDeviceVendorNameKey);
}

QString CCDR::GetProductDescription() const
{
    return infoText(kDRDeviceProductNameKey);
}

QString CCDR::GetConnectionMethod() const
{
    // Known interconnect values map to short display names. Any other value, including an empty
    // one, is returned as it is.
    const QString v = infoText(kDRDevicePhysicalInterconnectKey);
    if (v == kDRDevicePhysicalInterconnectATAPI)
        return QStringLiteral("ATAPI");
    if (v == kDRDevicePhysicalInterconnectFireWire)
        return QStringLiteral("FireWire");
    if (v == kDRDevicePhysicalInterconnectSCSI)
        return QStringLiteral("SCSI");
    if (v == kDRDevicePhysicalInterconnectUSB)
        return QStringLiteral("USB");
    return v;
}

QString CCDR::GetLocation() const
{
    const QString v = infoText(kDRDevicePhysicalInterconnectLocationKey);
    if (v == kDRDevicePhysicalInterconnectLocationExternal)
        return QStringLiteral("External");
    if (v == kDRDevicePhysicalInterconnectLocationInternal)
        return QStringLiteral("Internal");
    return v;
}

QString CCDR::GetDescriptiveName() const
{
    // Gives text such as "Internal <vendor> <product> via ATAPI". An empty part still leaves its
    // surrounding spaces.
    return GetLocation() + QLatin1Char(' ') + GetVendor() + QLatin1Char(' ') + GetProductDescription() + QStringLiteral(" via ") + GetConnectionMethod();
}

bool CCDR::AquireExclusiveAccess()
{
    // Without a device the result is -1, which counts as failure.
    const int result = MyDRDevice ? MyDRDevice->AcquireExclusiveAccess() : -1;
    // The counter rises on every call whatever the result, and ReleaseExclusiveAccess calls the
    // device's release that many times.
    ++ExclusiveAccessCount;
    return result == 0;
}

void CCDR::ReleaseExclusiveAccess()
{
    for (qint32 i = 0; i < ExclusiveAccessCount; ++i)
        MyDRDevice->ReleaseExclusiveAccess();
    ExclusiveAccessCount = 0;
}

void CCDR::eject()
{
    if (!MyDRDevice)
        return;
    const int result = MyDRDevice->EjectMedia();
    // The whole number: a double's short form would read -2.14735e+09.
    if (result != 0)
        UserMessage::show(QString::number(result));
}

void CCDR::BuildDeviceNotifier()
{
    // Calling it again keeps the existing notifier, so the device is observed only once.
    if (DeviceNotifier)
        return;
    DeviceNotifier = std::make_unique<CDRNotifier>(this, MyDRDevice);
    // The empty name is passed for the device, as it is for every burn and eraser added later.
    DeviceNotifier->AddObserver(QString(), MyDRDevice.get());
}

void CCDR::RegisterForCallback(CCallBackInterface* callback)
{
    // Null pointers and callbacks already registered are ignored, so each callback receives a
    // notification at most once.
    if (callback && !CallBackArray.contains(callback))
        CallBackArray.append(callback);
}

void CCDR::UnRegisterForCallback(CCallBackInterface* callback)
{
    // Removing a callback that is not registered does nothing.
    CallBackArray.removeOne(callback);
}

void CCDR::NotifierCallback(const QString& name, const CFDictionaryRef& info)
{
    // A callback may unregister itself or another one while it runs: walk a
    // snapshot and skip entries that are gone by the time their turn comes.
    const QVector<CCallBackInterface*> snapshot = CallBackArray;
    for (CCallBackInterface* callback : snapshot) {
        if (CallBackArray.contains(callback))
            callback->CBGotMedia(name, info);
    }
}

void CCDR::ClearItems()
{
    FileArray.clear();
}

void CCDR::AddItem(const QFileInfo& item)
{
    // Directories become folder objects and everything else becomes file objects, chosen by
    // QFileInfo::isDir.
    if (item.isDir())
        FileArray.append(DRFolder::createReal(item));
    else
        FileArray.append(DRFile::createReal(item));
}

void CCDR::AddVirtualItem(DRFSObjectRef item)
{
    if (item)
        FileArray.append(std::move(item));
}

// For example, field "Backup", index 2 and popup text "7" give "Backup 7". Index 0, or any index
// from 3 on, gives "Backup".
QString CCDR::ComposeVolumeName(const QString& fieldText, int popupIndex, const QString& popupText)
{
    // Only the date (1) and the running number (2) are suffixes; the
    // separator and the reset item below them are never a name.
    if (popupIndex == 1 || popupIndex == 2)
        return fieldText + QLatin1Char(' ') + popupText;
    return fieldText;
}

CFMutableDictionaryRef CCDR::BuildBurnProperties(qint32 speedIndex, bool verify, bool eject, bool test, bool finalize, const CFArrayRef& speeds, bool update)
{
    CFNumberRef speed;
    // With a speed list, speedIndex selects an entry from it. When no number is found at that
    // index, a message is shown and the maximum speed is used instead.
    if (speeds) {
        const CFNumberRef entry = cf_cast<CFNumber>(speeds->valueAt(speedIndex));
        if (entry) {
            speed = entry;
        } else {
            UserMessage::show(QCoreApplication::translate("CCDR", "unable to set speed as requested, defaulting to max speed"));
            speed = CFNumber::createFloat(kDRDeviceBurnSpeedMax);
        }
    } else {
        // Without a speed list, index 0 means the lowest CD speed and any other index means the
        // maximum.
        speed = CFNumber::createFloat(speedIndex == 0 ? kDRDeviceBurnSpeedCD1x : kDRDeviceBurnSpeedMax);
    }

    CFMutableDictionaryRef properties = CFMutableDictionary::create();
    // Leaving a disc unfinalised keeps it appendable.
    properties->setBoolean(kDRBurnAppendableKey, !finalize);
    properties->setBoolean(kDRBurnVerifyDiscKey, verify);
    properties->setString(kDRBurnCompletionActionKey, eject ? kDRBurnCompletionActionEject : kDRBurnCompletionActionMount);
    properties->setBoolean(kDRBurnTestingKey, test);
    properties->setValue(kDRBurnRequestedSpeedKey, speed);
    // The update key is set only for an update burn and is absent otherwise.
    if (update)
        properties->setBoolean(kKestrowBurnUpdateKey, true);
    return properties;
}

void CCDR::Burn(qint32 speedIndex, bool verify, bool eject, bool test, bool finalize, bool update)
{
    const BurnHost* host = DiskRecordingModule::CurrentBurnHost();
    const QString volumeName =
        host ? ComposeVolumeName(host->volumeNameFieldText(), host->databasePopupIndex(), host->databasePopupText()) : QStringLiteral("Untitled Volume");
    RootFolder = DRFolder::createVirtual(volumeName);

    // An empty list only produces a message: the burn still goes ahead with an empty root folder.
    if (FileArray.isEmpty())
        UserMessage::show(QCoreApplication::translate("CCDR", "Something odd, the count is 0 for items to burn"));
    for (const DRFSObjectRef& item : std::as_const(FileArray))
        RootFolder->AddChild(item);

    // Each call creates a new burn object, a new track and new properties, and adds the new burn
    // as an observer. LastBurnProperties and TheTrack are kept so that BurnRetry can reuse them.
    CreateBurn();
    TheTrack = DRFilesystemTrack::create(RootFolder);
    DeviceNotifier->AddObserver(QString(), MyBurn.get());

    LastBurnProperties = BuildBurnProperties(speedIndex, verify, eject, test, finalize, host ? host->burnSpeeds() : nullptr, update);
    MyBurn->SetProperties(LastBurnProperties);
    MyBurn->WriteLayout(TheTrack);
}

void CCDR::CreateBurn()
{
    MyBurn = MyDRDevice->Burn();
}

void CCDR::BurnRetry()
{
    // Needs a preceding Burn; without one there is nothing to repeat.
    if (!TheTrack || !LastBurnProperties)
        return;
    // A fresh burn object is made and observed, and then the stored properties and track are
    // written again.
    CreateBurn();
    DeviceNotifier->AddObserver(QString(), MyBurn.get());
    MyBurn->SetProperties(LastBurnProperties);
    MyBurn->WriteLayout(TheTrack);
}

void CCDR::Abort()
{
    // Aborts whichever of the burn and the eraser exist. When both exist, both are aborted.
    if (MyBurn)
        MyBurn->Abort();
    if (MyEraser)
        MyEraser->Abort();
}

void CCDR::CreateEraser()
{
    MyEraser = MyDRDevice->Erase();
}

void CCDR::Erase()
{
    // Each erase gets a new eraser, which is observed before Start so that its notifications reach
    // the callbacks.
    CreateEraser();
    DeviceNotifier->AddObserver(QString(), MyEraser.get());
    MyEraser->Start();
}
