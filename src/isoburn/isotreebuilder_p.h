#pragma once

// Private to src/isoburn and src/discread: puts a burn's items into a
// libisofs tree. An item whose name is already taken at its level (by an
// earlier session's file or by another item) is renamed "name (2)",
// "name (3)" ... so that nothing earlier is hidden.
//
// An update burn instead merges an item into its namesake at the root: a
// file whose size and modification time (in whole seconds, as Rock Ridge
// keeps it) equal the disc's copy keeps the disc's data, a changed or new
// file is added, folders (real and virtual) are merged, and nothing on the
// disc is removed. Where the disc holds another kind of object under the
// name (a file where a folder is dropped), the item gets "name (2)" as usual.

#include "isoburn/isoburnc_p.h"
#include "recording/drfsobject.h"

#include <QVector>

#include <atomic>

namespace IsoTreeBuilder
{

// What an update burn writes: the entries that are new or changed and their
// bytes, against the bytes of every file of the items.
struct UpdateTally {
    qint64 changedEntries = 0;
    qint64 changedBytes = 0;
    qint64 totalBytes = 0;
};

// Adds the items under parent, in order. False with a message naming the
// item that could not be added. When abort is given and becomes true, the
// adding stops soon (also inside a large folder) and answers false with
// *error empty.
bool addItems(IsoImage* image, IsoDir* parent, const QVector<DRFSObjectRef>& items, QString* error, const std::atomic<bool>* abort = nullptr);

// The update burn's adding: as addItems, but merging into namesakes at
// parent. With apply false the tree is left as it is and only the tally is
// made (what the burn would write). False with a message, or with *error
// empty when aborted.
bool updateItems(IsoImage* image,
                 IsoDir* parent,
                 const QVector<DRFSObjectRef>& items,
                 bool apply,
                 UpdateTally* tally,
                 QString* error,
                 const std::atomic<bool>* abort = nullptr);

// The first of name, "name (2)", "name (3)" ... not taken in parent.
QString freeName(IsoDir* parent, const QString& name);

// The volume id for a root folder name: cut to the 32 bytes that ISO 9660
// allows, on a character boundary (DiscNames::volumeName). libisofs makes the
// Joliet volume id from it, cut to 16 characters.
QByteArray volumeID(const QString& name);

// Why an update burn that would write nothing is not started. The burn
// refuses with it and DiscReader::upToDateText shows it before a burn.
QString upToDateText();

} // namespace IsoTreeBuilder
