/*
 * Turns a block device node into its udisks2 object path and runs an asynchronous
 * Filesystem.Unmount call, whose outcome check() reports on a later attempt. check() is the entry
 * point: it calls request() unless a request for the same node is already pending. request()
 * stores the node and the Pending state, and its reply handler turns them into Unmounted or
 * Refused, with a reason and whether the service could be reached. mount() sends its call and
 * forgets it, touching none of this state.
 */
#include "desktop/udisksunmounter.h"

#include "recording/burnerlog.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

namespace
{
// udisks2 may wait for programs that still have files open on the disc; the
// burn workflow keeps waiting meanwhile.
constexpr int kUnmountTimeoutMilliseconds = 30000;
} // namespace

UDisksUnmounter::UDisksUnmounter(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

QString UDisksUnmounter::objectPath(const QString& node)
{
    // Resolves symlinks first, so a link such as /dev/cdrom yields its target's kernel name.
    // canonicalFilePath is empty for a node that does not exist, and then the node's own last path
    // component is used.
    QString name = QFileInfo(QFileInfo(node).canonicalFilePath()).fileName();
    if (name.isEmpty())
        name = QFileInfo(node).fileName();
    QString escaped;
    // Works on UTF-8 bytes. A non-ASCII byte is negative as a char, fails every range test and is
    // escaped from its unsigned value. Example: "dm-0" becomes "dm_2d0", since '-' is byte 0x2d.
    for (const char c : name.toUtf8()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (plain)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("_%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + escaped;
}

quint32 UDisksUnmounter::check(const QString& node, bool mounted, QString* why)
{
    // A disc found unmounted also ends any pending request: when the reply comes, its handler sees
    // Idle and drops it.
    if (!mounted) {
        m_state = State::Idle;
        return 0;
    }
    // A refusal is reported once for its node; going back to Idle makes the next check() send a
    // fresh request.
    if (m_state == State::Refused && m_node == node) {
        m_state = State::Idle;
        if (m_serviceMissing) {
            *why = QCoreApplication::translate("UdisksUnmounter",
                                               "The disc in %1 is mounted, and udisks2, which unmounts discs for Kestrow, is not available. "
                                               "Eject it from the file manager, or run: umount %1")
                       .arg(node);
        } else {
            *why = QCoreApplication::translate("UdisksUnmounter",
                                               "The disc in %1 is mounted and the system refused to unmount it: %2 Eject it from the file manager, or run: "
                                               "udisksctl unmount -b %1")
                       .arg(node, m_reason);
        }
        return DRError::MountedDisc;
    }
    // Pending for this node means waiting for its reply. Idle, Unmounted while still mounted, a
    // refusal for another node or a new node all send a request.
    if (m_state != State::Pending || m_node != node)
        request(node);
    *why = QCoreApplication::translate("UdisksUnmounter", "The disc in %1 is mounted; waiting for it to be unmounted.").arg(node);
    return DRError::DeviceAccess;
}

void UDisksUnmounter::request(const QString& node)
{
    m_node = node;
    m_state = State::Pending;
    m_reason.clear();
    m_serviceMissing = false;
    // The call's single argument is the empty options dictionary appended next.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, objectPath(node), FilesystemInterface, QStringLiteral("Unmount"));
    call << QVariantMap();
    qCInfo(lcBurner).noquote() << "asking udisks2 to unmount" << node;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kUnmountTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, node] {
        watcher->deleteLater();
        // A reply for a node no longer asked about, or one arriving after check() reset the state,
        // is dropped without emitting finished.
        if (m_node != node || m_state != State::Pending)
            return;
        const QDBusPendingReply<> reply = *watcher;
        const QDBusError error = reply.error();
        // Unmounted meanwhile by someone else: just as good.
        if (!reply.isError() || error.name() == QLatin1String("org.freedesktop.UDisks2.Error.NotMounted")) {
            m_state = State::Unmounted;
            Q_EMIT finished(true, QString());
            return;
        }
        m_state = State::Refused;
        // Any of these means udisks2 could not be reached, which makes check() show the "not
        // available" text instead of quoting a reason.
        m_serviceMissing = error.type() == QDBusError::ServiceUnknown || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
            || error.type() == QDBusError::Disconnected || !m_bus.isConnected();
        m_reason = error.message().trimmed();
        if (m_reason.isEmpty())
            m_reason = error.name();
        // check() splices the reason before "Eject it from the file manager...", so it must end as
        // a sentence.
        if (!m_reason.endsWith(u'.'))
            m_reason += u'.';
        qCWarning(lcBurner).noquote() << "udisks2 did not unmount" << node << ":" << error.name() << error.message();
        Q_EMIT finished(false, m_reason);
    });
}

void UDisksUnmounter::mount(const QString& node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, objectPath(node), FilesystemInterface, QStringLiteral("Mount"));
    call << QVariantMap();
    qCInfo(lcBurner).noquote() << "asking udisks2 to mount" << node;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kUnmountTimeoutMilliseconds), this);
    // The reply is only logged, so the lambda needs no this; the watcher is parented to this
    // object and is deleted once the reply is handled.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, node] {
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError())
            qCInfo(lcBurner).noquote() << "udisks2 did not mount" << node << ":" << reply.error().name() << reply.error().message();
    });
}
