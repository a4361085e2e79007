#pragma once

// Private to src/isoburn: what the four files of IsoburnDevice share (see
// isoburndevice.h for which concern lives where): the image's lock and the
// worker thread's side of the device.

#include "isoburn/driveseam_p.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"

#include <QString>

#include <memory>
#include <optional>

#include <unistd.h>

// An advisory lock on the image file, held while the image is acquired.
// libburn takes none on a "stdio:" file, so without it two programs could
// write the same image and both report success. An image that this user may
// read but not write is held with a shared lock, for reading only.
struct IsoburnDevice::ImageLock {
    int fd = -1;
    bool readOnly = false;
    ~ImageLock()
    {
        if (fd >= 0)
            ::close(fd); // closing the descriptor drops the flock
    }
    // The lock, or null with the reason as a sentence and as a media
    // problem (kKestrowMediaProblem...). A read-only lock comes with its
    // sentence and the "not writable" problem too.
    static std::unique_ptr<ImageLock> take(const QString& path, QString* why, QString* problem);
};

// What only the worker thread touches.
struct IsoburnDevice::WorkerSide {
    // Whether the last session was whole, for the image file as it was then
    // (size, modification time, session start): it is looked at again only
    // when the file changed.
    struct TreeCheck {
        qint64 size = -1;
        qint64 modifiedNs = -1;
        int msc1 = -1;
        bool readable = true;
        bool operator==(const TreeCheck&) const = default;
    };
    std::optional<TreeCheck> treeCheck;
    std::unique_ptr<IsoburnC::DriveGrab> grab;
    MediaSnapshot snapshot;
    MediaPolicy policy;
    bool snapshotRead = false;
    IsoburnC::TrayState trayState = IsoburnC::TrayState::Unknown;
    int looksToRetry = 0; // looks left before a held or unknown drive is tried again
};
