/*
 * Keeps three tables of what udisks2 shows: Drive properties by object path, block devices by
 * object path, and the blocks already reported with their node. A full GetManagedObjects answer
 * and the InterfacesAdded and InterfacesRemoved signals all go through objectAdded, which records
 * drives and blocks and passes each block to consider. consider emits driveAdded once a block
 * passes every test and its drive is known, and forget emits driveRemoved only for a block that
 * was reported. start must run first: it subscribes, watches the service and sends the first
 * question.
 */
#include "desktop/opticaldrivewatcher.h"

#include "recording/burnerlog.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{
const QString kObjectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// A byte-string property ("ay") holds the node with its terminating NUL.
QString nodeText(const QVariant& value)
{
    const QByteArray bytes = value.toByteArray();
    // qstrnlen stops at the first NUL, so "/dev/sr0" followed by its NUL gives "/dev/sr0"; without
    // any NUL the whole array is taken.
    return QString::fromLocal8Bit(bytes.constData(), static_cast<qsizetype>(qstrnlen(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

// libburn drives optical drives through /dev/srN; udisks2 names the same
// kernel node in Device.
bool isOpticalNode(const QString& node)
{
    static const QRegularExpression name(QStringLiteral("^sr[0-9]+$"));
    // Only the file name is matched: "/dev/sr0" and "/dev/sr12" pass, while "sr0" (no leading
    // slash), "/dev/sr" and "/dev/sr0p1" do not.
    return node.startsWith(QLatin1Char('/')) && name.match(QFileInfo(node).fileName()).hasMatch();
}

bool isOpticalDrive(const QVariantMap& drive)
{
    // Optical says what the disc in the drive is, so an empty burner has it
    // false; MediaCompatibility says what the drive takes.
    if (drive.value(QStringLiteral("Optical")).toBool())
        return true;
    // Any entry beginning with "optical", such as "optical_cd_r", is enough; a drive with neither
    // that nor Optical true is refused.
    const QStringList media = drive.value(QStringLiteral("MediaCompatibility")).toStringList();
    return std::any_of(media.cbegin(), media.cend(), [](const QString& m) {
        return m.startsWith(QLatin1String("optical"));
    });
}
} // namespace

OpticalDriveWatcher::OpticalDriveWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

OpticalDriveWatcher::~OpticalDriveWatcher() = default;

QStringList OpticalDriveWatcher::nodes() const
{
    return m_reported.values();
}

void OpticalDriveWatcher::start()
{
    // Only an Idle watcher starts, so a second call cannot subscribe twice.
    if (m_state != State::Idle)
        return;
    if (!m_bus.isConnected()) {
        // No service watcher is made on this path and start never runs again, so this Unavailable
        // state is final.
        m_state = State::Unavailable;
        qCInfo(lcBurner) << "no system bus: burners plugged in later are not noticed";
        return;
    }
    // Signals first, then the list: a change between the two is seen twice
    // at worst, never missed.
    const bool subscribed =
        m_bus.connect(Service, ManagerPath, kObjectManagerInterface, QStringLiteral("InterfacesAdded"), this, SLOT(onInterfacesAdded(QDBusMessage)))
        && m_bus.connect(Service, ManagerPath, kObjectManagerInterface, QStringLiteral("InterfacesRemoved"), this, SLOT(onInterfacesRemoved(QDBusMessage)));
    // A failed subscription is only logged: the list is still asked for, so drives present now are
    // reported, but later changes are seen only when the list is fetched again.
    if (!subscribed)
        qCWarning(lcBurner) << "cannot follow udisks2's signals:" << m_bus.lastError().message();
    m_serviceWatcher = new QDBusServiceWatcher(Service, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        qCInfo(lcBurner) << "udisks2 appeared: looking for optical drives";
        askForObjects();
    });
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // The drives are still there; what changed meanwhile is learnt when
        // udisks2 comes back.
        qCInfo(lcBurner) << "udisks2 went away: burners plugged in or unplugged are not noticed until it is back";
        // Only the state changes; the tables are kept, and the next answer sets them right.
        m_state = State::Unavailable;
    });
    askForObjects();
}

void OpticalDriveWatcher::askForObjects()
{
    m_state = State::Asking;
    const QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, kObjectManagerInterface, QStringLiteral("GetManagedObjects"));
    // Each question gets a new number, which the reply's handler compares with the newest one.
    const quint64 question = ++m_question;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, question] {
        // Scheduled for every reply, stale ones too, so no watcher is left behind.
        pending->deleteLater();
        // Only the newest question counts: udisks2 may have come back while
        // an older one was under way.
        if (question != m_question)
            return;
        const QDBusMessage reply = pending->reply();
        // An error reply, or a reply with no arguments, leaves the watcher quiet until udisks2
        // registers again.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            m_state = State::Unavailable;
            qCInfo(lcBurner).noquote() << "udisks2 is not available (" << reply.errorName() << reply.errorMessage()
                                       << "): burners plugged in later are not noticed";
            return;
        }
        QHash<QString, QVariantMap> drives;
        QHash<QString, Interfaces> blocks;
        // The reply is a map from object path to interface name to properties; drives keep only
        // their Drive properties, blocks keep all interfaces so that Partition can be seen.
        const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
        arg.beginMap();
        while (!arg.atEnd()) {
            QDBusObjectPath path;
            Interfaces interfaces;
            arg.beginMapEntry();
            arg >> path >> interfaces;
            arg.endMapEntry();
            if (interfaces.contains(DriveInterface))
                drives.insert(path.path(), interfaces.value(DriveInterface));
            if (interfaces.contains(BlockInterface))
                blocks.insert(path.path(), interfaces);
        }
        arg.endMap();
        m_state = State::Following;

        // What udisks2 has now replaces what was learnt from signals.
        m_drives = drives;
        m_blocks.clear();
        const QStringList reported = m_reported.keys();
        // With A reported and an answer holding blocks A and B: A is not forgotten, the replay of
        // A is skipped by consider, and only B is emitted.
        for (const QString& path : reported) {
            if (!blocks.contains(path))
                forget(path);
        }
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
            objectAdded(it.key(), it.value());
    });
}

void OpticalDriveWatcher::onInterfacesAdded(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    Interfaces interfaces;
    // The second argument holds the object's interfaces with their properties.
    args.at(1).value<QDBusArgument>() >> interfaces;
    objectAdded(args.at(0).value<QDBusObjectPath>().path(), interfaces);
}

void OpticalDriveWatcher::onInterfacesRemoved(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    // For this signal the second argument is only a list of interface names.
    const QStringList interfaces = args.at(1).toStringList();
    // A disc taken out removes only the Filesystem interface: the drive stays.
    if (interfaces.contains(BlockInterface)) {
        forget(path);
        m_blocks.remove(path);
    }
    // The drive's blocks are forgotten but stay in m_blocks, so if the drive comes back
    // objectAdded considers them again.
    if (interfaces.contains(DriveInterface)) {
        m_drives.remove(path);
        QStringList orphans;
        for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it) {
            if (it->drivePath == path)
                orphans << it.key();
        }
        for (const QString& block : std::as_const(orphans))
            forget(block);
    }
}

void OpticalDriveWatcher::objectAdded(const QString& path, const Interfaces& interfaces)
{
    if (interfaces.contains(DriveInterface)) {
        // A drive is stored before its waiting blocks are considered; blocks already reported are
        // skipped by consider.
        m_drives.insert(path, interfaces.value(DriveInterface));
        // Blocks announced before their drive.
        QStringList waiting;
        for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it) {
            if (it->drivePath == path)
                waiting << it.key();
        }
        for (const QString& block : std::as_const(waiting))
            consider(block);
    }
    if (interfaces.contains(BlockInterface)) {
        const QVariantMap properties = interfaces.value(BlockInterface);
        Block block;
        // A block without a drive carries "/", which consider refuses.
        block.drivePath = properties.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
        block.node = nodeText(properties.value(QStringLiteral("Device")));
        if (block.node.isEmpty())
            block.node = nodeText(properties.value(QStringLiteral("PreferredDevice")));
        // Partition may arrive with the block or later; both ways set the flag.
        block.partition = interfaces.contains(PartitionInterface);
        m_blocks.insert(path, block);
        consider(path);
    } else if (interfaces.contains(PartitionInterface) && m_blocks.contains(path)) {
        m_blocks[path].partition = true;
    }
}

void OpticalDriveWatcher::consider(const QString& blockPath)
{
    // A block is reported at most once until forget takes it out.
    if (m_reported.contains(blockPath))
        return;
    const auto block = m_blocks.constFind(blockPath);
    if (block == m_blocks.cend() || block->partition || !isOpticalNode(block->node))
        return;
    // "/" is udisks2's "no drive" (a loop device, for one).
    if (block->drivePath.isEmpty() || block->drivePath == QLatin1String("/"))
        return;
    const auto drive = m_drives.constFind(block->drivePath);
    if (drive == m_drives.cend() || !isOpticalDrive(*drive))
        return;
    const QString node = block->node;
    // Entered before the signal, so a slot calling nodes() already sees the node.
    m_reported.insert(blockPath, node);
    const QString vendor = drive->value(QStringLiteral("Vendor")).toString().trimmed();
    const QString model = drive->value(QStringLiteral("Model")).toString().trimmed();
    qCInfo(lcBurner).noquote() << "optical drive present:" << node << vendor << model;
    Q_EMIT driveAdded(node, vendor, model, drive->value(QStringLiteral("MediaCompatibility")).toStringList());
}

void OpticalDriveWatcher::forget(const QString& blockPath)
{
    const auto it = m_reported.constFind(blockPath);
    if (it == m_reported.cend())
        return;
    // Copied because erasing the entry invalidates the iterator.
    const QString node = *it; // NOLINT(performance-unnecessary-copy-initialization): the entry is erased next
    m_reported.erase(it);
    qCInfo(lcBurner).noquote() << "optical drive gone:" << node;
    // Emitted after the erase, so nodes() no longer lists the node.
    Q_EMIT driveRemoved(node);
}
