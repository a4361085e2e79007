#include "burner/diskrecordingmodule.h"

#include <QCoreApplication>

#include "isoburn/isoburnservice.h"
#include "recording/drservice.h"

#include <algorithm>

namespace DiskRecordingModule
{

namespace
{
std::unique_ptr<DRService>& serviceSlot()
{
    static std::unique_ptr<DRService> service;
    return service;
}

BurnHost*& hostSlot()
{
    static BurnHost* host = nullptr;
    return host;
}

std::function<void()>& changedSlot()
{
    static std::function<void()> handler;
    return handler;
}

void announceChange()
{
    // A copy: the handler may replace itself.
    if (const std::function<void()> handler = changedSlot())
        handler();
}

void deviceAppeared(const DRDeviceRef& device, const DRDeviceRef& before)
{
    auto& devices = DRDeviceArray();
    const auto holds = [](const DRDeviceRef& d) {
        return [d](const std::shared_ptr<CCDR>& entry) {
            return entry && entry->MyDRDevice == d;
        };
    };
    if (std::any_of(devices.begin() + 1, devices.end(), holds(device)))
        return;
    auto at = before ? std::find_if(devices.begin() + 1, devices.end(), holds(before)) : devices.end();
    devices.insert(at, std::make_shared<CCDR>(device));
    announceChange();
}

void deviceGone(const DRDeviceRef& device)
{
    auto& devices = DRDeviceArray();
    const auto at = std::find_if(devices.begin() + 1, devices.end(), [&device](const std::shared_ptr<CCDR>& entry) {
        return entry && entry->MyDRDevice == device;
    });
    if (at == devices.end())
        return;
    // Kept alive until the handler has run, so that whoever still holds it
    // can let go of it in order.
    const std::shared_ptr<CCDR> gone = *at;
    devices.erase(at);
    announceChange();
}
} // namespace

std::vector<std::shared_ptr<CCDR>>& DRDeviceArray()
{
    static std::vector<std::shared_ptr<CCDR>> devices(1);
    // Device objects hold drives and QObjects: let them go while the
    // application object still exists, not during static destruction.
    static const bool releaseAtExit = [] {
        qAddPostRoutine(ResetDeviceArray);
        return true;
    }();
    Q_UNUSED(releaseAtExit);
    return devices;
}

qint32 DRLoadBurnableDevices()
{
    const QVector<DRDeviceRef> list = Service().DeviceList();
    for (const DRDeviceRef& device : list) {
        if (device)
            DRDeviceArray().push_back(std::make_shared<CCDR>(device));
    }
    return static_cast<qint32>(list.size());
}

void WatchBurnableDevices()
{
    DRService& service = Service();
    service.SetDeviceHandlers(deviceAppeared, deviceGone);
    service.WatchDevices();
}

void SetDevicesChangedHandler(std::function<void()> handler)
{
    changedSlot() = std::move(handler);
}

void ResetDeviceArray()
{
    // Swap first so that a device object's destructor never sees a half-
    // emptied list.
    std::vector<std::shared_ptr<CCDR>> old(1);
    old.swap(DRDeviceArray());
}

DRService& Service()
{
    std::unique_ptr<DRService>& slot = serviceSlot();
    // The service may hold a bus connection and QObjects (the drive
    // watcher): let it go while the application object still exists.
    static const bool releaseAtExit = [] {
        qAddPostRoutine([] {
            serviceSlot().reset();
        });
        return true;
    }();
    Q_UNUSED(releaseAtExit);
    if (!slot)
        slot = std::make_unique<IsoburnService>();
    return *slot;
}

void SetService(std::unique_ptr<DRService> service)
{
    serviceSlot() = std::move(service);
}

void SetBurnHost(BurnHost* host)
{
    hostSlot() = host;
}

BurnHost* CurrentBurnHost()
{
    return hostSlot();
}

} // namespace DiskRecordingModule
