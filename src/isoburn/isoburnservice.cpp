#include "isoburn/isoburnservice.h"

#include "desktop/opticaldrivewatcher.h"
#include "isoburn/driveseam_p.h"
#include "isoburn/isoburnc_p.h"
#include "isoburn/isoburndevice.h"
#include "isoburn/isoburnworker.h"
#include "recording/burnerlog.h"
#include "recording/drconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace IsoburnC;

namespace
{
// The interconnect of /dev/srN from the device's path in sysfs.
QString interconnectOf(const QString& address)
{
    const QString name = QFileInfo(QFileInfo(address).canonicalFilePath()).fileName();
    const QString path = QFileInfo(QStringLiteral("/sys/block/%1/device").arg(name)).canonicalFilePath();
    if (path.contains(QLatin1String("/usb")))
        return kDRDevicePhysicalInterconnectUSB;
    if (path.contains(QLatin1String("/firewire")) || path.contains(QLatin1String("/fw")))
        return kDRDevicePhysicalInterconnectFireWire;
    if (path.contains(QLatin1String("/ata")))
        return kDRDevicePhysicalInterconnectATAPI;
    return kDRDevicePhysicalInterconnectSCSI;
}

QString sysfsText(const QString& node, const char* file)
{
    const QString name = QFileInfo(QFileInfo(node).canonicalFilePath()).fileName();
    QFile f(QStringLiteral("/sys/class/block/%1/device/%2").arg(name, QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(256)).trimmed();
}

QString groupOf(const QString& path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    struct group entry {
    };
    struct group* result = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return QString::number(st.st_gid);
    return QString::fromLocal8Bit(result->gr_name);
}

// What the system knows of the drive at node: vendor and model (the given
// ones when not empty), firmware, interconnect and location.
OpticalDriveFacts sysfsFacts(const QString& node, const QString& vendor, const QString& model)
{
    OpticalDriveFacts facts;
    facts.address = node;
    facts.vendor = vendor.isEmpty() ? sysfsText(node, "vendor") : vendor;
    facts.product = model.isEmpty() ? sysfsText(node, "model") : model;
    facts.revision = sysfsText(node, "rev");
    if (facts.product.isEmpty())
        facts.product = QFileInfo(node).fileName();
    facts.interconnect = interconnectOf(node);
    facts.location = (facts.interconnect == kDRDevicePhysicalInterconnectUSB || facts.interconnect == kDRDevicePhysicalInterconnectFireWire)
        ? kDRDevicePhysicalInterconnectLocationExternal
        : kDRDevicePhysicalInterconnectLocationInternal;
    return facts;
}

// What the kernel's CD-ROM driver says a drive writes
// (/proc/sys/dev/cdrom/info: one column per drive, "drive name:" first).
void addKernelWriteCapabilities(OpticalDriveFacts& facts)
{
    QFile file(QStringLiteral("/proc/sys/dev/cdrom/info"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString name = QFileInfo(QFileInfo(facts.address).canonicalFilePath()).fileName();
    qsizetype column = -1;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine());
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QStringList values = line.mid(colon + 1).split(u'\t', Qt::SkipEmptyParts);
        QStringList cells;
        for (const QString& v : values)
            cells << v.trimmed();
        if (key == QLatin1String("drive name"))
            column = cells.indexOf(name);
        if (column < 0 || column >= cells.size())
            continue;
        const bool yes = cells[column] == QLatin1String("1");
        if (key == QLatin1String("Can write CD-R"))
            facts.writesCDR = yes;
        else if (key == QLatin1String("Can write CD-RW"))
            facts.writesCDRW = yes;
        else if (key == QLatin1String("Can write DVD-R") || key == QLatin1String("Can write DVD-RAM"))
            facts.writesDVD = facts.writesDVD || yes;
    }
}

QString trimmed(const char* text, int size)
{
    return QString::fromLatin1(text, static_cast<int>(qstrnlen(text, size))).trimmed();
}
} // namespace

IsoburnService::IsoburnService()
    : m_library(Library::acquire())
{
}

IsoburnService::~IsoburnService() = default;

QString IsoburnService::imagePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Kestrow Disc Image.iso"));
}

QVector<OpticalDriveFacts> IsoburnService::unopenableDrives(const QStringList& nodes, const QStringList& found)
{
    QStringList known;
    for (const QString& f : found)
        known << QFileInfo(f).canonicalFilePath();
    QVector<OpticalDriveFacts> list;
    for (const QString& node : nodes) {
        const QString canonical = QFileInfo(node).canonicalFilePath();
        if (canonical.isEmpty() || known.contains(canonical))
            continue;
        if (::access(QFile::encodeName(node).constData(), R_OK | W_OK) == 0)
            continue;
        OpticalDriveFacts facts = sysfsFacts(node, QString(), QString());
        facts.noAccess = true;
        facts.group = groupOf(node);
        list.append(facts);
    }
    return list;
}

OpticalDriveFacts IsoburnService::factsForNode(const QString& node, const QString& vendor, const QString& model, const QStringList& mediaCompatibility)
{
    OpticalDriveFacts facts = sysfsFacts(node, vendor, model);
    // udisks2 takes these from udev's ID_CDROM_* properties, which name the
    // media a drive writes; "optical_dvd" alone is a DVD-ROM drive.
    facts.writesCDR = mediaCompatibility.contains(QLatin1String("optical_cd_r"));
    facts.writesCDRW = mediaCompatibility.contains(QLatin1String("optical_cd_rw"));
    facts.writesDVD = std::any_of(mediaCompatibility.cbegin(), mediaCompatibility.cend(), [](const QString& m) {
        return m.startsWith(QLatin1String("optical_dvd_"));
    });
    if (QFileInfo::exists(node) && ::access(QFile::encodeName(node).constData(), R_OK | W_OK) != 0) {
        facts.noAccess = true;
        facts.group = groupOf(node);
    }
    return facts;
}

DRDeviceRef IsoburnService::createImageDevice(const QString& path)
{
    return IsoburnDevice::createImage(Library::acquire(), path);
}

QVector<DRDeviceRef> IsoburnService::DeviceList()
{
    QVector<DRDeviceRef> list;
    // Drives this user may not open still appear, so that the user learns
    // why they cannot be used.
    QStringList nodes;
    for (const QString& name : QDir(QStringLiteral("/dev")).entryList({QStringLiteral("sr[0-9]*")}, QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        nodes << QStringLiteral("/dev/") + name;
    for (const OpticalDriveFacts& facts : unopenableDrives(nodes, {}))
        list.append(IsoburnDevice::createOptical(m_library, facts));
    list.append(IsoburnDevice::createImage(m_library, imagePath()));
    rememberDevices(list);
    if (!m_library) {
        qCWarning(lcBurner) << "no disc recording libraries: only the disc image is offered";
        return list;
    }
    // libburn's scan can take seconds (a drive spinning up, a mounted disc):
    // it runs on the worker, and the drives it finds are added as they are
    // when plugged in, in its order, before the disc-image burner.
    // The result comes back through the application object (the main
    // thread's); the service may be gone by then, which only the main thread
    // can tell: it holds the one strong reference to m_alive.
    QObject* app = QCoreApplication::instance();
    if (!app)
        return list;
    // The task holds the libraries: a service let go of during the scan must
    // not end them under it.
    IsoburnWorker::post([app, alive = std::weak_ptr<int>(m_alive), library = m_library, this, nodes] {
        const QVector<OpticalDriveFacts> scanned = scanDrives(nodes);
        IsoburnWorker::toMain(app, [alive, this, scanned] {
            if (!alive.lock())
                return;
            for (const OpticalDriveFacts& facts : scanned) {
                if (!facts.address.isEmpty())
                    addScannedDrive(facts);
            }
        });
    });
    return list;
}

// Worker thread: every drive libburn finds, in its order (an empty address
// for one it could not describe), then the drives among nodes whose disc is
// mounted or that another program holds. libburn's scan never looks at
// those: it would retry such a drive for seconds and then leave it out, and
// the drive must stay listed (shown in use, and tried again while chosen).
QVector<OpticalDriveFacts> IsoburnService::scanDrives(const QStringList& nodes)
{
    QVector<OpticalDriveFacts> list;
    QStringList mounted;
    QStringList held;
    QStringList free;
    for (const QString& node : nodes) {
        if (DriveSeam::real().isMounted(node))
            mounted << node;
        else if (DriveSeam::real().heldElsewhere(node))
            held << node;
        else
            free << node;
    }
    const QStringList aside = mounted + held;
    // A whitelist bans every drive not on it from the scan.
    for (const QString& node : std::as_const(free)) {
        if (!aside.isEmpty())
            burn_drive_add_whitelist(QFile::encodeName(node).data());
    }
    if (aside.isEmpty() || !free.isEmpty()) {
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        int r = 0;
        // Must be called until it answers non-zero; between two calls the
        // worker sleeps instead of spinning a core.
        while ((r = burn_drive_scan(&infos, &count)) == 0)
            QThread::msleep(10);
        drainMessages();
        if (r > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                OpticalDriveFacts facts;
                char address[BURN_DRIVE_ADR_LEN] = {};
                if (burn_drive_d_get_adr(infos[i].drive, address) <= 0) {
                    list.append(facts);
                    continue;
                }
                facts.address = QString::fromLocal8Bit(address);
                facts.vendor = trimmed(infos[i].vendor, sizeof infos[i].vendor);
                facts.product = trimmed(infos[i].product, sizeof infos[i].product);
                facts.revision = trimmed(infos[i].revision, sizeof infos[i].revision);
                facts.interconnect = interconnectOf(facts.address);
                facts.location = (facts.interconnect == kDRDevicePhysicalInterconnectUSB || facts.interconnect == kDRDevicePhysicalInterconnectFireWire)
                    ? kDRDevicePhysicalInterconnectLocationExternal
                    : kDRDevicePhysicalInterconnectLocationInternal;
                facts.writesCDR = infos[i].write_cdr;
                facts.writesCDRW = infos[i].write_cdrw;
                facts.writesDVD = infos[i].write_dvdr || infos[i].write_dvdram;
                list.append(facts);
            }
            // The scan leaves the drives open; let go of them until one is
            // acquired by its address.
            for (unsigned int i = 0; i < count; ++i)
                burn_drive_info_forget(&infos[i], 0);
            burn_drive_info_free(infos);
        }
        drainMessages();
    }
    burn_drive_clear_whitelist();
    for (const QString& node : aside) {
        OpticalDriveFacts facts = sysfsFacts(node, QString(), QString());
        addKernelWriteCapabilities(facts);
        list.append(facts);
    }
    return list;
}
