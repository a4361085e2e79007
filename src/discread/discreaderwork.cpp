// The worker side of DiscReader: the disc's sessions and the tree of its
// last session.

#include "discread/discreader_p.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <cstdlib>
#include <unistd.h>

using namespace IsoburnC;

namespace DiscReaderWork
{

QString describe(int code)
{
    return QString::fromLocal8Bit(iso_error_to_msg(code));
}

QString displayPath(const QList<QByteArray>& components)
{
    QStringList names;
    names.reserve(components.size());
    for (const QByteArray& c : components)
        names.append(QString::fromUtf8(c));
    return names.join(QLatin1Char('/'));
}

ImagePtr readImage(burn_drive* drive, QString* why)
{
    if (!drive) {
        *why = QCoreApplication::translate("DiscReader", "There is no disc in the burner.");
        return nullptr;
    }
    isoburn_read_opts* raw = nullptr;
    if (isoburn_ropt_new(&raw, 0) <= 0 || !raw) {
        *why = QCoreApplication::translate("DiscReader", "The disc cannot be read.");
        return nullptr;
    }
    ReadOptsPtr opts(raw);
    // noacl, noea: no ACLs or extended attributes; the MD5 array (AAIP) is
    // loaded. Names of a disc without Rock Ridge or Joliet names lose their
    // ";1" version suffix ("stripped"), as other readers show them.
    isoburn_ropt_set_extensions(opts.get(), isoburn_ropt_noacl | isoburn_ropt_noea | isoburn_ropt_map_stripped | isoburn_ropt_joliet_stripped);
    // Files and folders of a disc without Rock Ridge: readable by the user.
    isoburn_ropt_set_default_perms(opts.get(), getuid(), getgid(), 0644);
    IsoImage* image = nullptr;
    attachFreshImage(drive);
    if (isoburn_read_image(drive, opts.get(), &image) <= 0 || !image) {
        QString text = QCoreApplication::translate("DiscReader", "The disc's contents cannot be read.");
        for (const Message& m : drainMessages()) {
            if (isFailureSeverity(m.severity) || m.severity == QLatin1String("SORRY"))
                text = QCoreApplication::translate("DiscReader", "The disc's contents cannot be read: %1").arg(m.text);
        }
        *why = text;
        return nullptr;
    }
    drainMessages();
    return ImagePtr(image);
}

namespace
{
// "YYYYMMDDHHMMSScc" and a signed offset from GMT in 15-minute steps, as a
// volume descriptor records a date (ECMA-119 8.4.26.1); invalid when unset.
QDateTime descriptorDate(const QByteArray& field)
{
    if (field.size() < 17)
        return {};
    const QDateTime local = QDateTime::fromString(QString::fromLatin1(field.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    if (!local.isValid())
        return {};
    const int offset = static_cast<signed char>(field.at(16)) * 15 * 60;
    QDateTime at(local.date(), local.time(), QTimeZone(offset));
    return at.toLocalTime();
}

QString trimmedId(const QByteArray& field)
{
    QByteArray id = field;
    while (!id.isEmpty() && (id.endsWith(' ') || id.endsWith('\0')))
        id.chop(1);
    return QString::fromUtf8(id);
}
} // namespace

QVector<DiscSession> readSessions(burn_drive* drive)
{
    QVector<DiscSession> sessions;
    if (!drive)
        return sessions;
    TocPtr toc(isoburn_toc_drive_get_disc(drive));
    if (!toc)
        return sessions;
    int count = 0;
    isoburn_toc_session** list = isoburn_toc_disc_get_sessions(toc.get(), &count);
    QByteArray head(65536, '\0');
    for (int i = 0; i < count; ++i) {
        int tracks = 0;
        isoburn_toc_track** trackList = isoburn_toc_session_get_tracks(list[i], &tracks);
        if (tracks < 1 || !trackList)
            continue;
        DiscSession s;
        s.number = i + 1;
        int start = 0;
        int blocks = 0;
        char volid[33] = {};
        // A session emulated on a file or overwritable disc knows its start
        // and size; a real one has them in its track entry.
        if (isoburn_toc_track_get_emul(trackList[0], &start, &blocks, volid, 0) != 1) {
            burn_toc_entry entry{};
            isoburn_toc_track_get_entry(trackList[0], &entry);
            if (entry.extensions_valid & 1) {
                start = entry.start_lba;
                blocks = entry.track_blocks;
            }
        }
        s.startBlock = start;
        s.blocks = blocks;
        int imageBlocks = 0;
        // Mode 2: copy the session's first 64 KiB; the primary volume
        // descriptor is block 16 of it.
        if (isoburn_read_iso_head(drive, start, &imageBlocks, head.data(), 2) > 0) {
            const QByteArray pvd = head.mid(qsizetype{16} * 2048, 2048);
            s.volumeName = trimmedId(pvd.mid(40, 32));
            s.date = descriptorDate(pvd.mid(813, 17));
            if (imageBlocks > 0)
                s.blocks = imageBlocks;
        } else if (volid[0]) {
            s.volumeName = trimmedId(QByteArray(volid));
        }
        sessions.append(s);
    }
    drainMessages();
    return sessions;
}

namespace
{
int sessionOfBlock(const QVector<DiscSession>& sessions, qint64 block)
{
    for (const DiscSession& s : sessions) {
        if (block >= s.startBlock && block < s.startBlock + s.blocks)
            return s.number;
    }
    return 0;
}

QDateTime timeOf(time_t t)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
}

// Appends the entries below dir; answers their bytes and the newest session
// among their files.
std::pair<qint64, int> walk(IsoDir* dir, const QList<QByteArray>& prefix, const QVector<DiscSession>& sessions, QVector<DiscEntry>* out)
{
    qint64 bytes = 0;
    int newest = 0;
    IsoDirIter* iter = nullptr;
    if (iso_dir_get_children(dir, &iter) != 1)
        return {0, 0};
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        DiscEntry e;
        e.components = prefix;
        e.components.append(QByteArray(iso_node_get_name(node)));
        e.modified = timeOf(iso_node_get_mtime(node));
        e.mode = iso_node_get_permissions(node);
        switch (iso_node_get_type(node)) {
        case LIBISO_DIR: {
            e.kind = DiscEntry::Kind::Folder;
            const qsizetype at = out->size();
            out->append(e);
            const auto [below, session] = walk(reinterpret_cast<IsoDir*>(node), e.components, sessions, out);
            (*out)[at].size = below;
            (*out)[at].session = session;
            bytes += below;
            newest = std::max(newest, session);
            continue;
        }
        case LIBISO_FILE: {
            auto* file = reinterpret_cast<IsoFile*>(node);
            e.kind = DiscEntry::Kind::File;
            e.size = iso_file_get_size(file);
            int count = 0;
            iso_file_section* sections = nullptr;
            if (e.size > 0 && iso_file_get_old_image_sections(file, &count, &sections, 0) == 1 && count > 0) {
                e.session = sessionOfBlock(sessions, sections[0].block);
                std::free(sections);
            }
            bytes += e.size;
            newest = std::max(newest, e.session);
            break;
        }
        case LIBISO_SYMLINK:
            e.kind = DiscEntry::Kind::Link;
            e.linkTarget = QString::fromUtf8(iso_symlink_get_dest(reinterpret_cast<IsoSymlink*>(node)));
            break;
        default:
            e.kind = DiscEntry::Kind::Special;
            break;
        }
        out->append(e);
    }
    iso_dir_iter_free(iter);
    return {bytes, newest};
}
} // namespace

QVector<DiscEntry> readTree(IsoImage* image, const QVector<DiscSession>& sessions)
{
    QVector<DiscEntry> entries;
    walk(iso_image_get_root(image), {}, sessions, &entries);
    return entries;
}

} // namespace DiscReaderWork
