#pragma once

// Follows optical drives that are plugged in or unplugged, as udisks2 sees
// them over D-Bus, so that a USB burner connected while Kestrow runs can be
// offered without a restart.
//
// It listens to org.freedesktop.DBus.ObjectManager's InterfacesAdded and
// InterfacesRemoved on /org/freedesktop/UDisks2 and reports a block device
// (an org.freedesktop.UDisks2.Block object) when
//   - its Drive object says the drive is optical (a MediaCompatibility entry
//     "optical_..." or Optical true),
//   - it is not a partition (no org.freedesktop.UDisks2.Partition), and
//   - its node (Device, else PreferredDevice) is an optical one, /dev/srN.
// A block announced before its drive waits for the drive. On start, and again
// whenever udisks2 (re)appears on the bus, it asks for every object udisks2
// has (GetManagedObjects) and reports the difference with what it reported
// before: drives present at start are reported as added too, so a drive
// plugged in while the caller scanned is not missed. Callers ignore a node
// they already know.
//
// A disc put in or taken out adds or removes only the Filesystem interface of
// the block device: that is no drive coming or going.
//
// When udisks2 is absent the watcher stays quiet (state() Unavailable; a line
// in the burner log) and starts over if it appears later.
//
// The bus is the caller's: the system bus in the program, a private bus in
// tests. Main thread only; everything arrives through the event loop.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;
class QDBusServiceWatcher;

class OpticalDriveWatcher : public QObject
{
    Q_OBJECT
public:
    explicit OpticalDriveWatcher(const QDBusConnection& bus, QObject* parent = nullptr);
    ~OpticalDriveWatcher() override;

    // Subscribes to udisks2's signals, then asks for what is there already.
    // Once only; later calls do nothing.
    void start();

    enum class State {
        Idle, // not started
        Asking, // the list of udisks2's objects is on its way
        Following, // udisks2 answered; changes are being followed
        Unavailable // no udisks2 (or no bus): quiet until udisks2 appears
    };
    [[nodiscard]] State state() const { return m_state; }

    // The nodes reported as present, in no particular order.
    [[nodiscard]] QStringList nodes() const;

    static inline const QString Service = QStringLiteral("org.freedesktop.UDisks2");
    static inline const QString ManagerPath = QStringLiteral("/org/freedesktop/UDisks2");
    static inline const QString BlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
    static inline const QString DriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
    static inline const QString PartitionInterface = QStringLiteral("org.freedesktop.UDisks2.Partition");

Q_SIGNALS:
    // An optical drive's block device appeared (or was there at start).
    // vendor and model are udisks2's texts (may be empty); media is the
    // drive's MediaCompatibility ("optical_cd_r", "optical_dvd_plus_rw" ...).
    void driveAdded(const QString& node, const QString& vendor, const QString& model, const QStringList& media);
    // A block device reported by driveAdded went away.
    void driveRemoved(const QString& node);

private Q_SLOTS:
    void onInterfacesAdded(const QDBusMessage& message);
    void onInterfacesRemoved(const QDBusMessage& message);

private:
    struct Block {
        QString drivePath;
        QString node;
        bool partition = false;
    };
    using Interfaces = QMap<QString, QVariantMap>;

    void askForObjects();
    void objectAdded(const QString& path, const Interfaces& interfaces);
    // Reports the block when its drive is known and optical; keeps it waiting
    // while its drive is unknown.
    void consider(const QString& blockPath);
    void forget(const QString& blockPath);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
    State m_state = State::Idle;
    quint64 m_question = 0; // the newest GetManagedObjects
    // What udisks2 showed: drives' Drive properties and block devices, by
    // object path.
    QHash<QString, QVariantMap> m_drives;
    QHash<QString, Block> m_blocks;
    // The blocks reported by driveAdded, by object path, with their node.
    QHash<QString, QString> m_reported;
};
