#pragma once

// The disc recording service: where the burners come from. The program uses
// the libisoburn service (DiskRecordingModule makes it on first use); tests
// install their own through DiskRecordingModule::SetService.

#include "recording/drdevice.h"

#include <QVector>

#include <functional>

class DRService
{
public:
    virtual ~DRService();
    // The burners in the service's order. An entry may be empty (nullptr)
    // when a burner could not be described; callers skip it.
    [[nodiscard]] virtual QVector<DRDeviceRef> DeviceList() = 0;

    // Burners plugged in or unplugged after DeviceList. A service that
    // follows them calls appeared with the new burner and the burner it goes
    // before in the list (nullptr: at the end), and gone with a burner it
    // handed out earlier. Main thread, from the event loop. Installing new
    // handlers replaces the old ones; empty handlers stop the calls.
    using AppearedHandler = std::function<void(const DRDeviceRef& device, const DRDeviceRef& before)>;
    using GoneHandler = std::function<void(const DRDeviceRef& device)>;
    void SetDeviceHandlers(AppearedHandler appeared, GoneHandler gone);

    // Starts following burners that are plugged in or unplugged. The
    // default follows nothing: the list stays as DeviceList made it.
    virtual void WatchDevices();

protected:
    // For services: pass a change on to the handlers, if any.
    void deviceAppeared(const DRDeviceRef& device, const DRDeviceRef& before);
    void deviceGone(const DRDeviceRef& device);

private:
    AppearedHandler m_appeared;
    GoneHandler m_gone;
};
