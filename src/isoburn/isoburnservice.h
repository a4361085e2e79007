#pragma once

// The disc recording service on libisoburn: every optical drive libburn finds,
// in its order, then the disc-image burner on "Kestrow Disc Image.iso" in the
// user's documents folder. Main thread only.
//
// Once WatchDevices is called it follows optical drives plugged in and
// unplugged through udisks2 (OpticalDriveWatcher) on the system bus, which
// is opened only then: a drive that appears gets a device object, placed
// before the disc-image burner; one that goes away is reported gone with the
// device object handed out for it.

#include "recording/drservice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <utility>

namespace IsoburnC
{
class Library;
}
struct OpticalDriveFacts;
class OpticalDriveWatcher;
class QDBusConnection;

class IsoburnService final : public DRService
{
public:
    IsoburnService();
    ~IsoburnService() override;
    [[nodiscard]] QVector<DRDeviceRef> DeviceList() override;
    // Follows drives on the system bus; without one, nothing is followed.
    void WatchDevices() override;
    // The same on a bus of the caller's choice (tests use a private one).
    void watchDevicesOn(const QDBusConnection& bus);

    // The disc image's path.
    [[nodiscard]] static QString imagePath();
    // The disc-image burner alone, for a path of the caller's choice.
    [[nodiscard]] static DRDeviceRef createImageDevice(const QString& path);
    // The drives among nodes (device files such as "/dev/sr0") that exist,
    // are not among found (what libburn listed; it lists only drives it can
    // open) and that this user may not open for reading and writing: their
    // facts, with noAccess set and the group that owns the node. Vendor and
    // product come from sysfs when it knows the node.
    [[nodiscard]] static QVector<OpticalDriveFacts> unopenableDrives(const QStringList& nodes, const QStringList& found);
    // The facts of a drive that appeared at node, as udisks2 describes it:
    // vendor and model (sysfs's when empty), what it writes from its media
    // compatibility ("optical_cd_r" ...), and noAccess with the node's group
    // when the node exists but this user may not open it.
    [[nodiscard]] static OpticalDriveFacts
    factsForNode(const QString& node, const QString& vendor, const QString& model, const QStringList& mediaCompatibility);
    // Notes the devices of a list handed out: which node each drive is on,
    // and which is the disc-image burner. DeviceList calls it; tests call it
    // to stand for a scan that found drives.
    void rememberDevices(const QVector<DRDeviceRef>& list);

private:
    static QVector<OpticalDriveFacts> scanDrives(const QStringList& nodes);
    // A drive the scan found: a device object, unless it is known already.
    void addScannedDrive(const OpticalDriveFacts& facts);
    // A device object for the drive, inserted before the disc-image burner,
    // unless one is known for its node already; true when it was made.
    bool addDrive(const OpticalDriveFacts& facts);
    void driveAdded(const QString& node, const QString& vendor, const QString& model, const QStringList& media);
    void driveRemoved(const QString& node);

    std::shared_ptr<IsoburnC::Library> m_library;
    std::unique_ptr<OpticalDriveWatcher> m_watcher;
    // Alive as long as the service: the scan's result, delivered on the main
    // thread, is dropped once it is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // The drives handed out, by canonical node, and the disc-image burner;
    // the device objects own them.
    QVector<std::pair<QString, std::weak_ptr<DRDevice>>> m_drives;
    std::weak_ptr<DRDevice> m_image;
};
