// The libisoburn service's part in following drives plugged in and
// unplugged: the watcher's reports turned into device objects (see
// isoburnservice.h).

#include "desktop/opticaldrivewatcher.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnservice.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"

#include <QDBusConnection>
#include <QFileInfo>

#include <algorithm>

namespace
{
// Nodes compared as the kernel names them: libburn may list a drive under a
// link, udisks2 names the kernel node, and a node that went away can no
// longer be resolved (then it is taken as it is).
QString canonicalNode(const QString& node)
{
    const QString canonical = QFileInfo(node).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(node).absoluteFilePath() : canonical;
}
} // namespace

void IsoburnService::WatchDevices()
{
    if (m_watcher)
        return;
    // The system bus is opened only now: the program starts without one.
    watchDevicesOn(QDBusConnection::systemBus());
}

void IsoburnService::watchDevicesOn(const QDBusConnection& bus)
{
    if (m_watcher)
        return;
    m_watcher = std::make_unique<OpticalDriveWatcher>(bus);
    // The watcher is owned by this service, so it never calls a service that is gone.
    QObject::connect(m_watcher.get(),
                     &OpticalDriveWatcher::driveAdded,
                     m_watcher.get(),
                     [this](const QString& node, const QString& vendor, const QString& model, const QStringList& media) {
                         driveAdded(node, vendor, model, media);
                     });
    QObject::connect(m_watcher.get(), &OpticalDriveWatcher::driveRemoved, m_watcher.get(), [this](const QString& node) {
        driveRemoved(node);
    });
    m_watcher->start();
}

void IsoburnService::rememberDevices(const QVector<DRDeviceRef>& list)
{
    m_drives.clear();
    for (const DRDeviceRef& device : list) {
        if (!device)
            continue;
        const CFDictionaryRef info = device->Info();
        const CFStringRef node = info ? info->stringValue(kKestrowDeviceNodeKey) : nullptr;
        // Only the disc-image burner has no device node.
        if (node)
            m_drives.append({canonicalNode(node->value()), device});
        else
            m_image = device;
    }
}

void IsoburnService::driveAdded(const QString& node, const QString& vendor, const QString& model, const QStringList& media)
{
    if (addDrive(factsForNode(node, vendor, model, media)))
        qCInfo(lcBurner).noquote() << "burner plugged in:" << node;
}

void IsoburnService::addScannedDrive(const OpticalDriveFacts& facts)
{
    addDrive(facts);
}

bool IsoburnService::addDrive(const OpticalDriveFacts& facts)
{
    const QString key = canonicalNode(facts.address);
    // Forget the drives whose device objects are gone.
    m_drives.erase(std::remove_if(m_drives.begin(),
                                  m_drives.end(),
                                  [](const auto& entry) {
                                      return entry.second.expired();
                                  }),
                   m_drives.end());
    // The watcher and the drive scan both report the drives present at
    // start: the first report makes the device object.
    for (const auto& entry : std::as_const(m_drives)) {
        if (entry.first == key)
            return false;
    }
    const DRDeviceRef device = IsoburnDevice::createOptical(m_library, facts);
    m_drives.append({key, device});
    deviceAppeared(device, m_image.lock());
    return true;
}

void IsoburnService::driveRemoved(const QString& node)
{
    const QString key = canonicalNode(node);
    for (auto it = m_drives.begin(); it != m_drives.end(); ++it) {
        if (it->first != key)
            continue;
        const DRDeviceRef device = it->second.lock();
        m_drives.erase(it);
        qCInfo(lcBurner).noquote() << "burner unplugged:" << node;
        if (device)
            deviceGone(device);
        return;
    }
}
