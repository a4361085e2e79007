#pragma once

// Private to src/discread: the worker-thread side of DiscReader. Every
// function here runs on the layer's worker thread with the drive grabbed.

#include "discread/discreader.h"
#include "isoburn/isoburnc_p.h"

#include <atomic>
#include <functional>

struct DiscReaderJob {
    std::atomic<bool> abort{false};
};

namespace DiscReaderWork
{

// Bytes done of the job's total; called often, the caller thins it out.
using Progress = std::function<void(qint64 done, qint64 total)>;

// The tree of the disc's last session, with the MD5s Kestrow records;
// nullptr with a reason when it cannot be read.
IsoburnC::ImagePtr readImage(burn::burn_drive* drive, QString* why);
// The disc's sessions, oldest first, from its table of contents and each
// session's volume descriptor.
QVector<DiscSession> readSessions(burn::burn_drive* drive);
// Every entry of the image's tree, parents before children.
QVector<DiscEntry> readTree(IsoImage* image, const QVector<DiscSession>& sessions);

void restore(IsoImage* image,
             const QList<QList<QByteArray>>& entries,
             const QString& folder,
             const std::atomic<bool>& abort,
             const Progress& progress,
             RestoreResult* result);
void check(burn::burn_drive* drive, const QVector<DiscSession>& sessions, const std::atomic<bool>& abort, const Progress& progress, CheckResult* result);

// libisofs's text for one of its error codes.
QString describe(int code);
// The path of components for display ("/" between, none in front).
QString displayPath(const QList<QByteArray>& components);

} // namespace DiscReaderWork
