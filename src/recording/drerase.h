#pragma once

// One erase of the disc of a device. Start returns at once; progress, errors
// and the end arrive as kDREraseStatusChangedNotification from this object.
// Main thread only.

#include "recording/drobject.h"

#include <memory>

class DRErase;
using DREraseRef = std::shared_ptr<DRErase>;

class DRErase : public DRObject
{
public:
    ~DRErase() override;
    virtual void Start() = 0;
    // Stops the erase if the disc has not been touched yet; it then ends as
    // cancelled. A drive's blanking, once begun, runs in the drive to its
    // end and cannot be stopped.
    virtual void Abort() { }

protected:
    DRErase() = default;
};
