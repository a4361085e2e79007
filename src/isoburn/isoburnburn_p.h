#pragma once

// Private to src/isoburn: the worker thread's side of IsoburnBurn. The burn
// lives in three files, one step each:
//   isoburnburn.cpp          the burn object on the main thread: its steps
//                            from WriteLayout to the end, the write's
//                            progress and messages, failure and abort
//   isoburnburn_prepare.cpp  preparing a session on the worker: the disc
//                            checked, the last session imported, the items
//                            added, the size checked, the write started
//   isoburnburn_verify.cpp   the read-back check on the worker against the
//                            MD5 the session recorded
// Every function here runs on the layer's worker thread, but for the texts.

#include "isoburn/isoburnburn.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/mediapolicy.h"
#include "recording/drfilesystemtrack.h"

#include <QString>

#include <atomic>
#include <functional>

class IsoburnDevice;

// The C objects of one burn, released in the order the libraries want: the
// write options and disc after the write thread ended, then the image.
// Worker thread only, but for the abort flag, which the main thread sets.
struct IsoburnBurn::State {
    std::atomic<bool> abort{false};
    IsoburnC::ImagePtr image;
    IsoburnC::ImageOptsPtr imageOpts;
    IsoburnC::DiscPtr disc;
    IsoburnC::WriteOptsPtr writeOpts;
    bool prepared = false; // isoburn_prepare_disc ran
    bool writeStarted = false;
    int sessionBlocks = 0;

    // Releases every C object; a prepared session that will not be written
    // is revoked first.
    void release(burn_drive* drive)
    {
        if (prepared && !writeStarted && drive) {
            // A prepared session that will not be written must be revoked,
            // or libisofs's producer thread waits for ever. Once
            // isoburn_disc_write ran, the write itself has ended the image
            // stream: revoking it then left libburn's write worker
            // registered on the drive, and the next burn on the same image
            // was refused ("A drive operation is still going on").
            isoburn_cancel_prepared_write(drive, nullptr, 0);
        }
        prepared = false;
        IsoburnC::drainMessages();
        writeOpts.reset();
        disc.reset();
        image.reset();
    }
};

namespace IsoburnBurnWork
{

// The text of a cancelled burn, translated where it is shown (context
// "IsoburnBurn").
extern const char* const Cancelled;

// What the burn object hands its preparation.
struct Settings {
    DRFilesystemTrackRef track;
    bool appendable = true;
    bool testing = false;
    // Merge into the namesakes at the root instead of renaming (an update
    // burn); a burn that would write nothing new is refused.
    bool update = false;
    int requestedSpeed = 0; // kB/s, 0 = the drive's fastest
    // The disc image's path and the descriptor of its lock (-1 for an
    // optical drive): the session must go to the file it was imported from.
    QString imagePath;
    int imageLockFd = -1;
    // Called (on the worker) when an unformatted disc starts being formatted.
    std::function<void()> formatting;
};

// The whole preparation of a session, on the worker thread: the drive
// grabbed and re-read, the last session's tree imported, the items added,
// the session laid out, checked for size and started. 0, or an error code
// with its text.
quint32 prepareOnWorker(IsoburnDevice& device, IsoburnBurn::State& d, const Settings& settings, QString* text, int* sessionBlocks);

// The read-back check on the worker thread: the new session read in large
// sequential steps and its MD5 compared with the one recorded while it was
// written. progress(fraction) is called after each step. 0, or an error code
// with its text.
// imageFd: the disc image's descriptor (its lock), read directly in large
// steps; -1 for an optical drive, read through libburn.
quint32 verifyOnWorker(IsoburnDevice& device, IsoburnBurn::State& d, int imageFd, QString* text, const std::function<void(double)>& progress);

// What a user can do about a disc whose last track a failed or aborted write
// left damaged.
QString damagedText(const MediaPolicy& policy);
// Why a burn to a disc image that another program replaced or removed
// failed: during the write (whileWriting), or before anything was written.
QString replacedImageText(const QString& path, bool whileWriting);

} // namespace IsoburnBurnWork
