// Preparing a session on the worker thread (see isoburnburn_p.h): the disc
// checked against the media policy, the last session's tree imported, the
// burn's items added, the session laid out and checked for size, and
// libburn's write started.

#include "isoburn/isoburnburn_p.h"

#include "isoburn/driveseam_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isotreebuilder_p.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QThread>

using namespace IsoburnC;

namespace
{
// The last failure or refusal among messages, or fallback.
QString failureText(const QVector<Message>& messages, const QString& fallback)
{
    QString text = fallback;
    for (const Message& m : messages)
        if (isFailureSeverity(m.severity) || m.severity == QLatin1String("SORRY"))
            text = m.text;
    return text;
}
} // namespace

namespace IsoburnBurnWork
{

QString damagedText(const MediaPolicy& policy)
{
    if (policy.erase != MediaPolicy::Erase::None)
        return QCoreApplication::translate(
            "IsoburnBurn",
            "The last burn to this disc did not finish, and the disc cannot take another session. Erase the disc, then burn again.");
    return QCoreApplication::translate("IsoburnBurn", "The last burn to this disc did not finish, and the disc cannot take another session. Use a new disc.");
}

QString replacedImageText(const QString& path, bool whileWriting)
{
    if (whileWriting)
        return QCoreApplication::translate("IsoburnBurn",
                                           "The disc image \"%1\" was replaced or removed by another program while the session was being written. "
                                           "The file now at that path does not hold a good session; erase it or put the disc image back.")
            .arg(path);
    return QCoreApplication::translate(
               "IsoburnBurn",
               "The disc image \"%1\" was replaced or removed by another program during the burn. Nothing was written to it; try again.")
        .arg(path);
}

quint32 prepareOnWorker(IsoburnDevice& device, IsoburnBurn::State& d, const Settings& settings, QString* text, int* sessionBlocks)
{
    if (!device.workerGrab(text))
        return DRError::DeviceAccess;
    drainMessages();
    const MediaSnapshot media = device.workerReassess();
    if (!media.mediaPresent) {
        *text = QCoreApplication::translate("IsoburnBurn", "There is no disc in the burner.");
        return DRError::MediaNotPresent;
    }
    const bool optical = !device.isImage();
    const MediaPolicy policy = device.workerPolicy();
    if (optical && policy.damaged) {
        *text = damagedText(policy);
        return DRError::MediaNotWritable;
    }
    if (media.problem == kKestrowMediaProblemDamaged) {
        *text = QCoreApplication::translate(
            "IsoburnBurn",
            "The disc's last session cannot be read (the disc is damaged or cut short), so no session can be added to it. Nothing was written.");
        return DRError::MediaNotWritable;
    }
    if (!media.appendable) {
        *text = QCoreApplication::translate("IsoburnBurn", "The disc is closed or full and cannot take another session.");
        return DRError::MediaNotWritable;
    }
    if (optical) {
        const QString refusal = policy.refusal(settings.appendable, settings.testing);
        if (!refusal.isEmpty()) {
            *text = refusal;
            return DRError::MediaNotWritable;
        }
    }
    auto cancelled = [&] {
        *text = QCoreApplication::translate("IsoburnBurn", Cancelled);
        return d.abort.load();
    };
    if (cancelled())
        return DRError::UserCanceled;
    burn_drive* drive = device.workerDrive();
    if (optical && policy.formatBeforeWrite && !settings.testing) {
        // libburn writes nothing to an unformatted BD-RE ("Media not properly
        // formatted"): it is formatted first, as the erase would.
        if (settings.formatting)
            settings.formatting();
        DriveSeam& seam = device.seam();
        seam.startErase(drive, MediaPolicy::Erase::Format);
        qint64 sector = 0;
        qint64 sectors = 0;
        while (seam.phase(drive, &sector, &sectors) != DrivePhase::Idle)
            QThread::msleep(100);
        if (!seam.wroteWell(drive, false)) {
            *text = failureText(drainMessages(), QCoreApplication::translate("IsoburnBurn", "The disc could not be formatted."));
            return DRError::WriteFailed;
        }
        device.workerReassess();
    }

    // Import the tree of the last session, so that the new session shows
    // every file ever burned.
    d.image = readLastSession(drive);
    if (!d.image) {
        *text = failureText(drainMessages(), QCoreApplication::translate("IsoburnBurn", "The earlier sessions of the disc cannot be read."));
        return DRError::MediaNotWritable;
    }
    drainMessages();
    if (cancelled())
        return DRError::UserCanceled;

    const QByteArray volume = IsoTreeBuilder::volumeID(settings.track->root()->baseName());
    iso_image_set_volume_id(d.image.get(), volume.constData());
    // The application-use field of the volume descriptor records a closed
    // disc: libburn keeps no closed state for a file, and the field travels
    // with the image.
    const QByteArray marker = settings.appendable ? QByteArray() : IsoburnDevice::closedMarker();
    iso_image_set_app_use(d.image.get(), marker.constData(), static_cast<int>(marker.size()));

    QString error;
    IsoTreeBuilder::UpdateTally tally;
    const bool added = settings.update
        ? IsoTreeBuilder::updateItems(d.image.get(), iso_image_get_root(d.image.get()), settings.track->root()->children(), true, &tally, &error, &d.abort)
        : IsoTreeBuilder::addItems(d.image.get(), iso_image_get_root(d.image.get()), settings.track->root()->children(), &error, &d.abort);
    if (!added) {
        if (cancelled())
            return DRError::UserCanceled;
        *text = error;
        return DRError::SourceUnreadable;
    }
    if (settings.update && tally.changedEntries == 0) {
        *text = IsoTreeBuilder::upToDateText();
        return DRError::NothingToUpdate;
    }
    drainMessages();
    if (cancelled())
        return DRError::UserCanceled;

    isoburn_imgen_opts* rawImageOpts = nullptr;
    isoburn_igopt_new(&rawImageOpts, 0);
    d.imageOpts.reset(rawImageOpts);
    // Level 3 lets a file be larger than 4 GiB - 1.
    isoburn_igopt_set_level(d.imageOpts.get(), 3);
    int extensions = isoburn_igopt_rockridge | isoburn_igopt_joliet;
    // Every session carries its checksums (libisofs records them only with
    // AAIP): the session MD5, which the read-back check compares with, and
    // file MD5s, so that the disc can be checked at any later time and the
    // damaged file named. They are computed while the session is written,
    // so verifying costs only the read-back.
    extensions |= isoburn_igopt_aaip | isoburn_igopt_session_md5 | isoburn_igopt_file_md5;
    isoburn_igopt_set_extensions(d.imageOpts.get(), extensions);
    // 300 KiB of zeros after a CD session: Linux reads the last blocks of a
    // CD track unreliably, and they then hold nothing of the file system.
    if (optical && policy.cdPadding)
        isoburn_igopt_set_tail_blocks(d.imageOpts.get(), MediaPolicy::kCdPaddingBlocks);

    burn_disc* rawDisc = nullptr;
    if (isoburn_prepare_disc(drive, &rawDisc, d.imageOpts.get()) <= 0 || !rawDisc) {
        *text = failureText(drainMessages(), QCoreApplication::translate("IsoburnBurn", "The session cannot be prepared."));
        return DRError::BadLayout;
    }
    d.disc.reset(rawDisc);
    d.prepared = true;

    int sessions = 0;
    burn_session** sessionList = burn_disc_get_sessions(d.disc.get(), &sessions);
    int tracks = 0;
    burn_track** trackList = sessions > 0 ? burn_session_get_tracks(sessionList[0], &tracks) : nullptr;
    d.sessionBlocks = tracks > 0 ? burn_track_get_sectors(trackList[0]) : 0;
    *sessionBlocks = d.sessionBlocks;
    d.writeOpts.reset(burn_write_opts_new(drive));
    burn_write_opts_set_multi(d.writeOpts.get(), settings.appendable ? 1 : 0);
    burn_write_opts_set_simulate(d.writeOpts.get(), settings.testing ? 1 : 0);
    // The space an optical disc has for this very write: it depends on the
    // write options (the write mode's run-out blocks). The session's size
    // counts its CD padding.
    qint64 blocksFree = media.blocksFree;
    if (optical)
        blocksFree = device.seam().readDisc(drive, d.writeOpts.get()).blocksFree;
    // Refuse before writing: libburn does not check the size of a file's
    // free space and would fail part-way.
    if (d.sessionBlocks > blocksFree) {
        *text = QCoreApplication::translate("IsoburnBurn", "The session needs %1 blocks but the disc has only %2 blocks free.")
                    .arg(d.sessionBlocks)
                    .arg(blocksFree);
        return DRError::InsufficientSpace;
    }
    if (cancelled())
        return DRError::UserCanceled;

    if (settings.imageLockFd >= 0 && !IsoburnDevice::sameFile(settings.imagePath, settings.imageLockFd)) {
        *text = replacedImageText(settings.imagePath, false);
        return DRError::WriteFailed;
    }

    // Starts libburn's and libisofs's threads and returns at once.
    WriteRequest request;
    request.multi = settings.appendable;
    request.simulate = settings.testing;
    request.speed = settings.requestedSpeed;
    request.paddingKiB = optical && policy.cdPadding ? MediaPolicy::kCdPaddingBlocks * 2 : 0;
    device.seam().startWrite(drive, d.writeOpts.get(), d.disc.get(), request);
    d.writeStarted = true;
    return 0;
}

} // namespace IsoburnBurnWork
