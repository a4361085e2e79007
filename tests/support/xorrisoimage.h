#pragma once

// xorriso as the independent reader of a disc image the burner wrote: its
// table of contents, the files of its newest session (found or extracted,
// with their Rock Ridge names) and their contents compared by MD5 against
// the files on the disk.
//
// Plain functions without state; each call that reads the image runs xorriso
// to its end (at most 60 s) and blocks the calling thread meanwhile, without
// running the event loop. Call them from the test's main thread.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace TestSupport
{

// Whether xorriso can be found on the PATH.
bool haveXorriso();

// Runs xorriso with the arguments; answers what it printed (stdout and
// stderr together), or "xorriso did not finish" when it ran past 60 s.
QString xorriso(const QStringList& args);

// The image's table of contents as xorriso -toc lists it.
struct Toc {
    // The number of sessions: 0 for a blank image, -1 when xorriso could not
    // tell (no image, not readable).
    int sessions = -1;
    // The next writable address in blocks; -1 when none was listed.
    qint64 nwa = -1;
    // Each session's volume id, oldest first (blank ids as empty strings).
    QStringList volumeIds;
    // The volume id of the newest session, as xorriso names the volume.
    QString volumeId;
};
Toc readToc(const QString& image);

// The paths below `from` in the image (Rock Ridge names, "/" first and
// every path absolute), at most maxDepth levels down (-1: all of them).
QStringList findOnDisc(const QString& image, const QString& from = QStringLiteral("/"), int maxDepth = -1);

// Every entry below a folder by relative path, with the raw bytes of the
// names as they are on the disk (so that names that are not UTF-8 compare
// too). The value tells what it is: the MD5 (hex) of a file's content,
// "unreadable" for a file that cannot be opened, "dir" for a folder,
// "link:<target>" for a symbolic link, and "fifo", "chr", "blk" or "sock"
// for the special files.
using Tree = QMap<QByteArray, QByteArray>;
Tree treeOf(const QString& root);

// The newest session's tree, extracted with xorriso (device nodes are made
// again so that every entry shows) into a new folder beside `into` (named
// `into` with a running number: an earlier extraction may hold names that
// QDir cannot remove), as treeOf reads it.
Tree extract(const QString& image, const QString& into);

// Writes the file, making the folders above it; false when it could not.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& content);
// The file's content; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// The MD5 of the bytes in hex, as treeOf gives a file's content.
QByteArray md5Of(const QByteArray& bytes);

} // namespace TestSupport
