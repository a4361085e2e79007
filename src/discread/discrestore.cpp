// The worker side of a restore: entries of the disc's tree copied into a
// folder of the user's. Every object is made relative to an open descriptor
// of the folder it goes into (the *at calls), with O_NOFOLLOW and O_EXCL, so
// that no link on the disc or at the destination is ever followed and
// nothing that exists is written over.

#include "discread/discreader_p.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace IsoburnC;

namespace DiscReaderWork
{

namespace
{
// Bytes read from the disc per step: an abort is seen between two of them.
constexpr int kChunk = 1024 * 1024;
// How many "name (n)" are tried before giving up on a folder full of copies.
constexpr int kMostCopies = 9999;

// Owns one descriptor and closes it when it goes out of scope; -1 means there is none, and copying
// is deleted so that each descriptor is closed exactly once.
struct Fd {
    int fd = -1;
    explicit Fd(int f)
        : fd(f)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A name a folder entry may have: not empty, not "." or "..", no "/".
bool safeName(const QByteArray& name)
{
    // With these names refused, every *at call below names a new entry directly inside its folder,
    // never the folder itself, its parent or a path through another folder.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// "name (n)", cut at a UTF-8 character boundary to keep within 255 bytes.
QByteArray numbered(const QByteArray& name, int n)
{
    const QByteArray suffix = " (" + QByteArray::number(n) + ')';
    qsizetype keep = name.size();
    // The cut makes room for the suffix: for a 260-byte ASCII name and n = 2, the suffix " (2)"
    // has 4 bytes, so keep falls from 260 to 251 and the result has 255 bytes.
    while (keep > 0 && keep + suffix.size() > 255) {
        --keep;
        // name.at(keep) is the first byte left out; while it is a UTF-8 continuation byte
        // (10xxxxxx), the cut moves back, so a multi-byte character is left out whole instead of
        // being split.
        while (keep > 0 && (static_cast<unsigned char>(name.at(keep)) & 0xc0) == 0x80)
            --keep;
    }
    return name.left(keep) + suffix;
}

// The state of one restore: the caller's abort flag and progress callback (held by reference, so
// it must not outlive restore()'s arguments), the result, the byte totals for progress, and one 1
// MiB buffer reused by every file copy.
struct Restorer {
    const std::atomic<bool>& abort;
    const Progress& progress;
    RestoreResult* result;
    qint64 total = 0;
    qint64 done = 0;
    QByteArray buffer = QByteArray(kChunk, Qt::Uninitialized);

    bool stopped()
    {
        // Once the abort is seen, cancelled stays set, so every later check answers true and the
        // walk unwinds.
        if (abort.load())
            result->cancelled = true;
        return result->cancelled;
    }

    void problem(const QString& path, const QString& why) { result->problems.append(QStringLiteral("%1: %2").arg(path, why)); }

    // Makes an object under the first of name, "name (2)" ... that is free
    // in dir; make(dirfd, candidate) answers 0 or an errno. The name used,
    // or empty with *error set.
    template<class Make>
    QByteArray makeUnique(int dir, const QByteArray& name, Make make, int* error)
    {
        QByteArray candidate = name;
        // The name itself is tried first, then "name (2)" up to "name (9999)", each built from the
        // original name so that suffixes do not pile up; any error other than EEXIST ends the
        // search at once.
        for (int n = 2; n <= kMostCopies; ++n) {
            const int e = make(dir, candidate);
            if (e == 0)
                return candidate;
            if (e != EEXIST) {
                *error = e;
                return {};
            }
            candidate = numbered(name, n);
        }
        *error = EEXIST;
        return {};
    }

    static void setTimes(int dir, const QByteArray& name, IsoNode* node)
    {
        // Whole seconds from the disc, with nanoseconds 0; AT_SYMLINK_NOFOLLOW sets the times of a
        // link itself, not of what it names.
        const timespec times[2] = {{iso_node_get_atime(node), 0}, {iso_node_get_mtime(node), 0}};
        ::utimensat(dir, name.constData(), times, AT_SYMLINK_NOFOLLOW);
    }

    // Only the permission bits: no set-user-ID, set-group-ID or sticky bit.
    static mode_t permissions(IsoNode* node) { return iso_node_get_permissions(node) & 0777; }

    void node(IsoNode* node, int dir, const QString& path)
    {
        // Checked before each object, so an abort stops a walk between entries as well as inside a
        // file's copy.
        if (stopped())
            return;
        const QByteArray name(iso_node_get_name(node));
        if (!safeName(name)) {
            problem(path, QCoreApplication::translate("DiscRestore", "The name is not allowed in a folder, so this item was not restored."));
            return;
        }
        switch (iso_node_get_type(node)) {
        case LIBISO_DIR:
            return folder(reinterpret_cast<IsoDir*>(node), dir, name, path);
        case LIBISO_FILE:
            return file(reinterpret_cast<IsoFile*>(node), dir, name, path);
        case LIBISO_SYMLINK:
            return link(reinterpret_cast<IsoSymlink*>(node), dir, name, path);
        default:
            problem(path, QCoreApplication::translate("DiscRestore", "Devices and other special files are not restored."));
        }
    }

    void folder(IsoDir* source, int dir, const QByteArray& name, const QString& path)
    {
        int error = 0;
        const QByteArray made = makeUnique(
            dir,
            name,
            [](int at, const QByteArray& n) {
                // Made 0700 so that the owner can create the children whatever mode the disc
                // records; the recorded mode is applied at the end.
                return ::mkdirat(at, n.constData(), 0700) == 0 ? 0 : errno;
            },
            &error);
        if (made.isEmpty())
            return problem(path, systemText(error));
        // O_NOFOLLOW: if the name made a moment ago is a link by now, the open fails instead of
        // leading elsewhere; the children are then made below this descriptor, not by path.
        const Fd sub(::openat(dir, made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.fd < 0)
            return problem(path, systemText(errno));
        // Counted once the folder exists and is open, whatever becomes of its children.
        ++result->restored;
        IsoDirIter* iter = nullptr;
        if (iso_dir_get_children(source, &iter) == 1) {
            IsoNode* child = nullptr;
            while (iso_dir_iter_next(iter, &child) == 1 && !stopped())
                node(child, sub.fd, path + QLatin1Char('/') + QString::fromUtf8(iso_node_get_name(child)));
            iso_dir_iter_free(iter);
        }
        // The folder's own mode last, once nothing more goes into it; the
        // owner keeps the right to enter and change it.
        ::fchmod(sub.fd, permissions(reinterpret_cast<IsoNode*>(source)) | 0700);
        // The times are set after the children and the mode, since making entries in the folder
        // changes its modification time.
        setTimes(dir, made, reinterpret_cast<IsoNode*>(source));
    }

    void link(IsoSymlink* source, int dir, const QByteArray& name, const QString& path)
    {
        // The target is written as the disc gives it; symlinkat makes the link without resolving
        // the target.
        const QByteArray target(iso_symlink_get_dest(source));
        int error = 0;
        const QByteArray made = makeUnique(
            dir,
            name,
            [&target](int at, const QByteArray& n) {
                return ::symlinkat(target.constData(), at, n.constData()) == 0 ? 0 : errno;
            },
            &error);
        if (made.isEmpty())
            return problem(path, systemText(error));
        ++result->restored;
        setTimes(dir, made, reinterpret_cast<IsoNode*>(source));
    }

    void file(IsoFile* source, int dir, const QByteArray& name, const QString& path)
    {
        int fd = -1;
        int error = 0;
        const QByteArray made = makeUnique(
            dir,
            name,
            [&fd](int at, const QByteArray& n) {
                // O_EXCL with O_NOFOLLOW: an existing file or link at the name gives EEXIST, and
                // the next numbered name is tried; mode 0600 keeps the copy private while it is
                // being written.
                fd = ::openat(at, n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                return fd >= 0 ? 0 : errno;
            },
            &error);
        if (made.isEmpty())
            return problem(path, systemText(error));
        // made is non-empty only when the last attempt opened the file, so fd holds that attempt's
        // descriptor.
        const Fd out(fd);
        QString why;
        if (!copy(source, out.fd, &why)) {
            // A partial copy must not pass for the file.
            ::unlinkat(dir, made.constData(), 0);
            // A cancel is not a problem of this file; the result's cancelled flag reports it.
            if (!result->cancelled)
                problem(path, why);
            return;
        }
        ::fchmod(out.fd, permissions(reinterpret_cast<IsoNode*>(source)));
        const timespec times[2] = {{iso_node_get_atime(reinterpret_cast<IsoNode*>(source)), 0}, {iso_node_get_mtime(reinterpret_cast<IsoNode*>(source)), 0}};
        ::futimens(out.fd, times);
        ++result->restored;
    }

    // Reads the stream in pieces of up to the buffer's 1 MiB and writes each piece out whole. It
    // returns false with *why set on a read or write error, and false with *why untouched on an
    // abort, which is checked before every read.
    bool copy(IsoFile* source, int out, QString* why)
    {
        IsoStream* stream = iso_file_get_stream(source);
        int r = stream ? iso_stream_open(stream) : -1;
        if (r < 0) {
            *why = QCoreApplication::translate("DiscRestore", "The file cannot be read from the disc: %1").arg(describe(r));
            return false;
        }
        bool good = true;
        for (;;) {
            if (stopped()) {
                good = false;
                break;
            }
            r = iso_stream_read(stream, buffer.data(), static_cast<size_t>(buffer.size()));
            if (r < 0) {
                *why = QCoreApplication::translate("DiscRestore", "The file cannot be read from the disc: %1").arg(describe(r));
                good = false;
                break;
            }
            if (r == 0)
                break;
            for (qsizetype written = 0; written < r;) {
                // write may take fewer bytes than asked, or be interrupted (EINTR); the loop goes
                // on from where it got to.
                const ssize_t w = ::write(out, buffer.constData() + written, static_cast<size_t>(r - written));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    *why = QCoreApplication::translate("DiscRestore", "The copy cannot be written: %1").arg(systemText(errno));
                    good = false;
                    break;
                }
                written += w;
            }
            if (!good)
                break;
            done += r;
            // Progress after each piece: done counts the bytes of all files so far, against the
            // total summed in restore().
            progress(done, total);
        }
        // The stream is closed on every path after a successful open, and libisofs's queued
        // messages are cleared.
        iso_stream_close(stream);
        drainMessages();
        return good;
    }
};

// Follows the components from the root, matching each name byte for byte among a folder's
// children, where the first match wins; nullptr when a step is not a folder or has no such child.
IsoNode* find(IsoImage* image, const QList<QByteArray>& components)
{
    auto* node = reinterpret_cast<IsoNode*>(iso_image_get_root(image));
    for (const QByteArray& name : components) {
        if (iso_node_get_type(node) != LIBISO_DIR)
            return nullptr;
        IsoDirIter* iter = nullptr;
        if (iso_dir_get_children(reinterpret_cast<IsoDir*>(node), &iter) != 1)
            return nullptr;
        IsoNode* child = nullptr;
        IsoNode* match = nullptr;
        while (!match && iso_dir_iter_next(iter, &child) == 1) {
            if (name == QByteArray(iso_node_get_name(child)))
                match = child;
        }
        iso_dir_iter_free(iter);
        if (!match)
            return nullptr;
        node = match;
    }
    return node;
}

// The bytes of a file, or of all files below a folder; links and special files count 0, since
// restoring them copies no data.
qint64 bytesBelow(IsoNode* node)
{
    switch (iso_node_get_type(node)) {
    case LIBISO_FILE:
        return iso_file_get_size(reinterpret_cast<IsoFile*>(node));
    case LIBISO_DIR: {
        qint64 sum = 0;
        IsoDirIter* iter = nullptr;
        if (iso_dir_get_children(reinterpret_cast<IsoDir*>(node), &iter) != 1)
            return 0;
        IsoNode* child = nullptr;
        while (iso_dir_iter_next(iter, &child) == 1)
            sum += bytesBelow(child);
        iso_dir_iter_free(iter);
        return sum;
    }
    default:
        return 0;
    }
}
} // namespace

// Two passes: every entry is first looked up and its bytes summed, so the total is known before
// the first byte is copied; then each found entry is restored in the order given, until an abort.
void restore(IsoImage* image,
             const QList<QList<QByteArray>>& entries,
             const QString& folder,
             const std::atomic<bool>& abort,
             const Progress& progress,
             RestoreResult* result)
{
    // The folder the user chose, as it is now; everything is made below
    // this descriptor.
    const Fd target(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (target.fd < 0) {
        result->error = QCoreApplication::translate("DiscRestore", "The folder \"%1\" cannot be opened: %2").arg(folder, systemText(errno));
        return;
    }
    QVector<std::pair<IsoNode*, QString>> nodes;
    Restorer restorer{abort, progress, result};
    for (const QList<QByteArray>& components : entries) {
        const QString path = displayPath(components);
        // No components would name the root, which is not restored; it is reported like a missing
        // item.
        IsoNode* node = components.isEmpty() ? nullptr : find(image, components);
        if (!node) {
            restorer.problem(path, QCoreApplication::translate("DiscRestore", "The item is no longer on the disc."));
            continue;
        }
        nodes.append({node, path});
        restorer.total += bytesBelow(node);
    }
    progress(0, restorer.total);
    for (const auto& [node, path] : std::as_const(nodes)) {
        if (restorer.stopped())
            break;
        restorer.node(node, target.fd, path);
    }
    // Reported even after an abort or skipped items, so the last progress report shows the total.
    progress(restorer.total, restorer.total);
}

} // namespace DiscReaderWork
