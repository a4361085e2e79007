#pragma once

// The burner list and the disc recording service the program uses.
// Main thread only.

#include "burner/ccdr.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class BurnHost;
class DRService;

namespace DiskRecordingModule
{

// The device objects; index i is item i of the burner popup. Index 0 is
// always empty (nullptr): it stands for "None".
std::vector<std::shared_ptr<CCDR>>& DRDeviceArray();

// Asks the service for its burners and appends a device object for each one
// present, in the service's order. Answers the number of entries in the
// service's list, empty ones included. Does not empty the list first.
qint32 DRLoadBurnableDevices();

// Follows burners plugged in and unplugged while the program runs (see
// DRService::WatchDevices): a new burner gets a device object, inserted
// where the service places it (the disc-image burner stays last); the device
// object of a burner that went away leaves the list. After each change the
// handler of SetDevicesChangedHandler runs. Whoever holds a removed device
// object (the window's selection) lets go of it there.
void WatchBurnableDevices();
// One handler (the main window); an empty one stops the calls.
void SetDevicesChangedHandler(std::function<void()> handler);

// Back to one empty position (start-up, quit and tests).
void ResetDeviceArray();

// The service: the libisoburn one, made on first use, unless a test has
// installed another. Installing one does not touch DRDeviceArray.
DRService& Service();
void SetService(std::unique_ptr<DRService> service);

// The main window, as burns see it (see burnhost.h). Not owned.
void SetBurnHost(BurnHost* host);
BurnHost* CurrentBurnHost();

} // namespace DiskRecordingModule
