/*
 * Inspects disc images through the xorriso command-line tool and reduces folder trees to
 * comparable maps. runXorriso() is the one process runner behind xorriso(), readToc() and
 * findOnDisc(). readToc() parses the -toc report with regular expressions, and findOnDisc()
 * unquotes the paths from -find. treeOf() and extract() build a Tree keyed by path below the root,
 * each valued by a kind marker, a link target or a content MD5, so that an extracted image and a
 * source folder can be compared entry by entry.
 */
#include "xorrisoimage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{

namespace
{

constexpr int kXorrisoDeadlineMs = 60000;

// Runs xorriso; answers its standard output, with its messages on standard
// error too when merged.
QByteArray runXorriso(const QStringList& args, bool merged, bool* finished = nullptr)
{
    QProcess p;
    if (merged)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xorriso"), args);
    // After a timeout the process is killed and reaped; whatever output it produced is still
    // returned, and finished tells the caller it is partial.
    const bool ok = p.waitForFinished(kXorrisoDeadlineMs);
    if (!ok) {
        p.kill();
        p.waitForFinished();
    }
    if (finished)
        *finished = ok;
    // Only standard output is read, so without merging xorriso's messages on standard error are
    // dropped.
    return p.readAllStandardOutput();
}

// Recurses depth first; rel is the path below root and is empty for root itself, so keys read like
// "a/b/c" with no leading slash. Entries that cannot be opened or stat'ed are left out. lstat
// records a link as a link with its target, so a link to a folder is not walked.
void walk(const QByteArray& root, const QByteArray& rel, Tree* tree)
{
    const QByteArray dirPath = rel.isEmpty() ? root : root + '/' + rel;
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray childRel = rel.isEmpty() ? name : rel + '/' + name;
        const QByteArray path = root + '/' + childRel;
        struct stat st {
        };
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            tree->insert(childRel, "dir");
            walk(root, childRel, tree);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            // readlink does not end the text with a terminator, so the length it returns bounds
            // the copy; a failed readlink gives "link:" with an empty target.
            tree->insert(childRel, "link:" + QByteArray(target, n > 0 ? int(n) : 0));
        } else if (S_ISFIFO(st.st_mode)) {
            tree->insert(childRel, "fifo");
        } else if (S_ISCHR(st.st_mode)) {
            tree->insert(childRel, "chr");
        } else if (S_ISBLK(st.st_mode)) {
            tree->insert(childRel, "blk");
        } else if (S_ISSOCK(st.st_mode)) {
            tree->insert(childRel, "sock");
        } else {
            // Opened by its raw name: QFile would take it for UTF-8.
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            QFile f;
            // A file that cannot be read stays in the tree as "unreadable" instead of being left
            // out, so a difference in permissions still shows up in a comparison.
            if (fd >= 0 && f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                tree->insert(childRel, md5Of(f.readAll()));
            else
                tree->insert(childRel, "unreadable");
        }
    }
    ::closedir(dir);
}

} // namespace

bool haveXorriso()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty();
}

QString xorriso(const QStringList& args)
{
    bool finished = false;
    const QByteArray out = runXorriso(args, true, &finished);
    // A timeout gives a fixed message instead of the partial output, so a caller parsing it finds
    // none of the report's fields.
    return finished ? QString::fromLocal8Bit(out) : QStringLiteral("xorriso did not finish");
}

Toc readToc(const QString& image)
{
    Toc toc;
    const QString out = xorriso({QStringLiteral("-indev"), image, QStringLiteral("-toc")});
    // Only blanks between the fields: a blank volume id must not take the
    // next line for its own.
    static const QRegularExpression session(QStringLiteral("^ISO session[ \\t]*:[ \\t]*\\d+[ \\t]*,[ \\t]*\\d+[ \\t]*,[ \\t]*\\d+s[ \\t]*,[ \\t]*(.*)$"),
                                            QRegularExpression::MultilineOption);
    // Each session line gives one volume id, in the report's order, with surrounding blanks
    // trimmed.
    for (auto it = session.globalMatch(out); it.hasNext();)
        toc.volumeIds.append(it.next().captured(1).trimmed());
    static const QRegularExpression summary(QStringLiteral("Media summary:[ \\t]*(\\d+) session"));
    const QRegularExpressionMatch sessions = summary.match(out);
    // The summary's count; 0 for a blank medium; -1 when the report has neither, such as when
    // xorriso failed or did not finish.
    toc.sessions = sessions.hasMatch() ? sessions.captured(1).toInt() : (out.contains(QLatin1String("is blank")) ? 0 : -1);
    static const QRegularExpression nwa(QStringLiteral("Media nwa[ \\t]*:[ \\t]*(\\d+)s"));
    const QRegularExpressionMatch next = nwa.match(out);
    // -1 when the report has no "Media nwa" line.
    toc.nwa = next.hasMatch() ? next.captured(1).toLongLong() : -1;
    static const QRegularExpression volid(QStringLiteral("Volume id[ \\t]*:[ \\t]*'(.*)'"));
    const QRegularExpressionMatch id = volid.match(out);
    // Takes the first quoted "Volume id" only; without one the result is a null QString.
    toc.volumeId = id.hasMatch() ? id.captured(1) : QString();
    return toc;
}

QStringList findOnDisc(const QString& image, const QString& from, int maxDepth)
{
    QStringList args{QStringLiteral("-indev"), image, QStringLiteral("-find"), from};
    // A negative maxDepth passes no -maxdepth at all.
    if (maxDepth >= 0)
        args << QStringLiteral("-maxdepth") << QString::number(maxDepth);
    // One quoted path a line on standard output; a quote inside a name is
    // written as '"'"'.
    QStringList paths;
    for (const QByteArray& raw : runXorriso(args, false).split('\n')) {
        const QByteArray line = raw.trimmed();
        // Lines that are not a single quoted path, such as blank lines, are skipped.
        if (line.size() < 2 || !line.startsWith('\'') || !line.endsWith('\''))
            continue;
        // Strips the outer quotes, then restores each embedded quote, so 'it'"'"'s' becomes it's.
        paths << QString::fromUtf8(line.mid(1, line.size() - 2).replace(R"('"'"')", "'"));
    }
    return paths;
}

Tree treeOf(const QString& root)
{
    Tree tree;
    walk(QFile::encodeName(root), QByteArray(), &tree);
    return tree;
}

Tree extract(const QString& image, const QString& into)
{
    static int count = 0;
    // The counter gives each call its own folder, so into "/tmp/x" gives "/tmp/x-1", then
    // "/tmp/x-2", and a second extraction never lands on the first.
    const QString fresh = into + QStringLiteral("-%1").arg(++count);
    // on: copying out is allowed; device_files: device nodes are made again
    // (else skipped).
    xorriso({QStringLiteral("-osirrox"),
             QStringLiteral("on:device_files"),
             QStringLiteral("-indev"),
             image,
             QStringLiteral("-extract"),
             QStringLiteral("/"),
             fresh});
    // The tree is built from the folder as it was written; xorriso's output is not checked, so a
    // failed extraction shows up as a missing or empty tree.
    return treeOf(fresh);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    // Parent folders are made first; the mkpath result is not checked, and a failure then shows up
    // in open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // True only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray md5Of(const QByteArray& bytes)
{
    // Lowercase hex, the same form walk stores for regular files.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

} // namespace TestSupport
