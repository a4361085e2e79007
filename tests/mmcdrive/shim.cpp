// The shim: loaded with LD_PRELOAD, it makes one device node (MMCDRIVE_DEVICE,
// /dev/sr0 by default) an optical drive whose state lives in the folder
// MMCDRIVE_STATE, for this process and every process it starts.
//
// An open of the node opens the folder's file "node" instead; every
// descriptor of that file (dup, dup2, F_DUPFD, fork, exec) is the drive, told
// apart by the file's device and inode number, so nothing has to follow
// descriptors. stat and its old and new ABI forms, statx, access, realpath,
// readlink and the listing of /dev show a block device; every other optical
// node (sr, scd, sg, hd*, cdrom, dvd) is hidden, so no client reaches a real
// drive. SG_IO is answered by the model (model.cpp); a few CD-ROM and SCSI
// ioctls by the shim; every other ioctl fails with ENOTTY. exec of mount,
// umount and eject never runs: the shim answers in their place.
#include "model.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <pthread.h>
#include <scsi/scsi.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace mmcdrive;

extern char** environ;

namespace
{
// Set last in init, only after the folder was resolved and its node file opened, so active() stays
// false when any step of the setup failed and every override then falls through to the real call.
std::string g_state; // the state folder; empty: the shim does nothing
// Compared as a whole string with the paths clients pass, so only this exact spelling of the node
// is emulated.
std::string g_device; // the emulated node
std::string g_self; // this library's path, kept in LD_PRELOAD across exec
// The device and inode of the folder's node file. A descriptor whose fstat gives this pair is the
// drive, however it was duplicated or inherited.
dev_t g_nodeDev = 0;
ino_t g_nodeIno = 0;
// init runs once per process, on the first call of active(). A child after fork keeps the values
// already set; a new program after exec starts again from its environment.
pthread_once_t g_once = PTHREAD_ONCE_INIT;

template<typename T>
T real(const char* name)
{
    // RTLD_NEXT finds the definition after this library in the lookup order, so an override can
    // hand the call on without calling itself again. The lookup is repeated on every call.
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

int rawFstat(int fd, struct stat* st)
{
    // Goes straight to the system call, so this library's own fstat, which itself calls
    // isDeviceFd, is never reached from here.
    return (int)syscall(SYS_fstat, fd, st);
}

void init()
{
    // Without MMCDRIVE_STATE, or with it empty, g_state stays empty and the shim leaves every call
    // to the real functions.
    const char* state = getenv("MMCDRIVE_STATE");
    if (!state || !*state)
        return;
    char buf[PATH_MAX];
    using RealpathFn = char* (*)(const char*, char*);
    // The real realpath and open are fetched directly because the overrides of both call active(),
    // which would wait on the pthread_once that is still running this function.
    if (!real<RealpathFn>("realpath")(state, buf))
        return;
    const char* dev = getenv("MMCDRIVE_DEVICE");
    // Example: MMCDRIVE_DEVICE unset or set to an empty string gives "/dev/sr0".
    g_device = dev && *dev ? dev : "/dev/sr0";
    Dl_info info;
    // dladdr on a function of this library gives the path of the shared object it was loaded from,
    // which keptEnvironment puts back into LD_PRELOAD.
    if (dladdr(reinterpret_cast<void*>(&init), &info) && info.dli_fname)
        g_self = info.dli_fname;
    const std::string node = std::string(buf) + "/node";
    using OpenFn = int (*)(const char*, int, ...);
    // O_CREAT makes the node file exist on the first run. The descriptor is needed only for the
    // file's identity and is closed right away.
    const int fd = real<OpenFn>("open")(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || rawFstat(fd, &st) != 0)
        return;
    ::close(fd);
    g_nodeDev = st.st_dev;
    g_nodeIno = st.st_ino;
    g_state = buf;
}

bool active()
{
    // pthread_once makes concurrent first callers wait for the one init; later calls only read the
    // globals.
    pthread_once(&g_once, init);
    return !g_state.empty();
}

bool isDevice(const char* path)
{
    // A null path never matches, and the comparison is with the string as given, not a resolved
    // path.
    return path && active() && g_device == path;
}

// Any other optical drive's node: hidden from clients of the emulator.
bool isHidden(const char* path)
{
    // Only names directly after "/dev/" are considered. The emulated node itself is never hidden,
    // even when its name looks like a drive's.
    if (!path || !active() || strncmp(path, "/dev/", 5) != 0 || g_device == path)
        return false;
    const char* n = path + 5;
    auto starts = [n](const char* p) {
        return strncmp(n, p, strlen(p)) == 0;
    };
    // sr, sg and scd count only with a final digit: "/dev/sr1" and "/dev/sg12" are hidden,
    // "/dev/srv" is not. An empty name fails the prefix test before its last character is read.
    if ((starts("sr") || starts("sg") || starts("scd")) && n[strlen(n) - 1] >= '0' && n[strlen(n) - 1] <= '9')
        return true;
    // Exactly three characters: "/dev/hdc" is hidden, its partition "/dev/hdc1" is not.
    if (starts("hd") && strlen(n) == 3)
        return true;
    // A prefix test, so "/dev/cdrom1" and "/dev/dvdrw0" are hidden too.
    return starts("cdrom") || starts("cdrw") || starts("dvd") || starts("dvdrw");
}

bool isDeviceFd(int fd)
{
    if (fd < 0 || !active())
        return false;
    struct stat st;
    // Descriptors of other files, closed descriptors and failing fstat calls all answer false.
    return rawFstat(fd, &st) == 0 && st.st_dev == g_nodeDev && st.st_ino == g_nodeIno;
}

// The attributes every stat form reports for the emulated node, whatever the node file in the
// folder looks like: a block device in group 24 with 2048-byte blocks.
void fakeStat(struct stat* st)
{
    memset(st, 0, sizeof *st);
    st->st_dev = makedev(0, 5);
    st->st_ino = 4242;
    st->st_mode = S_IFBLK | 0660;
    st->st_nlink = 1;
    st->st_gid = 24; // cdrom
    st->st_rdev = makedev(11, 0);
    st->st_blksize = 2048;
    st->st_atim.tv_sec = st->st_mtim.tv_sec = st->st_ctim.tv_sec = 1700000000;
}

// The statx form of fakeStat's answer, with only the basic fields marked valid in stx_mask.
void fakeStatx(struct statx* sx)
{
    memset(sx, 0, sizeof *sx);
    sx->stx_mask = STATX_BASIC_STATS;
    sx->stx_blksize = 2048;
    sx->stx_nlink = 1;
    sx->stx_gid = 24;
    sx->stx_mode = S_IFBLK | 0660;
    sx->stx_ino = 4242;
    sx->stx_rdev_major = 11;
    sx->stx_dev_minor = 5;
    sx->stx_atime.tv_sec = sx->stx_mtime.tv_sec = sx->stx_ctime.tv_sec = 1700000000;
}

Drive drive()
{
    // Each use builds a new Drive on the folder. Locking happens inside each withState call, so
    // nothing carries over between calls.
    return Drive(g_state);
}

void logLine(const std::string& text)
{
    char b[64];
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Example: at 1700012345.678 s in process 4321 the prefix is "12345.678 4321 ". Only the last
    // five digits of the seconds are kept.
    snprintf(b, sizeof b, "%ld.%03ld %d ", (long)ts.tv_sec % 100000, ts.tv_nsec / 1000000, (int)getpid());
    drive().log(b + text);
}

// ------------------------------------------------------------------ open

int memfdWith(const std::string& text)
{
    // An anonymous in-memory file stands in for a /proc or mount file, so the client reads, seeks
    // and closes it as it would the real one.
    const int fd = memfd_create("mmcdrive", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    (void)!write(fd, text.data(), text.size());
    // Rewinds after writing so that the client's first read starts at the beginning of the text.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string readAll(const char* path)
{
    using OpenFn = int (*)(const char*, int, ...);
    // Goes to the real open because this library's open would send the same /proc path back to
    // openProcFile. A file that cannot be opened reads as empty text.
    const int fd = real<OpenFn>("open")(path, O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0)
        return text;
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0)
        text.append(b, (size_t)n);
    close(fd);
    return text;
}

// /proc files that must tell of the emulated drive: the kernel's CD-ROM
// table and the mount tables. -2: not one of them.
int openProcFile(const char* path)
{
    // Also -2 when the shim is inactive, so the caller falls through to the real open.
    if (!path || !active())
        return -2;
    if (strcmp(path, "/proc/sys/dev/cdrom/info") == 0) {
        // The name after the last slash: "/dev/sr0" gives "sr0".
        const std::string name = g_device.substr(g_device.rfind('/') + 1);
        std::string t = "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n";
        t += "drive name:\t\t" + name + "\ndrive speed:\t\t48\ndrive # of slots:\t1\n";
        for (const char* k : {"Can close tray:\t\t1",
                              "Can open tray:\t\t1",
                              "Can lock tray:\t\t1",
                              "Can change speed:\t1",
                              "Can select disk:\t0",
                              "Can read multisession:\t1",
                              "Can read MCN:\t\t1",
                              "Reports media changed:\t1",
                              "Can play audio:\t\t1",
                              "Can write CD-R:\t\t1",
                              "Can write CD-RW:\t1",
                              "Can read DVD:\t\t1",
                              "Can write DVD-R:\t1",
                              "Can write DVD-RAM:\t1",
                              "Can read MRW:\t\t1",
                              "Can write MRW:\t\t1",
                              "Can write RAM:\t\t1"})
            t += std::string(k) + "\n";
        // An empty line ends the table.
        return memfdWith(t + "\n");
    }
    // /etc/mtab is filtered the same way as the /proc mount tables.
    const bool mounts = strcmp(path, "/proc/self/mounts") == 0 || strcmp(path, "/proc/mounts") == 0 || strcmp(path, "/etc/mtab") == 0;
    const bool mountinfo = strcmp(path, "/proc/self/mountinfo") == 0;
    if (mounts || mountinfo) {
        // A real drive's disc mounted under the emulated node's name (or any
        // other drive's) must not make a client think the emulated disc is
        // mounted, and ask for it to be unmounted.
        std::string text;
        const std::string all = readAll(path);
        size_t pos = 0;
        while (pos < all.size()) {
            // A last line without a newline is taken to the end of the text and still gets a
            // newline appended.
            size_t end = all.find('\n', pos);
            if (end == std::string::npos)
                end = all.size();
            const std::string line = all.substr(pos, end - pos);
            pos = end + 1;
            bool drop = false;
            size_t f = 0;
            while (f < line.size() && !drop) {
                // Fields are split on single spaces, and a line is dropped when any field is the
                // emulated node or a hidden one. Example: "/dev/sr0 /media/cd iso9660 ro 0 0" is
                // dropped; "/dev/sda1 / ext4 rw 0 0" is kept.
                size_t g = line.find(' ', f);
                if (g == std::string::npos)
                    g = line.size();
                const std::string field = line.substr(f, g - f);
                drop = isDevice(field.c_str()) || isHidden(field.c_str());
                f = g + 1;
            }
            if (!drop)
                text += line + "\n";
        }
        // The state is read without taking the folder's lock. When its mounted flag is set, one
        // line for the emulated node is added, in the mountinfo or the mounts format depending on
        // the file asked for.
        State s;
        Drive d = drive();
        d.load(s);
        if (s.mounted)
            text += mountinfo ? "9999 1 11:0 / /media/mmcdrive ro,nosuid,nodev - iso9660 " + g_device + " ro\n"
                              : g_device + " /media/mmcdrive iso9660 ro,nosuid,nodev 0 0\n";
        return memfdWith(text);
    }
    return -2;
}

int openDevice(int flags)
{
    State s;
    Drive d = drive();
    d.load(s);
    // The first check: an exclusive open fails with EBUSY when the drive is marked busy or
    // mounted, even with no disc in it.
    if ((flags & O_EXCL) && (s.busy || s.mounted)) {
        logLine(std::string("open O_EXCL: EBUSY (") + (s.busy ? "busy elsewhere" : "mounted") + ")");
        errno = EBUSY;
        return -1;
    }
    // Without O_NONBLOCK or O_NDELAY an open needs a disc and a closed tray. With either flag it
    // succeeds on an empty drive or an open tray.
    if (!(flags & (O_NONBLOCK | O_NDELAY)) && !s.ready()) {
        errno = ENOMEDIUM;
        return -1;
    }
    using OpenFn = int (*)(const char*, int, ...);
    // Every opener gets the node file read-write, whatever access it asked for. Of the caller's
    // flags only O_CLOEXEC is kept.
    const int fd = real<OpenFn>("open")((g_state + "/node").c_str(), O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0)
        return -1;
    // The lock belongs to the open file description, so it holds across dup and fork until every
    // descriptor sharing it is closed. Meanwhile any other O_EXCL open, in any process, fails.
    // Opens without O_EXCL take no lock.
    if ((flags & O_EXCL) && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        logLine("open O_EXCL: EBUSY (held by another opener)");
        errno = EBUSY;
        return -1;
    }
    return fd;
}

// -2: not ours, go on with the real call.
int interceptOpen(const char* path, int flags)
{
    // Returns -2 for "not handled", -1 with errno for a refusal, and otherwise a descriptor. The
    // emulated node is tested before the hidden names.
    if (!path || !active())
        return -2;
    if (isDevice(path))
        return openDevice(flags);
    if (isHidden(path)) {
        errno = ENOENT;
        return -1;
    }
    return openProcFile(path);
}

// ------------------------------------------------------------------ ioctl

int sgIo(sg_io_hdr_t* h)
{
    // Only the 'S' interface without scatter lists is accepted. Anything else fails with EINVAL
    // before the model is reached.
    if (!h || h->interface_id != 'S' || h->iovec_count) {
        errno = EINVAL;
        return -1;
    }
    Command c;
    c.cdb = h->cmdp;
    c.cdbLen = h->cmd_len;
    c.data = static_cast<uint8_t*>(h->dxferp);
    // SG_DXFER_NONE gives the model no data buffer, even if dxfer_len is set. Every direction
    // other than SG_DXFER_TO_DEV counts as data coming in.
    c.dataLen = h->dxfer_direction == SG_DXFER_NONE ? 0 : (int)h->dxfer_len;
    c.toDevice = h->dxfer_direction == SG_DXFER_TO_DEV;
    Drive d = drive();
    std::string line;
    // The command runs under the folder's lock, so commands from several processes reach the
    // shared state one at a time. The state is saved only when its serialized text changed.
    d.withState([&](State& s) {
        const std::string before = s.serialize();
        d.execute(s, c);
        line = hex(c.cdb, c.cdbLen);
        if (c.toDevice && c.dataLen)
            line += " [out " + std::to_string(c.dataLen) + "]";
        if (c.check) {
            char b[32];
            // The sense key in one hex digit, then ASC and ASCQ in two each, taken from bytes 2,
            // 12 and 13 of the fixed-format sense.
            snprintf(b, sizeof b, " -> %X/%02X/%02X", c.sense[2], c.sense[12], c.sense[13]);
            line += b;
        } else {
            line += " -> ok";
            if (!c.toDevice && c.transferred)
                line += " [in " + std::to_string(c.transferred) + "]";
        }
        if (!c.note.empty())
            line += " (" + c.note + ")";
        return s.serialize() != before;
    });
    logLine(line);
    // A check condition is reported as SCSI status 0x02, as its masked form (the status shifted
    // right by one) and as DRIVER_SENSE.
    h->status = c.check ? 0x02 : 0;
    h->masked_status = c.check ? 0x01 : 0;
    h->msg_status = 0;
    h->host_status = 0;
    h->driver_status = c.check ? 0x08 : 0; // DRIVER_SENSE
    h->sb_len_wr = 0;
    // Up to 18 sense bytes are copied, fewer when the caller's buffer is smaller. Without a check
    // condition sb_len_wr stays 0.
    if (c.check && h->sbp && h->mx_sb_len) {
        h->sb_len_wr = (unsigned char)std::min<int>(h->mx_sb_len, 18);
        memcpy(h->sbp, c.sense, h->sb_len_wr);
    }
    // Example: a read of 65536 bytes that brought 2048 gives resid 63488. Writes and commands
    // without data report 0.
    h->resid = c.toDevice ? 0 : (int)h->dxfer_len - c.transferred;
    if (h->dxfer_direction == SG_DXFER_NONE)
        h->resid = 0;
    h->duration = 1;
    h->info = c.check ? SG_INFO_CHECK : 0;
    // Once the header is accepted the ioctl itself succeeds. A failed command shows only in the
    // status fields.
    return 0;
}

int deviceIoctl(unsigned long request, void* arg)
{
    // Answers that need no state come first, without taking the folder's lock.
    switch (request) {
    case SG_IO:
        return sgIo(static_cast<sg_io_hdr_t*>(arg));
    // This case and the others that fill an int write their answer through arg. SG_GET_TIMEOUT and
    // CDROM_GET_CAPABILITY return theirs as the call's value.
    case SG_GET_VERSION_NUM:
        *static_cast<int*>(arg) = 30536;
        return 0;
    case SG_GET_TIMEOUT:
        return 60 * 100;
    case SG_SET_TIMEOUT:
    case SG_SET_RESERVED_SIZE:
        return 0;
    case SG_GET_RESERVED_SIZE:
        *static_cast<int*>(arg) = 256 * 1024;
        return 0;
    case SG_EMULATED_HOST:
        *static_cast<int*>(arg) = 0;
        return 0;
    case SCSI_IOCTL_GET_IDLUN: {
        int* v = static_cast<int*>(arg);
        v[0] = 0; // target 0, lun 0, channel 0, host 0
        v[1] = 0;
        return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
        *static_cast<int*>(arg) = 0;
        return 0;
    case CDROM_GET_CAPABILITY:
        return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION | CDC_MEDIA_CHANGED | CDC_DRIVE_STATUS | CDC_GENERIC_PACKET
            | CDC_CD_R | CDC_CD_RW | CDC_DVD | CDC_DVD_R | CDC_DVD_RAM;
    // Always 0, whatever the state's mediaEvent holds.
    case CDROM_MEDIA_CHANGED:
        return 0;
    default:
        break;
    }
    Drive d = drive();
    int result = 0;
    bool handled = true;
    // Everything below reads or changes the shared state under the lock. result carries the
    // ioctl's value or a negated errno, and handled turns false for any request not listed.
    d.withState([&](State& s) {
        const std::string before = s.serialize();
        switch (request) {
        case CDROM_DRIVE_STATUS:
            // Tray first, then disc, then spin-up: an open tray with a disc on it reports
            // CDS_TRAY_OPEN, and a disc still counting down notReady reports CDS_DRIVE_NOT_READY.
            // The countdown is only read here, never decremented.
            result = s.trayOpen ? CDS_TRAY_OPEN : !s.medium ? CDS_NO_DISC : s.notReady > 0 ? CDS_DRIVE_NOT_READY : CDS_DISC_OK;
            break;
        case CDROM_DISC_STATUS:
            result = s.ready() ? CDS_DATA_1 : CDS_NO_DISC;
            break;
        case CDROMEJECT:
            if (s.prevent) {
                // While prevent is set the tray stays shut; the negated errno becomes EBUSY below.
                result = -EBUSY;
            } else {
                s.trayOpen = true;
                // Opening the tray leaves the disc on it and records event 3 (removed) in
                // mediaEvent.
                s.mediaEvent = 3;
            }
            break;
        case CDROMCLOSETRAY:
            s.closeTray();
            break;
        case CDROM_LOCKDOOR:
            // The argument is an int passed as the pointer value, so any non-zero value sets
            // prevent and zero clears it.
            s.prevent = arg != nullptr;
            break;
        case BLKGETSIZE64:
            *static_cast<uint64_t*>(arg) = s.ready() ? (uint64_t)s.capacity * 2048 : 0;
            break;
        case BLKSSZGET:
            *static_cast<int*>(arg) = 2048;
            break;
        default:
            handled = false;
        }
        return s.serialize() != before;
    });
    // Unlisted requests fail with ENOTTY and are logged with their number.
    if (!handled) {
        // SG_GET_SCSI_ID and HDIO_GET_IDENTITY fail on an sr node too.
        char b[64];
        snprintf(b, sizeof b, "ioctl %#lx: ENOTTY", request);
        logLine(b);
        errno = ENOTTY;
        return -1;
    }
    // Only the tray moves are logged, not the status queries or the block size requests.
    if (request == CDROMEJECT || request == CDROMCLOSETRAY) {
        logLine(request == CDROMEJECT ? (result ? "ioctl CDROMEJECT: EBUSY (locked)" : "ioctl CDROMEJECT: tray opened") : "ioctl CDROMCLOSETRAY");
    }
    if (result < 0) {
        errno = -result;
        return -1;
    }
    return result;
}

// ------------------------------------------------------------------ read

// A block read of the node (as growisofs reads the last session's volume
// descriptors): the model's READ(12), so unreadable blocks fail as they do
// for SCSI reads.
ssize_t devicePread(void* buf, size_t n, off_t off)
{
    // A zero-length read returns 0 without reaching the model or the log.
    if (n == 0)
        return 0;
    // The byte range is widened to whole blocks. Example: 2000 bytes at offset 3000 cover bytes
    // 3000 to 4999, so blocks 1 to 2, count 2, in a 4096-byte buffer.
    const long first = (long)(off / 2048);
    const long last = (long)((off + (off_t)n - 1) / 2048);
    const long count = last - first + 1;
    std::vector<uint8_t> blocks((size_t)count * 2048);
    // READ(12), with the first block in CDB bytes 2 to 5 and the block count in bytes 6 to 9, both
    // most significant byte first.
    uint8_t cdb[12] = {0xa8};
    for (int i = 0; i < 4; ++i) {
        cdb[2 + i] = (uint8_t)(first >> (24 - 8 * i));
        cdb[6 + i] = (uint8_t)(count >> (24 - 8 * i));
    }
    Command c;
    c.cdb = cdb;
    c.cdbLen = 12;
    c.data = blocks.data();
    c.dataLen = (int)blocks.size();
    Drive d = drive();
    // A read leaves the state unchanged, so nothing is saved. If the lock cannot be taken the
    // command never runs and transferred stays 0.
    d.withState([&](State& s) {
        d.execute(s, c);
        return false;
    });
    char b[96];
    if (c.check)
        snprintf(b, sizeof b, "pread %zu bytes at %lld -> %X/%02X/%02X: EIO", n, (long long)off, c.sense[2], c.sense[12], c.sense[13]);
    else
        snprintf(b, sizeof b, "pread %zu bytes at %lld -> ok", n, (long long)off);
    logLine(b);
    // Continuing the example: skip is 3000 mod 2048 = 952, and if 4096 bytes arrived, got is 3144
    // and all 2000 bytes are copied. A read that brought nothing past skip, such as a failed one
    // with 0 transferred, fails with EIO.
    const long skip = (long)(off % 2048);
    const long got = c.transferred - skip;
    if (got <= 0) {
        errno = EIO;
        return -1;
    }
    // A short transfer gives a short read rather than an error.
    const size_t k = std::min(n, (size_t)got);
    memcpy(buf, blocks.data() + skip, k);
    return (ssize_t)k;
}

// ------------------------------------------------------------------ exec

bool refusedProgram(const char* file)
{
    if (!file || !active())
        return false;
    const char* base = strrchr(file, '/');
    // Only the last path component counts, so "/bin/mount" and a bare "mount" are both refused.
    base = base ? base + 1 : file;
    return strcmp(base, "umount") == 0 || strcmp(base, "mount") == 0 || strcmp(base, "eject") == 0;
}

// mount, umount and eject never run under the emulator: umount and mount of
// the emulated node change its mounted state, eject opens its tray; the
// child exits as the program would. Any other use fails.
[[noreturn]] void answerInstead(const char* file, char* const argv[])
{
    const char* base = strrchr(file, '/');
    base = base ? base + 1 : file;
    bool mentionsDevice = false;
    std::string cmd = base;
    // The command line is rebuilt for the log. The program counts as aimed at the drive only when
    // one argument is exactly the emulated node's path.
    for (int i = 1; argv && argv[i]; ++i) {
        cmd += std::string(" ") + argv[i];
        if (g_device == argv[i])
            mentionsDevice = true;
    }
    logLine("exec refused: " + cmd);
    // Exit status 1 for any use that does not name the emulated node, such as "mount /dev/sda1
    // /mnt" or a bare "eject".
    if (!mentionsDevice)
        _exit(1);
    Drive d = drive();
    // umount always clears mounted. mount sets it only when a disc is ready. eject opens the tray
    // unless prevent is set, and exits 0 either way. The state is always saved.
    d.withState([&](State& s) {
        if (strcmp(base, "umount") == 0)
            s.mounted = false;
        else if (strcmp(base, "mount") == 0)
            s.mounted = s.ready();
        else if (!s.prevent)
            s.trayOpen = true;
        return true;
    });
    // _exit ends the process that called exec without running its exit handlers, so its parent
    // sees it finish as the program would.
    _exit(0);
}

// The environment a new program gets: the shim and its folder stay in it.
std::vector<char*> keptEnvironment(char* const envp[], std::vector<std::string>& store)
{
    // Builds a new pointer array. Added or changed strings live in store, which the caller keeps
    // until the exec call returns.
    std::vector<char*> out;
    bool hasPreload = false, hasState = false, hasDevice = false;
    for (int i = 0; envp && envp[i]; ++i) {
        if (strncmp(envp[i], "LD_PRELOAD=", 11) == 0) {
            // An LD_PRELOAD that already names this library is passed on unchanged; any other gets
            // it appended after a space. Example: "LD_PRELOAD=/lib/x.so" becomes
            // "LD_PRELOAD=/lib/x.so " followed by this library's path.
            hasPreload = strstr(envp[i], g_self.c_str()) != nullptr;
            if (!hasPreload) {
                store.push_back(std::string(envp[i]) + " " + g_self);
                hasPreload = true;
                out.push_back(nullptr); // filled below
                out.back() = const_cast<char*>(store.back().c_str());
                continue;
            }
        }
        // MMCDRIVE_STATE and MMCDRIVE_DEVICE that are already present are kept as given. Missing
        // ones are added below from the values this process resolved.
        if (strncmp(envp[i], "MMCDRIVE_STATE=", 15) == 0)
            hasState = true;
        if (strncmp(envp[i], "MMCDRIVE_DEVICE=", 16) == 0)
            hasDevice = true;
        out.push_back(envp[i]);
    }
    store.reserve(store.size() + 3);
    if (!hasPreload) {
        store.push_back("LD_PRELOAD=" + g_self);
        out.push_back(const_cast<char*>(store.back().c_str()));
    }
    if (!hasState) {
        store.push_back("MMCDRIVE_STATE=" + g_state);
        out.push_back(const_cast<char*>(store.back().c_str()));
    }
    if (!hasDevice) {
        store.push_back("MMCDRIVE_DEVICE=" + g_device);
        out.push_back(const_cast<char*>(store.back().c_str()));
    }
    // The terminating null pointer that the exec calls expect.
    out.push_back(nullptr);
    return out;
}
} // namespace

// ====================================================================== C ABI

extern "C" {

// The mode is read only when O_CREAT or O_TMPFILE is set, since only then does the caller pass
// one. It is read before interceptOpen so the real call can be given it afterwards.
#define OPEN_BODY(realname, path, flags)                                                                                                                       \
    mode_t mode = 0;                                                                                                                                           \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                                                                     \
        va_list ap;                                                                                                                                            \
        va_start(ap, flags);                                                                                                                                   \
        mode = (mode_t)va_arg(ap, int);                                                                                                                        \
        va_end(ap);                                                                                                                                            \
    }                                                                                                                                                          \
    const int r = interceptOpen(path, flags);                                                                                                                  \
    if (r != -2)                                                                                                                                               \
        return r;

int open(const char* path, int flags, ...)
{
    OPEN_BODY(open, path, flags)
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    OPEN_BODY(open64, path, flags)
    return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

// The fortified forms carry no mode and are intercepted the same way as open.
int __open_2(const char* path, int flags)
{
    const int r = interceptOpen(path, flags);
    if (r != -2)
        return r;
    return real<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags)
{
    const int r = interceptOpen(path, flags);
    if (r != -2)
        return r;
    return real<int (*)(const char*, int)>("__open64_2")(path, flags);
}

// A relative path is compared as given with the emulated node; dirfd plays no part in the match.
int openat(int dirfd, const char* path, int flags, ...)
{
    OPEN_BODY(openat, path, flags)
    return real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    OPEN_BODY(openat64, path, flags)
    return real<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags)
{
    const int r = interceptOpen(path, flags);
    if (r != -2)
        return r;
    return real<int (*)(int, const char*, int)>("__openat_2")(dirfd, path, flags);
}

static FILE* fopenCommon(const char* path, const char* mode, const char* realName)
{
    // A path that is none of the three shim cases goes to the real fopen untouched.
    if (path && active() && (isDevice(path) || isHidden(path) || openProcFile(path) != -2)) {
        // Modes with 'w' or '+' open read-write, all others read-only. O_NONBLOCK is added so that
        // fopen of the node succeeds even with no disc.
        const int flags = strchr(mode, 'w') || strchr(mode, '+') ? O_RDWR : O_RDONLY;
        const int fd = interceptOpen(path, flags | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        return fdopen(fd, mode);
    }
    return real<FILE* (*)(const char*, const char*)>(realName)(path, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    return fopenCommon(path, mode, "fopen");
}
FILE* fopen64(const char* path, const char* mode)
{
    return fopenCommon(path, mode, "fopen64");
}

// --- stat, every ABI

static int statPath(const char* path, struct stat* st, bool noFollow)
{
    // The emulated node always looks like the block device from fakeStat.
    if (isDevice(path)) {
        fakeStat(st);
        return 0;
    }
    if (isHidden(path)) {
        errno = ENOENT;
        return -1;
    }
    // Every path-based stat form ends here, with AT_SYMLINK_NOFOLLOW for the lstat forms.
    return real<int (*)(int, const char*, struct stat*, int)>("fstatat")(AT_FDCWD, path, st, noFollow ? AT_SYMLINK_NOFOLLOW : 0);
}

static int statFd(int fd, struct stat* st)
{
    if (isDeviceFd(fd)) {
        fakeStat(st);
        return 0;
    }
    return rawFstat(fd, st);
}

int stat(const char* path, struct stat* st)
{
    return statPath(path, st, false);
}
int stat64(const char* path, struct stat64* st)
{
    return statPath(path, reinterpret_cast<struct stat*>(st), false);
}
int lstat(const char* path, struct stat* st)
{
    return statPath(path, st, true);
}
int lstat64(const char* path, struct stat64* st)
{
    return statPath(path, reinterpret_cast<struct stat*>(st), true);
}
int fstat(int fd, struct stat* st)
{
    return statFd(fd, st);
}
int fstat64(int fd, struct stat64* st)
{
    return statFd(fd, reinterpret_cast<struct stat*>(st));
}
// The old-ABI __xstat forms take a version number first, which is ignored, and fill their struct
// the way stat does.
int __xstat(int, const char* path, struct stat* st)
{
    return statPath(path, st, false);
}
int __xstat64(int, const char* path, struct stat64* st)
{
    return statPath(path, reinterpret_cast<struct stat*>(st), false);
}
int __lxstat(int, const char* path, struct stat* st)
{
    return statPath(path, st, true);
}
int __lxstat64(int, const char* path, struct stat64* st)
{
    return statPath(path, reinterpret_cast<struct stat*>(st), true);
}
int __fxstat(int, int fd, struct stat* st)
{
    return statFd(fd, st);
}
int __fxstat64(int, int fd, struct stat64* st)
{
    return statFd(fd, reinterpret_cast<struct stat*>(st));
}

static int statAt(int dirfd, const char* path, struct stat* st, int flags)
{
    // AT_EMPTY_PATH with an empty path means the descriptor itself, so a descriptor of the node is
    // answered as fstat would answer it.
    if (path && !*path && (flags & AT_EMPTY_PATH))
        return statFd(dirfd, st);
    // Only an absolute path can equal the emulated node's path. Relative paths go straight to the
    // real fstatat with their dirfd.
    if (path && path[0] == '/')
        return statPath(path, st, flags & AT_SYMLINK_NOFOLLOW);
    return real<int (*)(int, const char*, struct stat*, int)>("fstatat")(dirfd, path, st, flags);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags)
{
    return statAt(dirfd, path, st, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags)
{
    return statAt(dirfd, path, reinterpret_cast<struct stat*>(st), flags);
}
int __fxstatat(int, int dirfd, const char* path, struct stat* st, int flags)
{
    return statAt(dirfd, path, st, flags);
}
int __fxstatat64(int, int dirfd, const char* path, struct stat64* st, int flags)
{
    return statAt(dirfd, path, reinterpret_cast<struct stat*>(st), flags);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* sx)
{
    if (active()) {
        // As in statAt, an empty path with AT_EMPTY_PATH asks about dirfd itself. A null path
        // matches neither isDevice nor isHidden.
        if ((path && !*path && (flags & AT_EMPTY_PATH) && isDeviceFd(dirfd)) || isDevice(path)) {
            fakeStatx(sx);
            return 0;
        }
        if (isHidden(path)) {
            errno = ENOENT;
            return -1;
        }
    }
    return real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx")(dirfd, path, flags, mask, sx);
}

// --- access, realpath, readlink

static int accessCommon(const char* path, int mode)
{
    // Reached only for the emulated node or a hidden name. Hidden names do not exist. The node
    // allows reading and writing but not execution, so F_OK, R_OK and W_OK succeed, and any mode
    // with X_OK fails with EACCES.
    if (isHidden(path)) {
        errno = ENOENT;
        return -1;
    }
    if (mode & X_OK) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int access(const char* path, int mode)
{
    if (isDevice(path) || isHidden(path))
        return accessCommon(path, mode);
    return real<int (*)(const char*, int)>("access")(path, mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags)
{
    if (isDevice(path) || isHidden(path))
        return accessCommon(path, mode);
    return real<int (*)(int, const char*, int, int)>("faccessat")(dirfd, path, mode, flags);
}

int euidaccess(const char* path, int mode)
{
    if (isDevice(path) || isHidden(path))
        return accessCommon(path, mode);
    return real<int (*)(const char*, int)>("euidaccess")(path, mode);
}

int eaccess(const char* path, int mode)
{
    // eaccess shares euidaccess's override.
    return euidaccess(path, mode);
}

char* realpath(const char* path, char* resolved)
{
    if (isDevice(path)) {
        // As with the real realpath given a null buffer, the answer is newly allocated and the
        // caller frees it.
        if (!resolved)
            return strdup(path);
        // The node's path is its own canonical form.
        snprintf(resolved, PATH_MAX, "%s", path);
        return resolved;
    }
    if (isHidden(path)) {
        errno = ENOENT;
        return nullptr;
    }
    return real<char* (*)(const char*, char*)>("realpath")(path, resolved);
}

char* __realpath_chk(const char* path, char* resolved, size_t)
{
    return realpath(path, resolved);
}
char* canonicalize_file_name(const char* path)
{
    return realpath(path, nullptr);
}

ssize_t readlink(const char* path, char* buf, size_t size)
{
    if (isDevice(path)) {
        // The node is not a symbolic link, so readlink answers EINVAL, as it does for any file
        // that is not a link.
        errno = EINVAL;
        return -1;
    }
    if (isHidden(path)) {
        errno = ENOENT;
        return -1;
    }
    return real<ssize_t (*)(const char*, char*, size_t)>("readlink")(path, buf, size);
}

// --- the listing of /dev: the emulated node is in it, other drives are not

static pthread_mutex_t g_dirMutex = PTHREAD_MUTEX_INITIALIZER;
// One entry for each open listing of /dev, with whether the emulated node was already returned.
// The vector is created on the first such opendir and guarded by g_dirMutex.
static std::vector<std::pair<DIR*, bool>>* g_devDirs = nullptr;

DIR* opendir(const char* name)
{
    DIR* d = real<DIR* (*)(const char*)>("opendir")(name);
    // Only the spellings "/dev" and "/dev/" are tracked.
    if (d && active() && (strcmp(name, "/dev") == 0 || strcmp(name, "/dev/") == 0)) {
        pthread_mutex_lock(&g_dirMutex);
        if (!g_devDirs)
            g_devDirs = new std::vector<std::pair<DIR*, bool>>;
        g_devDirs->push_back({d, false});
        pthread_mutex_unlock(&g_dirMutex);
    }
    return d;
}

// 0: not /dev; 1: /dev, the node not yet given; 2: /dev, given.
static int devDirState(DIR* d, bool markGiven)
{
    int r = 0;
    pthread_mutex_lock(&g_dirMutex);
    if (g_devDirs)
        for (auto& e : *g_devDirs)
            if (e.first == d) {
                // With markGiven the flag is set, but the state from before is returned, so the
                // first such call answers 1 and later ones 2.
                r = e.second ? 2 : 1;
                if (markGiven)
                    e.second = true;
            }
    pthread_mutex_unlock(&g_dirMutex);
    return r;
}

} // extern "C"

template<typename Dirent>
static Dirent* readdirCommon(DIR* d, const char* realName)
{
    auto next = real<Dirent* (*)(DIR*)>(realName);
    // Looked up once per call, before markGiven can change it. Inside the loop only whether it is
    // 0 matters.
    const int st = devDirState(d, false);
    for (;;) {
        Dirent* e = next(d);
        if (!st)
            return e;
        if (e) {
            const std::string path = std::string("/dev/") + e->d_name;
            // Entries of hidden drives, and the node's own entry if the real /dev has one, are
            // skipped, so the node appears once, as the block device made below.
            if (isHidden(path.c_str()) || g_device == path)
                continue;
            return e;
        }
        // At the end of a listing the node is added once per DIR*, and only when its path lies
        // directly in /dev: "/dev/sr0" adds "sr0", "/dev/mmc/sr0" adds nothing. After that the
        // listing ends with null.
        if (devDirState(d, true) == 2 || g_device.rfind("/dev/", 0) != 0 || g_device.find('/', 5) != std::string::npos)
            return nullptr;
        // Per-thread storage keeps the returned entry valid until this thread's next call.
        static thread_local Dirent fake;
        memset(&fake, 0, sizeof fake);
        fake.d_ino = 4242;
        fake.d_type = DT_BLK;
        fake.d_reclen = sizeof fake;
        snprintf(fake.d_name, sizeof fake.d_name, "%s", g_device.c_str() + 5);
        return &fake;
    }
}

extern "C" {

struct dirent* readdir(DIR* d)
{
    return readdirCommon<struct dirent>(d, "readdir");
}
struct dirent64* readdir64(DIR* d)
{
    return readdirCommon<struct dirent64>(d, "readdir64");
}

int closedir(DIR* d)
{
    pthread_mutex_lock(&g_dirMutex);
    if (g_devDirs)
        for (size_t i = 0; i < g_devDirs->size(); ++i)
            if ((*g_devDirs)[i].first == d) {
                // Removing the entry keeps a later DIR* at the same address from being taken for a
                // /dev listing.
                g_devDirs->erase(g_devDirs->begin() + (long)i);
                break;
            }
    pthread_mutex_unlock(&g_dirMutex);
    return real<int (*)(DIR*)>("closedir")(d);
}

// --- ioctl

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    // In ioctl's convention at most one argument follows the request. It is taken as a pointer and
    // passed on as one.
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (isDeviceFd(fd))
        return deviceIoctl(request, arg);
    return real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, arg);
}

// --- reads and writes of the node itself

ssize_t pread64(int fd, void* buf, size_t n, off64_t off)
{
    if (isDeviceFd(fd))
        return devicePread(buf, n, off);
    return real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buf, n, off);
}

ssize_t pread(int fd, void* buf, size_t n, off_t off)
{
    if (isDeviceFd(fd))
        return devicePread(buf, n, off);
    return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, off);
}

ssize_t read(int fd, void* buf, size_t n)
{
    if (isDeviceFd(fd)) {
        // The node file's own offset serves as the read position. lseek is not overridden, so it
        // moves that offset, and descriptors sharing the open file see the move.
        const off_t pos = lseek(fd, 0, SEEK_CUR);
        const ssize_t r = devicePread(buf, n, pos);
        // Only bytes actually returned advance the position; a failed read leaves it where it was.
        if (r > 0)
            lseek(fd, pos + r, SEEK_SET);
        return r;
    }
    return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

// The fortified read forms drop the buffer size and go through the overrides above.
ssize_t __read_chk(int fd, void* buf, size_t n, size_t)
{
    return read(fd, buf, n);
}
ssize_t __pread_chk(int fd, void* buf, size_t n, off_t off, size_t)
{
    return pread(fd, buf, n, off);
}
ssize_t __pread64_chk(int fd, void* buf, size_t n, off64_t off, size_t)
{
    return pread64(fd, buf, n, off);
}

// Data reaches the disc through SCSI WRITE only: a block write to the node
// fails as on a drive whose disc is not mounted writable.
static ssize_t refusedWrite()
{
    // Every write, pwrite or pwrite64 on a descriptor of the node ends here. The node file itself
    // is never written.
    logLine("write to the node: EROFS");
    errno = EROFS;
    return -1;
}

ssize_t write(int fd, const void* buf, size_t n)
{
    if (isDeviceFd(fd))
        return refusedWrite();
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off)
{
    if (isDeviceFd(fd))
        return refusedWrite();
    return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off)
{
    if (isDeviceFd(fd))
        return refusedWrite();
    return real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, buf, n, off);
}

// --- exec

int execve(const char* path, char* const argv[], char* const envp[])
{
    // With the shim inactive, the call and its environment pass unchanged.
    if (!active())
        return real<int (*)(const char*, char* const*, char* const*)>("execve")(path, argv, envp);
    // answerInstead never returns: the calling process exits in place of the program.
    if (refusedProgram(path))
        answerInstead(path, argv);
    // env points into store, so store must outlive the real execve call.
    std::vector<std::string> store;
    std::vector<char*> env = keptEnvironment(envp, store);
    return real<int (*)(const char*, char* const*, char* const*)>("execve")(path, argv, env.data());
}

int execvpe(const char* file, char* const argv[], char* const envp[])
{
    if (!active())
        return real<int (*)(const char*, char* const*, char* const*)>("execvpe")(file, argv, envp);
    // The name is tested before the path search, so a refused program is answered without being
    // looked up.
    if (refusedProgram(file))
        answerInstead(file, argv);
    std::vector<std::string> store;
    std::vector<char*> env = keptEnvironment(envp, store);
    return real<int (*)(const char*, char* const*, char* const*)>("execvpe")(file, argv, env.data());
}

int execv(const char* path, char* const argv[])
{
    // environ is the process's current environment, which keptEnvironment extends for the new
    // program.
    return execve(path, argv, environ);
}
int execvp(const char* file, char* const argv[])
{
    return execvpe(file, argv, environ);
}

static std::vector<char*> collectArgs(const char* arg0, va_list ap, char*** envOut)
{
    // The first argument comes separately; the rest end at the first null pointer. Example:
    // execl("/bin/ls", "ls", "-l", (char*)0) gives {"ls", "-l", nullptr}.
    std::vector<char*> args;
    args.push_back(const_cast<char*>(arg0));
    while (char* a = va_arg(ap, char*))
        args.push_back(a);
    args.push_back(nullptr);
    // For execle the environment pointer follows the terminating null, so it is read only after
    // the arguments.
    if (envOut)
        *envOut = va_arg(ap, char**);
    return args;
}

int execl(const char* path, const char* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    std::vector<char*> args = collectArgs(arg, ap, nullptr);
    va_end(ap);
    return execve(path, args.data(), environ);
}

int execlp(const char* file, const char* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    std::vector<char*> args = collectArgs(arg, ap, nullptr);
    va_end(ap);
    return execvpe(file, args.data(), environ);
}

int execle(const char* path, const char* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    char** env = nullptr;
    std::vector<char*> args = collectArgs(arg, ap, &env);
    va_end(ap);
    // A null environment from execle reaches keptEnvironment as an empty one, which gets the
    // shim's three variables.
    return execve(path, args.data(), env);
}

} // extern "C"
