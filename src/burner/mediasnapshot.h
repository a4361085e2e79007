#pragma once

// What a device reports about its disc at one moment. Two snapshots compare
// equal when nothing a receiver could see has changed, so a device sends a
// status notification only when its new snapshot differs from the last one.

#include "plist/cfobject.h"

#include <QString>
#include <QVector>

struct MediaSnapshot {
    bool mediaPresent = false;
    qint64 blocksFree = 0;
    qint64 blocksUsed = 0;
    int sessionCount = 0;
    int trackCount = 0;
    bool appendable = false;
    bool blank = false;
    bool erasable = false;
    // The drive exists but this user may not open it: nothing else is known.
    bool noAccess = false;
    // A disc is in, but a file system of it is mounted: nothing else can be
    // read until it is unmounted (libburn never opens such a drive).
    bool mounted = false;
    // Another program holds the drive: nothing else is known.
    bool heldElsewhere = false;
    // A failed or aborted write left the last track damaged.
    bool damaged = false;
    QString mediaType;
    // Write speeds in kilobytes (1000 bytes) per second, ascending.
    QVector<int> speeds;

    bool operator==(const MediaSnapshot&) const = default;

    // The status dictionary: the media state, and the media info when a
    // disc is present.
    [[nodiscard]] CFDictionaryRef toStatusDictionary() const;
};
