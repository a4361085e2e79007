#include "isoburn/isotreebuilder_p.h"

#include "isoburn/discnames.h"
#include "recording/drfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace IsoTreeBuilder
{

namespace
{
QString describe(int code)
{
    return QString::fromLocal8Bit(iso_error_to_msg(code));
}

// The abort flag of the tree being built on this thread, for libisofs's
// per-file report while it adds a folder recursively (the report has no
// argument of ours).
thread_local const std::atomic<bool>* currentAbort = nullptr;

int reportFile(IsoImage*, IsoFileSource*)
{
    // 1: add the file; < 0: stop the recursive adding.
    return (currentAbort && currentAbort->load()) ? -1 : 1;
}

struct AbortScope {
    const std::atomic<bool>* previous;
    explicit AbortScope(const std::atomic<bool>* abort)
        : previous(currentAbort)
    {
        currentAbort = abort;
    }
    ~AbortScope() { currentAbort = previous; }
};

bool taken(IsoDir* parent, const QByteArray& name)
{
    IsoNode* existing = nullptr;
    return iso_dir_get_node(parent, name.constData(), &existing) == 1;
}
} // namespace

// "name (n)", the name cut (at a character boundary) so that the whole
// keeps within the 255 bytes of a Rock Ridge name; libisofs would mangle a
// longer one.
static QString numbered(const QString& name, int n)
{
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    qsizetype keep = name.size();
    while (keep > 0 && QFile::encodeName(QStringView(name).left(keep).toString() + suffix).size() > 255)
        keep -= (keep >= 2 && name.at(keep - 1).isLowSurrogate()) ? 2 : 1;
    return name.left(keep) + suffix;
}

QString upToDateText()
{
    // The context is the disc reader's, under which the translation has it.
    return QCoreApplication::translate("DiscReader", "The disc is already up to date: no file has been added or changed since the last burn.");
}

QString freeName(IsoDir* parent, const QString& name)
{
    QString candidate = name;
    for (int n = 2; taken(parent, QFile::encodeName(candidate)); ++n)
        candidate = numbered(name, n);
    return candidate;
}

QByteArray volumeID(const QString& name)
{
    // The name check announced exactly this cut.
    return DiscNames::volumeName(name).toUtf8();
}

bool addItems(IsoImage* image, IsoDir* parent, const QVector<DRFSObjectRef>& items, QString* error, const std::atomic<bool>* abort)
{
    const AbortScope scope(abort ? abort : currentAbort);
    if (currentAbort)
        iso_tree_set_report_callback(image, reportFile);
    for (const DRFSObjectRef& item : items) {
        if (currentAbort && currentAbort->load()) {
            error->clear();
            return false;
        }
        if (!item)
            continue;
        // libisofs refuses a name over 255 bytes ("Rock Ridge leaf name too
        // long") and with it the whole session: cut it the way its own
        // truncation does, which is also what the name check announced.
        const QByteArray name = QFile::encodeName(freeName(parent, DiscNames::rockRidgeName(item->baseName())));
        if (item->isVirtual()) {
            IsoDir* dir = nullptr;
            const int r = iso_tree_add_new_dir(parent, name.constData(), &dir);
            if (r < 0) {
                *error = QCoreApplication::translate("IsoTreeBuilder", "The folder \"%1\" could not be added: %2").arg(item->baseName(), describe(r));
                return false;
            }
            const auto* folder = static_cast<const DRFolder*>(item.get());
            if (!addItems(image, dir, folder->children(), error, abort))
                return false;
            continue;
        }

        const QFileInfo source(item->sourcePath());
        if (!source.exists() || !source.isReadable()) {
            // Say why: gone, a link that leads nowhere or in a loop, or no
            // permission.
            struct stat st {
            };
            const QByteArray raw = QFile::encodeName(item->sourcePath());
            const int why = ::stat(raw.constData(), &st) != 0 ? errno : (::access(raw.constData(), R_OK) != 0 ? errno : 0);
            *error = why ? QCoreApplication::translate("IsoTreeBuilder", "The item \"%1\" cannot be read: %2.")
                               .arg(item->sourcePath(), QString::fromLocal8Bit(std::strerror(why)))
                         : QCoreApplication::translate("IsoTreeBuilder", "The item \"%1\" cannot be read.").arg(item->sourcePath());
            return false;
        }
        const QByteArray path = QFile::encodeName(item->sourcePath());
        IsoNode* node = nullptr;
        int r = iso_tree_add_new_node(image, parent, name.constData(), path.constData(), &node);
        if (r < 0) {
            *error = QCoreApplication::translate("IsoTreeBuilder", "The item \"%1\" could not be added: %2").arg(item->sourcePath(), describe(r));
            return false;
        }
        // A real folder: the new (empty) folder node takes the whole content
        // from the disk. Being new, nothing in it can clash.
        if (source.isDir() && iso_node_get_type(node) == LIBISO_DIR) {
            r = iso_tree_add_dir_rec(image, reinterpret_cast<IsoDir*>(node), path.constData());
            if (currentAbort && currentAbort->load()) {
                error->clear();
                return false;
            }
            if (r < 0) {
                *error = QCoreApplication::translate("IsoTreeBuilder", "The folder \"%1\" could not be added: %2").arg(item->sourcePath(), describe(r));
                return false;
            }
        }
    }
    return true;
}

namespace
{
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool aborted(const std::atomic<bool>* abort)
{
    return abort && abort->load();
}

// The bytes of the files at path, folders counted through (links and
// special files hold none).
qint64 bytesBelow(const QByteArray& path, const std::atomic<bool>* abort)
{
    struct stat st {
    };
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (!S_ISDIR(st.st_mode))
        return 0;
    qint64 sum = 0;
    DirPtr dir(::opendir(path.constData()));
    if (!dir)
        return 0;
    while (dirent* entry = ::readdir(dir.get())) {
        if (aborted(abort))
            return sum;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        sum += bytesBelow(path + '/' + name, abort);
    }
    return sum;
}

QString unreadableText(const QByteArray& path)
{
    return QCoreApplication::translate("IsoTreeBuilder", "The item \"%1\" cannot be read: %2.")
        .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
}

// Adds the real object at path under parent as name, a folder with its
// whole content (nothing in a new folder can clash).
bool addNew(IsoImage* image, IsoDir* parent, const QByteArray& name, const QByteArray& path, QString* error)
{
    IsoNode* node = nullptr;
    int r = iso_tree_add_new_node(image, parent, name.constData(), path.constData(), &node);
    if (r < 0) {
        *error = QCoreApplication::translate("IsoTreeBuilder", "The item \"%1\" could not be added: %2").arg(QFile::decodeName(path), describe(r));
        return false;
    }
    if (iso_node_get_type(node) == LIBISO_DIR) {
        r = iso_tree_add_dir_rec(image, reinterpret_cast<IsoDir*>(node), path.constData());
        if (currentAbort && currentAbort->load()) {
            error->clear();
            return false;
        }
        if (r < 0) {
            *error = QCoreApplication::translate("IsoTreeBuilder", "The folder \"%1\" could not be added: %2").arg(QFile::decodeName(path), describe(r));
            return false;
        }
    }
    return true;
}

class Updater
{
public:
    Updater(IsoImage* image, bool apply, UpdateTally* tally, QString* error, const std::atomic<bool>* abort)
        : m_image(image)
        , m_apply(apply)
        , m_tally(tally)
        , m_error(error)
        , m_abort(abort)
    {
    }

    // The real object at path, to be at name in parent.
    bool real(IsoDir* parent, const QByteArray& name, const QByteArray& path)
    {
        if (stopped())
            return false;
        struct stat st {
        };
        if (::lstat(path.constData(), &st) != 0) {
            *m_error = unreadableText(path);
            return false;
        }
        IsoNode* existing = nullptr;
        if (iso_dir_get_node(parent, name.constData(), &existing) != 1)
            return added(parent, name, path);
        const enum IsoNodeType kind = iso_node_get_type(existing);
        if (S_ISDIR(st.st_mode) && kind == LIBISO_DIR)
            return folder(reinterpret_cast<IsoDir*>(existing), path);
        if (S_ISREG(st.st_mode) && kind == LIBISO_FILE) {
            m_tally->totalBytes += st.st_size;
            const auto* file = reinterpret_cast<IsoFile*>(existing);
            // Rock Ridge keeps whole seconds.
            if (static_cast<qint64>(iso_file_get_size(const_cast<IsoFile*>(file))) == st.st_size && iso_node_get_mtime(existing) == st.st_mtime)
                return true;
            return replaced(parent, existing, name, path, st.st_size);
        }
        if (S_ISLNK(st.st_mode) && kind == LIBISO_SYMLINK) {
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
            if (n >= 0 && target.left(n) == QByteArray(iso_symlink_get_dest(reinterpret_cast<IsoSymlink*>(existing))))
                return true;
            return replaced(parent, existing, name, path, 0);
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && kind == LIBISO_SPECIAL)
            return true;
        // Another kind of object under that name: keep it and add this one
        // beside it.
        return added(parent, QFile::encodeName(freeName(parent, QFile::decodeName(name))), path);
    }

    // A virtual folder's children, into the disc folder dir.
    bool children(IsoDir* dir, const QVector<DRFSObjectRef>& items)
    {
        for (const DRFSObjectRef& item : items) {
            if (!item)
                continue;
            const QByteArray name = QFile::encodeName(DiscNames::rockRidgeName(item->baseName()));
            if (!item->isVirtual()) {
                if (!real(dir, name, QFile::encodeName(item->sourcePath())))
                    return false;
                continue;
            }
            if (stopped())
                return false;
            const auto* folder = static_cast<const DRFolder*>(item.get());
            IsoNode* existing = nullptr;
            IsoDir* target = nullptr;
            if (iso_dir_get_node(dir, name.constData(), &existing) == 1 && iso_node_get_type(existing) == LIBISO_DIR) {
                target = reinterpret_cast<IsoDir*>(existing);
            } else {
                ++m_tally->changedEntries;
                if (!m_apply) {
                    countNewVirtual(*folder);
                    continue;
                }
                const QByteArray free = QFile::encodeName(freeName(dir, QFile::decodeName(name)));
                const int r = iso_tree_add_new_dir(dir, free.constData(), &target);
                if (r < 0) {
                    *m_error = QCoreApplication::translate("IsoTreeBuilder", "The folder \"%1\" could not be added: %2").arg(item->baseName(), describe(r));
                    return false;
                }
            }
            if (!children(target, folder->children()))
                return false;
        }
        return true;
    }

private:
    bool stopped()
    {
        if (!aborted(m_abort))
            return false;
        m_error->clear();
        return true;
    }

    void countNew(const QByteArray& path)
    {
        const qint64 bytes = bytesBelow(path, m_abort);
        m_tally->changedBytes += bytes;
        m_tally->totalBytes += bytes;
    }

    void countNewVirtual(const DRFolder& folder)
    {
        for (const DRFSObjectRef& child : folder.children()) {
            if (!child)
                continue;
            if (child->isVirtual())
                countNewVirtual(static_cast<const DRFolder&>(*child));
            else
                countNew(QFile::encodeName(child->sourcePath()));
        }
    }

    bool added(IsoDir* parent, const QByteArray& name, const QByteArray& path)
    {
        ++m_tally->changedEntries;
        countNew(path);
        return !m_apply || addNew(m_image, parent, name, path, m_error);
    }

    bool replaced(IsoDir* parent, IsoNode* existing, const QByteArray& name, const QByteArray& path, qint64 bytes)
    {
        ++m_tally->changedEntries;
        m_tally->changedBytes += bytes;
        if (!m_apply)
            return true;
        // The old copy stays in the earlier session; the new tree shows the
        // new one.
        iso_node_remove(existing);
        return addNew(m_image, parent, name, path, m_error);
    }

    bool folder(IsoDir* dir, const QByteArray& path)
    {
        DirPtr local(::opendir(path.constData()));
        if (!local) {
            *m_error = unreadableText(path);
            return false;
        }
        // The names first: the tree is changed while they are gone through.
        QVector<QByteArray> names;
        while (dirent* entry = ::readdir(local.get())) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        local.reset();
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : std::as_const(names)) {
            if (!real(dir, name, path + '/' + name))
                return false;
        }
        return true;
    }

    IsoImage* m_image;
    bool m_apply;
    UpdateTally* m_tally;
    QString* m_error;
    const std::atomic<bool>* m_abort;
};
} // namespace

bool updateItems(IsoImage* image,
                 IsoDir* parent,
                 const QVector<DRFSObjectRef>& items,
                 bool apply,
                 UpdateTally* tally,
                 QString* error,
                 const std::atomic<bool>* abort)
{
    const AbortScope scope(abort ? abort : currentAbort);
    if (currentAbort)
        iso_tree_set_report_callback(image, reportFile);
    Updater updater(image, apply, tally, error, currentAbort);
    return updater.children(parent, items);
}

} // namespace IsoTreeBuilder
