/*
 * Decides whether a permission case must run again without the power to bypass file permissions.
 * If so, it runs this same test executable as nobody under setpriv and turns the child's exit and
 * QtTest output into an outcome. bypassesFilePermissions() is checked first, and rerunAsNobody()
 * relies on it having returned true, which is why a non-root caller there is read as a capability
 * holder. The child gets a temporary root of folders owned by nobody; QTemporaryDir removes it
 * when rerunAsNobody returns, after the child has ended.
 */
#include "unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport
{

namespace
{

constexpr int kChildDeadlineMs = 120000;
// setpriv's exit codes when it could not change the user (127) or start the
// program (126, 127); its messages then begin with "setpriv:".
constexpr int kSetprivCannotExec = 126;
constexpr int kSetprivPrivilegeError = 127;

UnprivilegedRun impossible(const QString& why)
{
    return {UnprivilegedRun::Impossible, why};
}

// The first line of the output that starts with the prefix, without it.
QString lineAfter(const QString& output, QLatin1String prefix)
{
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

} // namespace

bool bypassesFilePermissions()
{
    // Effective uid 0 counts as bypassing whatever the capability sets hold.
    if (::geteuid() == 0)
        return true;
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    // Version 3 fills two data structs, each covering 32 capabilities; both DAC capabilities are
    // below 32, so only data[0] is checked.
    __user_cap_data_struct data[2]{};
    // When the capabilities cannot be read, the process is treated as an ordinary user and the
    // case runs in it.
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[0].effective & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH))) != 0;
}

UnprivilegedRun rerunAsNobody()
{
    // Reached only after bypassesFilePermissions() answered true, so a non-root caller here holds
    // a DAC capability and is not given another user.
    if (::geteuid() != 0)
        return impossible(QStringLiteral("this user gets past file permissions (CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH) but may not become another user"));
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return impossible(QStringLiteral("there is no user nobody to run this case as"));
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return impossible(QStringLiteral("setpriv (util-linux) is needed to run this case as nobody"));

    // The child's own folders, as tests/run-isolated.sh makes them for this
    // process, but belonging to nobody.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/kestrow-nobody-XXXXXX"));
    if (!root.isValid())
        return {UnprivilegedRun::Failed, QStringLiteral("no folder for the child: %1").arg(root.errorString())};
    // The empty entry stands for the root itself, which must belong to nobody too so the child can
    // reach its subfolders; mode 0700 keeps each folder to nobody alone.
    for (const char* folder : {"", "home", "home/Documents", "config", "data", "cache", "runtime", "tmp"}) {
        const QByteArray path = QFile::encodeName(*folder ? root.filePath(QString::fromLatin1(folder)) : root.path());
        if (!QDir().mkpath(QFile::decodeName(path)) || ::chown(path.constData(), uid, gid) != 0 || ::chmod(path.constData(), 0700) != 0)
            return {UnprivilegedRun::Failed, QStringLiteral("cannot hand %1 to nobody").arg(QFile::decodeName(path))};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root.filePath(QStringLiteral("home/Documents")));
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("USER"), QStringLiteral("nobody"));
    env.insert(QStringLiteral("LOGNAME"), QStringLiteral("nobody"));

    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    // QtTest runs a single data row when given function:tag, so function "readDenied" with tag
    // "folder" gives "readDenied:folder".
    const QString testCase = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;

    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(root.filePath(QStringLiteral("home")));
    // Merged channels bring QtTest's report and any setpriv message back as one stream, which the
    // checks below parse.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // --clear-groups drops root's supplementary groups, so group permissions cannot grant access
    // to the child either.
    child.start(setpriv,
                {QStringLiteral("--reuid=%1").arg(uid),
                 QStringLiteral("--regid=%1").arg(gid),
                 QStringLiteral("--clear-groups"),
                 QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(),
                 testCase});
    if (!child.waitForStarted())
        return impossible(QStringLiteral("setpriv did not start: %1").arg(child.errorString()));
    // On timeout the child is killed and reaped before its partial output goes into the message.
    if (!child.waitForFinished(kChildDeadlineMs)) {
        child.kill();
        child.waitForFinished();
        return {UnprivilegedRun::Failed,
                QStringLiteral("as nobody, %1 did not end within two minutes:\n%2").arg(testCase, QString::fromLocal8Bit(child.readAll()))};
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The exit code alone cannot tell setpriv's refusal from a test run that exited with 126 or
    // 127, so the output must also begin with "setpriv:".
    if (child.exitStatus() == QProcess::NormalExit && (child.exitCode() == kSetprivPrivilegeError || child.exitCode() == kSetprivCannotExec)
        && output.startsWith(QLatin1String("setpriv:")))
        return impossible(QStringLiteral("cannot run this case as nobody here: %1").arg(output.trimmed()));
    // A crash or any nonzero exit is a failure; QtTest exits nonzero when a case fails.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {UnprivilegedRun::Failed, QStringLiteral("as nobody:\n%1").arg(output)};
    // A skip in the child makes this case skip, with the child's reason.
    const QString skipped = lineAfter(output, QLatin1String("SKIP   : "));
    if (!skipped.isEmpty())
        return {UnprivilegedRun::Skipped, QStringLiteral("as nobody: %1").arg(skipped)};
    // Did the case run at all (and not, say, a function of another name)?
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("PASS   : ")) && line.contains(QLatin1String("::") + function + QLatin1Char('(')))
            return {UnprivilegedRun::Passed, output};
    // Reaching here means the child exited 0 with neither a skip nor a PASS line naming this
    // function followed by "(", for instance when no case ran at all.
    return {UnprivilegedRun::Failed, QStringLiteral("as nobody, %1 did not pass:\n%2").arg(testCase, output)};
}

} // namespace TestSupport
