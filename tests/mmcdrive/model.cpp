// The drive model: the answers of an MMC drive to every command libburn,
// wodim and growisofs send, for the profiles in the table below.
#include "model.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace mmcdrive
{

namespace
{
// clang-format off
const std::vector<ProfileInfo> kProfiles = {
    // code  name        MMC name                          family            seq    erase  incr   fmt    capacity  gap1   gapN  align
    {0x09, "cdr",       "CD-R",                           ProfileInfo::CD,  true,  false, true,  false, 359849,   11400, 6900, 1},
    {0x0a, "cdrw",      "CD-RW",                          ProfileInfo::CD,  true,  true,  true,  false, 359849,   11400, 6900, 1},
    {0x11, "dvdr",      "DVD-R sequential recording",     ProfileInfo::DVD, true,  false, true,  false, 2297888,  14848, 4096, 16},
    {0x15, "dvdrdl",    "DVD-R/DL sequential recording",  ProfileInfo::DVD, true,  false, false, false, 4171712,  14848, 4096, 16},
    {0x14, "dvdrw",     "DVD-RW sequential recording",    ProfileInfo::DVD, true,  true,  true,  false, 2297888,  14848, 4096, 16},
    {0x13, "dvdrwro",   "DVD-RW restricted overwrite",    ProfileInfo::DVD, false, true,  false, false, 2297888,  0,     0,    16},
    {0x1b, "dvdpr",     "DVD+R",                          ProfileInfo::DVD, true,  false, true,  false, 2295104,  6144,  6144, 16},
    {0x2b, "dvdprdl",   "DVD+R/DL",                       ProfileInfo::DVD, true,  false, true,  false, 4173824,  6144,  6144, 16},
    {0x1a, "dvdprw",    "DVD+RW",                         ProfileInfo::DVD, false, true,  false, true,  2295104,  0,     0,    16},
    {0x41, "bdr",       "BD-R sequential recording",      ProfileInfo::BD,  true,  false, true,  false, 12219392, 0,     0,    32},
    {0x43, "bdre",      "BD-RE",                          ProfileInfo::BD,  false, true,  false, true,  11826176, 0,     0,    32},
};
// clang-format on

long be32(const uint8_t* p)
{
    // Reads four bytes as an unsigned big-endian number.
    return (long)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]);
}
long lbaAt(const uint8_t* p)
{
    // Reinterprets the same four bytes as signed, so an address such as 0xFFFFFF6A comes out as
    // -150, the start of the two-second pregap before block 0.
    return (long)(int32_t)be32(p);
}
int be16(const uint8_t* p)
{
    // Two bytes, big-endian.
    return p[0] << 8 | p[1];
}
void put16(uint8_t* p, long v)
{
    // Writes the low 16 bits big-endian; higher bits of v are dropped, as put32 drops those above
    // 32.
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
void put32(uint8_t* p, long v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
// A block address as minute, second, frame (two seconds of pregap before block 0).
void putMsf(uint8_t* p, long lba)
{
    // Block 0 sits at 00:02:00, 150 frames in; a negative result, as for lead-in addresses, wraps
    // to the top of a 100-minute scale: -11634 becomes 438516, which at 4500 frames a minute and
    // 75 a second is 97:26:66.
    long x = lba + 150;
    if (x < 0)
        x += 450000;
    p[0] = (uint8_t)(x / 4500);
    p[1] = (uint8_t)(x / 75 % 60);
    p[2] = (uint8_t)(x % 75);
}
void putAddr(uint8_t* p, long lba, bool msf)
{
    // The MSF form is a zero byte followed by minute, second and frame.
    if (msf) {
        p[0] = 0;
        putMsf(p + 1, lba);
    } else {
        put32(p, lba);
    }
}
long alignUp(long v, int a)
{
    // Rounds up to a multiple of a, e.g. 17 with a of 16 gives 32; an a of 1 or less leaves v
    // unchanged.
    return a > 1 ? (v + a - 1) / a * a : v;
}

// CD write speeds in kB/s (1x = 176.4), DVD (1x = 1385), BD (1x = 4495.5).
std::vector<int> writeSpeeds(const ProfileInfo* p)
{
    // With no profile the CD-R list is used; each list runs fastest first, as page2A and
    // getPerformance take its front as the maximum.
    if (!p)
        return {7056, 4234, 1764};
    if (p->family == ProfileInfo::CD)
        return p->erasable ? std::vector<int>{1764, 706} : std::vector<int>{7056, 4234, 1764};
    // DVD profiles above 3000000 blocks, the two dual-layer entries of the table, get the slower
    // list.
    if (p->family == ProfileInfo::DVD)
        return p->capacity > 3000000 ? std::vector<int>{11080, 5540} : std::vector<int>{22160, 11080, 5540};
    return {17982, 8991};
}
int maxReadSpeed(const ProfileInfo* p)
{
    // With no profile the read speed is that of a CD.
    if (!p || p->family == ProfileInfo::CD)
        return 8467;
    return p->family == ProfileInfo::DVD ? 22160 : 35964;
}
} // namespace

const std::vector<ProfileInfo>& profiles()
{
    return kProfiles;
}

const ProfileInfo* profileByName(const std::string& name)
{
    // Linear search of the table; returns null when no entry matches, as profileByCode does.
    for (const ProfileInfo& p : kProfiles)
        if (name == p.name)
            return &p;
    return nullptr;
}

const ProfileInfo* profileByCode(int code)
{
    for (const ProfileInfo& p : kProfiles)
        if (code == p.code)
            return &p;
    return nullptr;
}

std::string hex(const uint8_t* p, int n)
{
    // Each byte becomes two lowercase hex digits, separated by single spaces; the four-byte buffer
    // holds a space, two digits and the terminator.
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}

// ---------------------------------------------------------------- state file

std::string State::serialize() const
{
    // One "key values" line per field, booleans as 0 or 1, so parse() can read it back; the sao
    // line carries the cue sheet's track starts after its three fixed numbers, page05 its bytes in
    // decimal, and each track gets its own line.
    std::ostringstream o;
    o << "tray " << (trayOpen ? "open" : "closed") << "\n"
      << "medium " << medium << "\nprevent " << prevent << "\nbusy " << busy << "\nmounted " << mounted << "\n"
      << "notready " << notReady << " " << notReadyAscq << "\nspinup " << spinUp << "\nspinning " << spinning << "\nclosedelay " << closeDelay << "\n"
      << "mediaevent " << mediaEvent << "\nwritespeed " << writeSpeed << "\n"
      << "fault_write " << faultWriteAt << "\nfault_remove " << faultRemoveAt << "\n"
      << "fault_streaming " << faultStreaming << "\nfault_cdspeed " << faultCdSpeed << "\n"
      << "profile " << profile << "\ncapacity " << capacity << "\nformatted " << formatted << "\nfinalized " << finalized << "\n"
      << "sao " << saoPending << " " << saoNext << " " << saoLeadout;
    for (long st : saoStarts)
        o << " " << st;
    o << "\npage05";
    for (uint8_t b : page05)
        o << " " << (int)b;
    o << "\nsense " << (int)senseKey << " " << (int)asc << " " << (int)ascq << " " << senseInfo << "\n";
    for (const Track& t : tracks)
        o << "track " << t.start << " " << t.written << " " << t.size << " " << t.session << " " << t.closed << " " << t.tao << " " << t.damaged << "\n";
    return o.str();
}

bool State::parse(const std::string& text)
{
    // Unknown keys are ignored and absent keys leave their fields as they were, except tracks,
    // which are cleared first so the text's track lines replace them; it returns true for any
    // text.
    std::istringstream in(text);
    std::string line;
    tracks.clear();
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string key;
        l >> key;
        int i = 0;
        if (key == "tray") {
            std::string v;
            l >> v;
            trayOpen = v == "open";
        } else if (key == "medium")
            l >> medium;
        else if (key == "prevent")
            l >> prevent;
        else if (key == "busy")
            l >> busy;
        else if (key == "mounted")
            l >> mounted;
        else if (key == "notready")
            l >> notReady >> notReadyAscq;
        else if (key == "spinup")
            l >> spinUp;
        else if (key == "spinning")
            l >> spinning;
        else if (key == "closedelay")
            l >> closeDelay;
        else if (key == "mediaevent")
            l >> mediaEvent;
        else if (key == "writespeed")
            l >> writeSpeed;
        else if (key == "fault_write")
            l >> faultWriteAt;
        else if (key == "fault_remove")
            l >> faultRemoveAt;
        else if (key == "fault_streaming")
            l >> faultStreaming;
        else if (key == "fault_cdspeed")
            l >> faultCdSpeed;
        else if (key == "profile")
            l >> profile;
        else if (key == "capacity")
            l >> capacity;
        else if (key == "formatted")
            l >> formatted;
        else if (key == "finalized")
            l >> finalized;
        else if (key == "sao") {
            // Every number after pending, next and lead-out is one of the cue sheet's track
            // starts.
            l >> saoPending >> saoNext >> saoLeadout;
            saoStarts.clear();
            long v;
            while (l >> v)
                saoStarts.push_back(v);
        } else if (key == "page05") {
            page05.clear();
            // Reads decimal numbers and keeps the low byte of each.
            while (l >> i)
                page05.push_back((uint8_t)i);
        } else if (key == "sense") {
            int k = 0, a = 0, q = 0;
            l >> k >> a >> q >> senseInfo;
            senseKey = (uint8_t)k;
            asc = (uint8_t)a;
            ascq = (uint8_t)q;
        } else if (key == "track") {
            Track t;
            l >> t.start >> t.written >> t.size >> t.session >> t.closed >> t.tao >> t.damaged;
            tracks.push_back(t);
        }
    }
    return true;
}

void State::insert(const ProfileInfo& p)
{
    // A disc on a closed tray, of the profile's kind and capacity, with no tracks and no pending
    // cue sheet; media event 2 and a spin-up countdown of spinUp make it look just loaded, while
    // busy, prevent and the faults keep their values.
    medium = true;
    trayOpen = false;
    profile = p.code;
    capacity = p.capacity;
    formatted = !p.needsFormat;
    finalized = false;
    tracks.clear();
    saoPending = false;
    saoStarts.clear();
    mediaEvent = 2;
    notReady = spinUp;
    notReadyAscq = 1;
    spinning = true;
    page05.clear();
}

void State::removeMedium()
{
    // The tray is left as it is and capacity and formatted are not reset, the next insert sets
    // them; media event 3 is raised and removal prevention ends.
    medium = false;
    profile = 0;
    tracks.clear();
    saoPending = false;
    mediaEvent = 3;
    prevent = false;
}

void State::closeTray()
{
    // Closing an already closed tray changes nothing; with a disc on the tray, closing restarts
    // the spin-up countdown and raises media event 2.
    if (!trayOpen)
        return;
    trayOpen = false;
    if (medium) {
        notReady = spinUp;
        notReadyAscq = 1;
        spinning = true;
        mediaEvent = 2;
    }
}

// ------------------------------------------------------------- the folder

Drive::Drive(std::string folder)
    : m_folder(std::move(folder))
{
}

bool Drive::lock()
{
    // The lock file is opened once and its descriptor kept until unlock(); O_CLOEXEC keeps it out
    // of programs this process starts, such as xorriso.
    if (m_lockFd < 0)
        m_lockFd = ::open(path("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd < 0)
        return false;
    // Blocks until the exclusive lock is granted, retrying when a signal interrupts the wait.
    while (flock(m_lockFd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

void Drive::unlock()
{
    // Closing the descriptor as well means the next lock() reopens the file.
    if (m_lockFd >= 0) {
        flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool Drive::load(State& s)
{
    // A missing state file gives false and leaves s as it was.
    const int fd = ::open(path("state").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    ::close(fd);
    return s.parse(text);
}

bool Drive::save(const State& s)
{
    // Writing state.tmp and renaming it over state means a reader of state sees the whole old or
    // the whole new text; a short write returns false without the rename.
    const std::string tmp = path("state.tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string text = s.serialize();
    const bool ok = ::write(fd, text.data(), text.size()) == (ssize_t)text.size();
    ::close(fd);
    return ok && ::rename(tmp.c_str(), path("state").c_str()) == 0;
}

void Drive::log(const std::string& line)
{
    // Each call appends one line; failures to open or write are ignored.
    const int fd = ::open(path("commands.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string l = line + "\n";
    (void)!::write(fd, l.data(), l.size());
    ::close(fd);
}

void Drive::eraseData(long fromBlock)
{
    // Cuts medium.img to fromBlock blocks of 2048 bytes, creating it when absent, with negative
    // values taken as 0; readBlocks returns zeros for blocks past the file's end.
    const int fd = ::open(path("medium.img").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!ftruncate(fd, std::max(0L, fromBlock) * 2048);
        ::close(fd);
    }
}

// ------------------------------------------------------------- the commands

namespace
{
// The context of one command: the folder, the state it may change, the command with its buffers,
// and the disc's profile, null when no disc is present.
struct Ctx {
    Drive& drive;
    State& s;
    Command& c;
    const ProfileInfo* p;

    // Marks the command as failed and stores its sense in the state, where execute() turns it into
    // sense data and a following REQUEST SENSE can still report it; info -1 means no information
    // field.
    void fail(int key, int asc, int ascq, long info = -1)
    {
        c.check = true;
        s.senseKey = (uint8_t)key;
        s.asc = (uint8_t)asc;
        s.ascq = (uint8_t)ascq;
        s.senseInfo = info;
    }
    // Copies an answer to the data-in buffer, cut to the allocation length.
    void reply(const uint8_t* d, int n, int alloc)
    {
        // The copy is the smallest of the answer's length, the host's allocation length and the
        // data buffer; a null buffer copies nothing yet still counts as transferred, and a
        // negative result counts 0.
        n = std::min({n, alloc, c.dataLen});
        if (n > 0 && c.data)
            memcpy(c.data, d, (size_t)n);
        c.transferred = std::max(n, 0);
    }
    void reply(const std::vector<uint8_t>& d, int alloc) { reply(d.data(), (int)d.size(), alloc); }

    bool needReady()
    {
        // Checked in this order: open tray, then no disc, then the spin-up or delay countdown;
        // each refusal by the countdown uses up one step, so with notReady 3 three calls fail with
        // the stored ascq and the fourth passes.
        if (s.trayOpen) {
            fail(2, 0x3a, 0x02);
            return false;
        }
        if (!s.medium) {
            fail(2, 0x3a, 0x01);
            return false;
        }
        if (s.notReady > 0) {
            fail(2, 0x04, (uint8_t)s.notReadyAscq);
            s.notReady--;
            return false;
        }
        return true;
    }

    bool isCd() const { return p && p->family == ProfileInfo::CD; }
    bool blank() const { return s.tracks.empty(); }
    // Multi-session is on when the top two bits of byte 3 of the stored write parameters page are
    // both set.
    bool multi() const { return s.page05.size() > 3 && (s.page05[3] >> 6) == 3; }
    // The write type is the low nibble of byte 2; with no page stored it is 1.
    int writeType() const { return s.page05.size() > 2 ? (s.page05[2] & 0x0f) : 1; }
    bool testWrite() const { return s.page05.size() > 2 && (s.page05[2] & 0x10); }

    // Sessions closed so far; the session of a track still open counts as open.
    int lastSession() const { return s.tracks.empty() ? 0 : s.tracks.back().session; }
    bool lastSessionOpen() const { return !s.tracks.empty() && sessionOpen; }
    bool sessionOpen = false; // computed in prepare()
    // Largest session number over all tracks, less one while the last session is open; recomputed
    // with sessionOpen by prepare().
    int closedSessions = 0;

    void prepare()
    {
        // A session is open while its last track is not closed or its tracks
        // were not yet closed by CLOSE SESSION: kept as a negative session
        // number on the open session's tracks.
        sessionOpen = !s.tracks.empty() && s.tracks.back().session < 0;
        // Example: tracks in sessions 1, 2 and -3 give sessionOpen true and closedSessions 2.
        closedSessions = 0;
        for (const Track& t : s.tracks)
            closedSessions = std::max(closedSessions, std::abs(t.session));
        if (sessionOpen)
            closedSessions -= 1;
    }
    int sessionOf(const Track& t) const { return std::abs(t.session); }

    // The invisible (or incomplete) track after the last one: where the next
    // write goes.
    bool appendable() const { return p && p->sequential && !s.finalized; }
    // Appending needs a sequential, unfinalized disc; the invisible track then exists unless the
    // last track is open and unreserved, because writes extend that track instead.
    bool invisibleTrack() const { return appendable() && (s.tracks.empty() || s.tracks.back().closed || s.tracks.back().size > 0); }
    // Where the invisible track starts: after the last track, and after the
    // lead-out, lead-in and pregap (CD) or border (DVD) of a closed session.
    long nextWritable() const
    {
        // A blank disc is written from block 0.
        if (s.tracks.empty())
            return 0;
        const Track& t = s.tracks.back();
        // An open track without a reservation continues where its written part ends.
        if (!t.closed && t.size == 0)
            return t.start + t.written;
        // Inside an open session the next track follows the last one directly, aligned to the
        // profile's block multiple.
        if (sessionOpen)
            return alignUp(t.end(), p->align);
        // After a closed session the profile's gap is added, the first gap while at most one
        // session is closed and the later gap after that: on a DVD-R whose last track's end() is
        // 1000, 1000 + 14848 = 15848, aligned to 16 gives 15856.
        return alignUp(t.end() + (closedSessions <= 1 ? p->firstGap : p->laterGap), p->align);
    }
    // Where the next WRITE must go: the open track's next block, else the
    // invisible track's first.
    long writeAddress() const
    {
        // An open track, reserved or not, is written from its next unwritten block.
        if (!s.tracks.empty() && !s.tracks.back().closed)
            return s.tracks.back().start + s.tracks.back().written;
        return nextWritable();
    }
    // Counts the invisible track as one more track.
    int trackCount() const { return (int)s.tracks.size() + (invisibleTrack() ? 1 : 0); }
    // One past the highest written block over all tracks; 0 when nothing is written.
    long recordedEnd() const
    {
        long e = 0;
        for (const Track& t : s.tracks)
            e = std::max(e, t.start + t.written);
        return e;
    }
};

void featureHeader(std::vector<uint8_t>& out, int code, bool current, int version, const std::vector<uint8_t>& body)
{
    // Descriptor layout: two-byte feature code, a byte with the version in bits 2 to 5, bit 1 set
    // for features 0 to 3 and bit 0 when current, then a one-byte length and the body.
    out.push_back((uint8_t)(code >> 8));
    out.push_back((uint8_t)code);
    out.push_back((uint8_t)(version << 2 | (code <= 3 ? 2 : 0) | (current ? 1 : 0)));
    out.push_back((uint8_t)body.size());
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> configuration(Ctx& x, int rt, int start)
{
    // Without a ready disc there is no current profile: cur is 0 and every profile-dependent
    // feature reports not current.
    const ProfileInfo* p = x.s.ready() ? x.p : nullptr;
    const int cur = p ? p->code : 0;
    auto is = [&](std::initializer_list<int> codes) {
        for (int c : codes)
            if (c == cur)
                return true;
        return false;
    };
    struct F {
        int code;
        bool current;
        int version;
        std::vector<uint8_t> body;
    };
    std::vector<F> fs;
    std::vector<uint8_t> plist;
    // Every profile the drive claims, in this order, each as a four-byte descriptor whose current
    // flag is set where it equals cur.
    const int drvProfiles[] = {0x43, 0x41, 0x40, 0x2b, 0x1b, 0x1a, 0x15, 0x14, 0x13, 0x11, 0x10, 0x0a, 0x09, 0x08};
    for (int code : drvProfiles) {
        plist.push_back(0);
        plist.push_back((uint8_t)code);
        plist.push_back(code == cur ? 1 : 0);
        plist.push_back(0);
    }
    const bool cd = p && p->family == ProfileInfo::CD;
    const bool dvd = p && p->family == ProfileInfo::DVD;
    const bool bd = p && p->family == ProfileInfo::BD;
    fs.push_back({0x0000, true, 0, plist});
    fs.push_back({0x0001, true, 1, {0, 0, 0, 2, 1, 0, 0, 0}}); // ATAPI, DBE
    fs.push_back({0x0002, true, 1, {2, 0, 0, 0}});
    fs.push_back({0x0003, true, 0, {0x29, 0, 0, 0}}); // tray, eject, lock
    // The body starts with 0x00000800, 2048 bytes per block, and byte 5 holds 1, 16 or 32 by
    // family, the same values as the profile table's align column.
    fs.push_back({0x0010, p != nullptr, 0, {0, 0, 8, 0, 0, (uint8_t)(cd ? 1 : bd ? 32 : 16), 1, 0}});
    fs.push_back({0x001d, cd, 0, {}});
    fs.push_back({0x001e, cd, 2, {0, 0, 0, 0}});
    fs.push_back({0x001f, dvd, 1, {0, 0, 0, 0}});
    fs.push_back({0x0020, is({0x43}) && x.s.formatted, 1, {0, 0, 0, 0, 0, 0, 8, 0, 0, 0x20, 0, 0}});
    fs.push_back({0x0021, is({0x09, 0x0a, 0x11, 0x14}), 1, {0x00, 0x01, 0x00, 0x02, cd ? (uint8_t)7 : (uint8_t)16, 0, 0, 0}}); // mode 1 data, link size
    fs.push_back({0x0023, is({0x14, 0x13, 0x1a, 0x43, 0x41}), 0, {}});
    fs.push_back({0x0024, is({0x43}), 0, {0x80, 0, 0, 0}});
    fs.push_back({0x0026, is({0x13}), 0, {}});
    fs.push_back({0x002a, is({0x1a}), 1, {1, 0, 0, 0}});
    fs.push_back({0x002b, is({0x1b}), 0, {1, 0, 0, 0}});
    fs.push_back({0x002d, cd, 2, {0x46, 0, 0, 0x01}}); // BUF, test write, CD-RW; data type mode 1
    fs.push_back({0x002e, cd, 0, {0x66, 0, 0x10, 0}}); // BUF, SAO, test write, CD-RW; cue sheet length
    fs.push_back({0x002f, is({0x11, 0x14, 0x15}), 1, {0x46, 0, 0, 0}});
    fs.push_back({0x0033, is({0x15}), 0, {0, 0, 0, 1, 16, 0, 0, 0}});
    fs.push_back({0x0037, is({0x0a}), 0, {0, 0xff, 0, 0}});
    fs.push_back({0x003b, is({0x2b}), 0, {1, 0, 0, 0}});
    fs.push_back({0x0040, bd, 0, {0, 0, 0, 0}});
    fs.push_back({0x0041, is({0x41, 0x43}), 0, {0, 0, 0, 0}});
    fs.push_back({0x0100, true, 0, {}});
    fs.push_back({0x0105, true, 0, {}});
    fs.push_back({0x0107, true, 3, {0x1f, 0, 0, 0}}); // SW, WSPD, MP2A, SCS, RBCB
    fs.push_back({0x0108, true, 0, {'E', 'M', 'U', 'L', '0', '0', '0', '1'}});

    // An eight-byte header; bytes 6 and 7 hold the current profile.
    std::vector<uint8_t> out(8, 0);
    put16(&out[6], cur);
    for (const F& f : fs) {
        // The request type selects the features: 2 only the one at start, 1 only current ones from
        // start on, anything else all from start on.
        if (rt == 2 && f.code != start)
            continue;
        if (f.code < start)
            continue;
        if (rt == 1 && !f.current)
            continue;
        featureHeader(out, f.code, f.current, f.version, f.body);
    }
    // The length counts everything after its own four bytes.
    put32(&out[0], (long)out.size() - 4);
    return out;
}

std::vector<uint8_t> page2A(Ctx& x)
{
    // Write speeds come from the disc's profile only when the disc is ready.
    const std::vector<int> speeds = writeSpeeds(x.s.ready() ? x.p : nullptr);
    // 32 fixed bytes and one four-byte descriptor per write speed, each speed in the descriptor's
    // last two bytes.
    std::vector<uint8_t> pg(32 + 4 * speeds.size(), 0);
    pg[0] = 0x2a;
    pg[1] = (uint8_t)(pg.size() - 2);
    pg[2] = 0x3f; // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
    pg[3] = 0x37; // writes CD-R, CD-RW, test write, DVD-R, DVD-RAM
    pg[4] = 0xf0; // BUF, multi-session, mode 2 form 2 and 1
    pg[5] = 0x03;
    // Bit 1 of byte 6 follows the current removal prevention.
    pg[6] = (uint8_t)(0x28 | (x.s.prevent ? 2 : 0) | 1); // tray, eject, lock (state)
    pg[7] = 0x03;
    put16(&pg[8], maxReadSpeed(x.p));
    put16(&pg[10], 256);
    put16(&pg[12], 2048); // buffer kB
    put16(&pg[14], maxReadSpeed(x.p));
    put16(&pg[18], speeds.front());
    // The current write speed is the one last set by a speed command, or the fastest while none is
    // set.
    put16(&pg[20], x.s.writeSpeed ? x.s.writeSpeed : speeds.front());
    put16(&pg[28], x.s.writeSpeed ? x.s.writeSpeed : speeds.front());
    put16(&pg[30], (long)speeds.size());
    for (size_t i = 0; i < speeds.size(); ++i)
        put16(&pg[32 + 4 * i + 2], speeds[i]);
    return pg;
}

std::vector<uint8_t> page05(Ctx& x)
{
    std::vector<uint8_t> pg = x.s.page05;
    // The page from the last MODE SELECT is returned as stored when it has at least 52 bytes; a
    // shorter one, or none, is replaced by the default 52-byte page.
    if (pg.size() < 52) {
        pg.assign(52, 0);
        pg[0] = 0x05;
        pg[1] = 0x32;
        pg[2] = 0x41; // BUFE, TAO
        pg[3] = 0x04; // data track
        pg[4] = 0x08; // mode 1
        pg[8] = 0x00;
        put16(&pg[10], 0); // wait: only kept as sent
        pg[15] = 0x96; // audio pause 150
    }
    // Byte 0 is always rewritten to 0x05, clearing any flag bits the host sent in it.
    pg[0] = 0x05;
    return pg;
}

void modeSense(Ctx& x, bool ten)
{
    const uint8_t* cdb = x.c.cdb;
    // The page code is the low six bits; the allocation length is one byte in the six-byte form,
    // two in the ten-byte form.
    const int page = cdb[2] & 0x3f;
    const int alloc = ten ? be16(cdb + 7) : cdb[4];
    std::vector<uint8_t> body;
    // Page 3F returns both pages, 2A first.
    if (page == 0x2a || page == 0x3f) {
        auto pg = page2A(x);
        body.insert(body.end(), pg.begin(), pg.end());
    }
    if (page == 0x05 || page == 0x3f) {
        auto pg = page05(x);
        body.insert(body.end(), pg.begin(), pg.end());
    }
    // Any other page is refused.
    if (body.empty()) {
        x.fail(5, 0x24, 0);
        return;
    }
    // The header is all zeros apart from its length, which leaves out its own one or two bytes; no
    // block descriptor follows.
    std::vector<uint8_t> out(ten ? 8 : 4, 0);
    out.insert(out.end(), body.begin(), body.end());
    if (ten)
        put16(&out[0], (long)out.size() - 2);
    else
        out[0] = (uint8_t)(out.size() - 1);
    x.reply(out, alloc);
}

void modeSelect(Ctx& x, bool ten)
{
    const int hdr = ten ? 8 : 4;
    // A parameter list too short to hold the header and a page's first two bytes is refused.
    if (x.c.dataLen < hdr + 2) {
        x.fail(5, 0x1a, 0);
        return;
    }
    // The block descriptor length is skipped to reach the page.
    const int bdl = ten ? be16(x.c.data + 6) : x.c.data[3];
    const uint8_t* pg = x.c.data + hdr + bdl;
    const int avail = x.c.dataLen - hdr - bdl;
    // Only page 05 is stored; page 2A is refused, and anything else, including a list with no room
    // for a page, returns success untouched.
    if (avail < 2 || (pg[0] & 0x3f) != 0x05) {
        // Page 2A is not changeable; other pages are accepted and ignored.
        if (avail >= 2 && (pg[0] & 0x3f) == 0x2a)
            x.fail(5, 0x26, 0);
        return;
    }
    // The stored page is cut to what the host sent; one shorter than 52 bytes still drives
    // writeType(), multi() and testWrite(), while MODE SENSE answers with the default page.
    const int len = std::min(avail, pg[1] + 2);
    x.s.page05.assign(pg, pg + len);
    char n[64];
    snprintf(n, sizeof n, "write type %d multi %d test %d", x.writeType(), x.s.page05.size() > 3 ? x.s.page05[3] >> 6 : 0, x.testWrite() ? 1 : 0);
    x.c.note = n;
}

void discInformation(Ctx& x)
{
    if (!x.needReady())
        return;
    const int alloc = be16(x.c.cdb + 7);
    // 34 bytes, of which the length field counts 32.
    std::vector<uint8_t> d(34, 0);
    put16(&d[0], 32);
    const ProfileInfo* p = x.p;
    int status, lastState;
    int sessions, firstInLast, lastInLast;
    // Overwritable media show one complete session with one track, or a blank disc while
    // formatting is still needed.
    if (!p->sequential) {
        status = 2;
        lastState = 3;
        sessions = 1;
        firstInLast = lastInLast = 1;
        if (p->needsFormat && !x.s.formatted)
            status = 0, lastState = 0;
    } else if (x.blank()) {
        // A blank sequential disc shows session 1 with track 1, empty.
        status = 0;
        lastState = 0;
        sessions = 1;
        firstInLast = lastInLast = 1;
    } else if (x.s.finalized) {
        // A finalized disc counts only its closed sessions; the first track of the last session is
        // found by walking back from the last track while the previous one has the same session.
        status = 2;
        lastState = 3;
        sessions = x.closedSessions;
        lastInLast = (int)x.s.tracks.size();
        firstInLast = lastInLast;
        while (firstInLast > 1 && x.sessionOf(x.s.tracks[(size_t)firstInLast - 2]) == sessions)
            --firstInLast;
    } else {
        // An appendable disc counts the open or next session too: with tracks in sessions 1, 1 and
        // -2, the last one closed, sessions is 2, firstInLast 3 and lastInLast 4, the invisible
        // track included.
        status = 1;
        lastState = x.sessionOpen ? 1 : 0;
        sessions = x.closedSessions + 1;
        lastInLast = x.trackCount();
        if (x.sessionOpen) {
            firstInLast = (int)x.s.tracks.size();
            while (firstInLast > 1 && x.s.tracks[(size_t)firstInLast - 2].session < 0)
                --firstInLast;
        } else {
            // With the last session closed, the last session is the empty next one, holding only
            // the invisible track.
            firstInLast = lastInLast;
        }
    }
    // Byte 2 packs the erasable flag 0x10, the last session's state in bits 2 and 3 and the disc
    // status in bits 0 and 1.
    d[2] = (uint8_t)((p->erasable ? 0x10 : 0) | lastState << 2 | status);
    d[3] = 1;
    d[4] = (uint8_t)sessions;
    d[5] = (uint8_t)firstInLast;
    d[6] = (uint8_t)lastInLast;
    d[7] = 0x20; // unrestricted use
    // Only DVD+RW reports the two background format bits, set once it is formatted.
    if (p->code == 0x1a)
        d[7] |= x.s.formatted ? 3 : 0; // background format complete
    d[8] = x.isCd() ? 0x00 : 0x00;
    d[9] = (uint8_t)(sessions >> 8);
    d[10] = (uint8_t)(firstInLast >> 8);
    d[11] = (uint8_t)(lastInLast >> 8);
    // CD addresses are MSF; for an appendable disc bytes 17 to 19 hold the next writable address
    // less 4650 blocks, so 12400 becomes 7750, written as 01:45:25, and a complete disc gets FF
    // fields.
    if (x.isCd()) {
        if (status == 0) {
            d[16] = 0;
            putMsf(&d[17], -11634); // ATIP lead-in start 97:26:66
        } else if (status == 1) {
            putMsf(&d[17], x.nextWritable() - 4650);
        } else {
            memset(&d[16], 0xff, 4);
        }
        if (status != 2)
            putMsf(&d[21], x.s.capacity);
        else
            memset(&d[20], 0xff, 4);
    } else {
        // DVD and BD: the next writable address and the last possible one.
        put32(&d[16], status == 2 ? 0 : x.nextWritable());
        put32(&d[20], x.s.capacity);
    }
    x.reply(d, alloc);
}

// Track information for track number n (1-based; invisible track included).
bool trackInfo(Ctx& x, int n, std::vector<uint8_t>& d)
{
    // 48 bytes, of which the length field counts 46.
    d.assign(48, 0);
    put16(&d[0], 46);
    const ProfileInfo* p = x.p;
    // Overwritable media have one track covering the whole capacity and refuse any other number;
    // restricted-overwrite DVD-RW differs in a few flags and a 16 at byte 20.
    if (!p->sequential) {
        if (n != 1)
            return false;
        d[2] = 1;
        d[3] = 1;
        d[5] = 0x04 | (p->code == 0x13 ? 1 : 0);
        d[6] = (uint8_t)((p->code == 0x13 ? 0x30 : 0) | 1);
        d[7] = 0x01;
        put32(&d[12], 0);
        put32(&d[16], x.s.capacity);
        put32(&d[20], p->code == 0x13 ? 16 : 0);
        put32(&d[24], x.s.capacity);
        put32(&d[28], x.s.capacity - 1);
        return true;
    }
    const int nTracks = (int)x.s.tracks.size();
    // Valid numbers run from 1 to trackCount(), the invisible track included; the number's high
    // byte goes to byte 32.
    if (n < 1 || n > x.trackCount())
        return false;
    d[2] = (uint8_t)n;
    d[32] = (uint8_t)(n >> 8);
    if (n <= nTracks) {
        const Track& t = x.s.tracks[(size_t)n - 1];
        const int session = x.sessionOf(t);
        d[3] = (uint8_t)session;
        d[33] = (uint8_t)(session >> 8);
        // Bit 0x20 of byte 5 marks a damaged track.
        d[5] = (uint8_t)((t.damaged ? 0x20 : 0) | 0x04 | (!x.isCd() ? 1 : 0));
        const bool open = !t.closed;
        // Byte 6 gets 0x80 for an open reserved track and 0x20 for an open track on incremental
        // non-CD media.
        d[6] = (uint8_t)((t.size > 0 && open ? 0x80 : 0) | (open && p->incremental && !x.isCd() ? 0x20 : 0) | 0x01);
        put32(&d[8], t.start);
        const long size = t.size > 0 ? t.size : t.written;
        // An open, undamaged track has a valid next writable address and free blocks: what is left
        // of its reservation, or everything up to the capacity.
        if (open && !t.damaged) {
            d[7] = 0x03;
            put32(&d[12], t.start + t.written);
            put32(&d[16], t.size > 0 ? t.size - t.written : x.s.capacity - (t.start + t.written));
        } else {
            // Closed or damaged tracks give no next writable address; byte 7 is 2 only when
            // something was written.
            d[7] = t.written > 0 ? 0x02 : 0;
        }
        put32(&d[20], x.isCd() ? 0 : 16);
        // An open unreserved track reaches to the end of the disc; otherwise the size is the
        // reservation or the written length, plus the 2 run-out blocks of a CD TAO track.
        put32(&d[24], open && t.size == 0 ? x.s.capacity - t.start : size + (t.tao ? 2 : 0));
        // The last recorded block, start - 1 when nothing is written.
        put32(&d[28], t.start + t.written - 1);
    } else {
        // The invisible track: blank, from the next writable address to the end.
        const long nwa = x.nextWritable();
        // lastSession() is negative while its session is open, so the product is its positive
        // number; otherwise the invisible track opens the next session.
        const int session = x.sessionOpen ? x.lastSession() * -1 : x.closedSessions + 1;
        d[3] = (uint8_t)std::abs(session);
        d[5] = (uint8_t)(x.isCd() ? 0x04 : 0x05);
        d[6] = (uint8_t)(0x40 | (p->incremental && !x.isCd() ? 0x20 : 0) | 0x0f);
        // A damaged last track leaves the invisible track without a next writable address and
        // marked damaged, which is how fault damage stops appending.
        const bool damaged = nTracks > 0 && x.s.tracks.back().damaged;
        d[7] = damaged ? 0 : 0x01;
        if (damaged)
            d[5] |= 0x20;
        put32(&d[8], nwa);
        put32(&d[12], nwa);
        // Free blocks never drop below 0.
        put32(&d[16], std::max(0L, x.s.capacity - nwa));
        put32(&d[20], x.isCd() ? 0 : 16);
        put32(&d[24], std::max(0L, x.s.capacity - nwa));
    }
    return true;
}

void readTrackInformation(Ctx& x)
{
    if (!x.needReady())
        return;
    // Bits 0 and 1 of byte 1 say what the number in bytes 2 to 5 is: 1 a track number, 0 a block
    // address, 2 a session number.
    const int type = x.c.cdb[1] & 3;
    const long num = be32(x.c.cdb + 2);
    const int alloc = be16(x.c.cdb + 7);
    int n = -1;
    const int count = x.p->sequential ? x.trackCount() : 1;
    // Track number 0xff means the last track, the invisible one included.
    if (type == 1) {
        if (num == 0xff)
            n = count;
        else
            n = (int)num;
    } else if (type == 0) {
        // On overwritable media any block inside the capacity belongs to track 1.
        if (!x.p->sequential)
            n = num < x.s.capacity ? 1 : -1;
        for (int i = 0; i < (int)x.s.tracks.size() && x.p->sequential; ++i) {
            const Track& t = x.s.tracks[(size_t)i];
            // The later of overlapping matches wins; a track whose end() is its start still claims
            // its start block.
            if (num >= t.start && num < std::max(t.end(), t.start + 1))
                n = i + 1;
        }
        // Blocks from the next writable address up to the capacity belong to the invisible track.
        if (n < 0 && x.invisibleTrack() && num >= x.nextWritable() && num < x.s.capacity)
            n = count;
    } else if (type == 2) {
        // A session number gives that session's first track, or the invisible track for the
        // session after the last closed one.
        for (int i = 0; i < (int)x.s.tracks.size(); ++i)
            if (x.sessionOf(x.s.tracks[(size_t)i]) == num) {
                n = i + 1;
                break;
            }
        if (n < 0 && x.invisibleTrack() && num == x.closedSessions + 1)
            n = count;
    }
    std::vector<uint8_t> d;
    // Anything unmatched, address type 3 included, is refused.
    if (n < 1 || !trackInfo(x, n, d)) {
        x.fail(5, 0x24, 0);
        return;
    }
    x.reply(d, alloc);
}

// READ TOC/PMA/ATIP formats 0, 1, 2 and 4.
void readToc(Ctx& x)
{
    if (!x.needReady())
        return;
    // Bit 1 of byte 1 asks for MSF addresses.
    const bool msf = x.c.cdb[1] & 2;
    int format = x.c.cdb[2] & 0x0f;
    // A format of 0 in byte 2 can be overridden by the top two bits of byte 9.
    if (format == 0 && (x.c.cdb[9] >> 6))
        format = x.c.cdb[9] >> 6;
    // The starting track number only filters format 0.
    const int first = x.c.cdb[6];
    const int alloc = be16(x.c.cdb + 7);
    const ProfileInfo* p = x.p;
    std::vector<uint8_t> d(4, 0);
    // Format 4 exists only for CD: a fixed 28-byte answer with the lead-in start and the capacity
    // as the last lead-out.
    if (format == 4) {
        if (!x.isCd()) {
            x.fail(5, 0x24, 0);
            return;
        }
        d.resize(28, 0);
        d[4] = 0xd5; // writing power 5, reference speed 5
        d[5] = 0x40; // unrestricted use
        d[6] = (uint8_t)(0x80 | (p->erasable ? 0x40 : 0));
        putMsf(&d[8], -11634);
        putMsf(&d[12], x.s.capacity);
        put16(&d[0], 26);
        x.reply(d, alloc);
        return;
    }
    // Only closed sessions appear in a TOC.
    std::vector<const Track*> ts;
    for (const Track& t : x.s.tracks)
        if (t.session > 0 && t.closed)
            ts.push_back(&t);
    // Overwritable media show one closed track in session 1 covering the whole capacity, held in a
    // static object that is refilled on every call.
    if (!p->sequential) {
        static Track whole;
        whole = Track{0, x.s.capacity, x.s.capacity, 1, true, false, false};
        ts = {&whole};
    }
    // A disc without tracks, or whose sessions are all still open, has no TOC and is refused.
    if (ts.empty()) {
        x.fail(5, 0x24, 0);
        return;
    }
    // A session's lead-out is the end of its last track in ts.
    auto leadoutOf = [&](int session) {
        long e = 0;
        for (const Track* t : ts)
            if (std::abs(t->session) == session)
                e = t->end();
        return e;
    };
    const int lastSession = std::abs(ts.back()->session);
    if (format == 0) {
        // TOC track numbers count the closed tracks from 1; entries before first are left out, but
        // the lead-out entry AA of the last session always follows, so three tracks with first 2
        // give tracks 2 and 3, then AA.
        const int firstNo = 1, lastNo = (int)ts.size();
        d[2] = (uint8_t)firstNo;
        d[3] = (uint8_t)lastNo;
        for (int i = 0; i < (int)ts.size(); ++i) {
            if (i + 1 < first)
                continue;
            uint8_t e[8] = {0, 0x14, (uint8_t)(i + 1), 0};
            putAddr(e + 4, ts[(size_t)i]->start, msf);
            d.insert(d.end(), e, e + 8);
        }
        uint8_t e[8] = {0, 0x14, 0xaa, 0};
        putAddr(e + 4, leadoutOf(lastSession), msf);
        d.insert(d.end(), e, e + 8);
    } else if (format == 1) {
        // Format 1 gives sessions 1 to the last and the start of the last session's first track.
        d[2] = 1;
        d[3] = (uint8_t)lastSession;
        int firstInLast = 1;
        for (int i = 0; i < (int)ts.size(); ++i)
            if (std::abs(ts[(size_t)i]->session) == lastSession) {
                firstInLast = i + 1;
                break;
            }
        uint8_t e[8] = {0, 0x14, (uint8_t)firstInLast, 0};
        putAddr(e + 4, ts[(size_t)firstInLast - 1]->start, msf);
        d.insert(d.end(), e, e + 8);
    } else if (format == 2) {
        // The raw format 2 is CD only: 11-byte entries, per session points A0, A1 and A2, then one
        // per track, B0 in the last session of an unfinalized disc, and C0 in session 1.
        if (!x.isCd()) {
            x.fail(5, 0x24, 0);
            return;
        }
        d[2] = 1;
        d[3] = (uint8_t)lastSession;
        // A point's address goes to bytes 8 to 10 as MSF, or as raw bytes when pminRaw is given,
        // the form A0 and A1 use for track numbers.
        auto add = [&](int session, int adrCtl, int point, long minSecFrame, long pmsf, int pminRaw = -1, int psecRaw = -1) {
            uint8_t e[11] = {(uint8_t)session, (uint8_t)adrCtl, 0, (uint8_t)point};
            if (minSecFrame != LONG_MIN)
                putMsf(e + 4, minSecFrame);
            if (pminRaw >= 0) {
                e[8] = (uint8_t)pminRaw;
                e[9] = (uint8_t)psecRaw;
                e[10] = 0;
            } else {
                putMsf(e + 8, pmsf);
            }
            d.insert(d.end(), e, e + 11);
        };
        for (int s = 1; s <= lastSession; ++s) {
            int fno = 0, lno = 0;
            for (int i = 0; i < (int)ts.size(); ++i)
                if (std::abs(ts[(size_t)i]->session) == s) {
                    if (!fno)
                        fno = i + 1;
                    lno = i + 1;
                }
            add(s, 0x14, 0xa0, 0, 0, fno, 0x00);
            add(s, 0x14, 0xa1, 0, 0, lno, 0);
            add(s, 0x14, 0xa2, 0, leadoutOf(s));
            for (int i = fno; i <= lno; ++i)
                add(s, 0x14, i, 0, ts[(size_t)i - 1]->start);
            if (s == lastSession && !x.s.finalized) {
                // B0: the next program area and the last possible lead-out.
                uint8_t e[11] = {(uint8_t)s, 0x54, 0, 0xb0};
                putMsf(e + 4, x.nextWritable());
                e[7] = 2;
                putMsf(e + 8, x.s.capacity);
                d.insert(d.end(), e, e + 11);
            }
            // C0 is added only to session 1.
            if (s == 1) {
                uint8_t e[11] = {1, 0x54, 0, 0xc0, 0xd5, 0x40, 0x80, 0};
                putMsf(e + 8, -11634);
                d.insert(d.end(), e, e + 11);
            }
        }
    } else {
        x.fail(5, 0x24, 0);
        return;
    }
    // The length leaves out its own two bytes.
    put16(&d[0], (long)d.size() - 2);
    x.reply(d, alloc);
}

void readCapacity(Ctx& x)
{
    if (!x.needReady())
        return;
    uint8_t d[8];
    long last = 0;
    // Overwritable media end at their capacity; a sequential disc at its last written block, so a
    // track at 0 with 1000 written blocks gives 999; a blank one answers 0.
    if (!x.p->sequential)
        last = x.s.capacity - 1;
    else if (!x.s.tracks.empty())
        last = x.recordedEnd() - 1;
    put32(d, last);
    put32(d + 4, 2048);
    // The answer is always 8 bytes, limited only by the buffer.
    x.reply(d, 8, 8);
}

void readFormatCapacities(Ctx& x)
{
    const int alloc = be16(x.c.cdb + 7);
    std::vector<uint8_t> d(4, 0);
    // Each 8-byte descriptor holds the block count, a type byte and a three-byte parameter.
    auto desc = [&](long blocks, int typeByte, long param) {
        uint8_t e[8];
        put32(e, blocks);
        e[4] = (uint8_t)typeByte;
        e[5] = (uint8_t)(param >> 16);
        e[6] = (uint8_t)(param >> 8);
        e[7] = (uint8_t)param;
        d.insert(d.end(), e, e + 8);
    };
    // Without a ready disc only one descriptor is listed: the largest count with type 3.
    if (!x.s.ready()) {
        desc(0xffffffffL, 3, 2048);
    } else {
        const int code = x.p->code;
        const bool formatted = x.s.formatted;
        // The first descriptor is the current capacity: type 2 when formatted and 1 when not for
        // DVD+RW, BD-RE and restricted-overwrite DVD-RW, always 2 elsewhere.
        desc(x.s.capacity, (code == 0x1a || code == 0x43 || code == 0x13) ? (formatted ? 2 : 1) : 2, 2048);
        // Formattable descriptors follow, the format type shifted into the top six bits of byte 4;
        // for DVD+RW, DVD-RW and BD-RE their types are among those formatUnit() accepts for that
        // profile.
        if (code == 0x1a)
            desc(x.s.capacity, 0x26 << 2, 0);
        else if (code == 0x14 || code == 0x13) {
            desc(x.s.capacity, 0x00 << 2, 16);
            desc(x.s.capacity, 0x10 << 2, 16);
            desc(x.s.capacity, 0x15 << 2, 16);
            if (code == 0x13)
                desc(0, 0x13 << 2, 16);
        } else if (code == 0x43) {
            desc(x.s.capacity, 0x00 << 2, 393216 / 32);
            desc(x.s.capacity, 0x30 << 2, 393216 / 32);
            desc(12219392, 0x31 << 2, 0);
        } else if (code == 0x41) {
            desc(x.s.capacity, 0x32 << 2, 0);
        }
    }
    // Byte 3 holds the length of the list after the header.
    d[3] = (uint8_t)(d.size() - 4);
    x.reply(d, alloc);
}

void getPerformance(Ctx& x)
{
    const uint8_t* cdb = x.c.cdb;
    // Byte 10 selects the data type; only 3, write speeds, and 0, performance, are answered.
    const int type = cdb[10];
    const int maxDesc = be16(cdb + 8);
    std::vector<uint8_t> d(8, 0);
    const ProfileInfo* p = x.s.ready() ? x.p : nullptr;
    const long end = p ? x.s.capacity - 1 : 0;
    // One 16-byte descriptor per write speed, each ending at the last block and giving the read
    // and the write speed.
    if (type == 3) {
        for (int sp : writeSpeeds(p)) {
            uint8_t e[16] = {0x10};
            put32(e + 4, end);
            put32(e + 8, maxReadSpeed(p));
            put32(e + 12, sp);
            d.insert(d.end(), e, e + 16);
        }
    } else if (type == 0) {
        // Bit 2 of byte 1 asks for write performance, the fastest write speed, else the maximum
        // read speed; the single descriptor rises from half that speed at block 0 to full speed at
        // the last block.
        const bool write = cdb[1] & 4;
        d[4] = write ? 2 : 0;
        {
            const int sp = write ? writeSpeeds(p).front() : maxReadSpeed(p);
            uint8_t e[16];
            put32(e, 0);
            put32(e + 4, sp / 2);
            put32(e + 8, end);
            put32(e + 12, sp);
            d.insert(d.end(), e, e + 16);
        }
    } else {
        x.fail(5, 0x24, 0);
        return;
    }
    put32(&d[0], (long)d.size() - 4);
    // The answer is cut to room for the requested number of descriptors: a maximum of 1 allows 24
    // bytes though three speeds may be listed.
    x.reply(d, (int)std::min<long>(x.c.dataLen, 8 + 16L * std::max(maxDesc, 0)));
}

void getEventStatus(Ctx& x)
{
    const uint8_t* cdb = x.c.cdb;
    // Only polled requests, bit 0 of byte 1, are answered.
    if (!(cdb[1] & 1)) {
        x.fail(5, 0x24, 0);
        return;
    }
    const int alloc = be16(cdb + 7);
    std::vector<uint8_t> d(4, 0);
    d[3] = 0x10;
    // Bit 4 of byte 4 requests the media class: byte 4 carries the pending event, byte 5 disc
    // presence (2) and tray open (1).
    if (cdb[4] & 0x10) {
        d[2] = 4;
        d.resize(8, 0);
        d[4] = (uint8_t)x.s.mediaEvent;
        d[5] = (uint8_t)((x.s.medium ? 2 : 0) | (x.s.trayOpen ? 1 : 0));
        // Reporting clears the event, so each is reported once.
        x.s.mediaEvent = 0;
    } else {
        // Other classes get the no-event flag.
        d[2] = 0x80;
    }
    put16(&d[0], (long)d.size() - 2);
    x.reply(d, alloc);
}

void mechanismStatus(Ctx& x)
{
    // Only the tray open bit, 0x10 of byte 1, is reported.
    uint8_t d[8] = {0, (uint8_t)(x.s.trayOpen ? 0x10 : 0), 0, 0, 0, 0, 0, 0};
    x.reply(d, 8, be16(x.c.cdb + 8));
}

void readDiscStructure(Ctx& x)
{
    if (!x.needReady())
        return;
    const int format = x.c.cdb[7];
    const int alloc = be16(x.c.cdb + 8);
    const ProfileInfo* p = x.p;
    // Only format 0 on DVD media is answered.
    if (p->family != ProfileInfo::DVD || format != 0) {
        x.fail(5, 0x24, 0);
        return;
    }
    // 2048 bytes of structure after the four-byte header, the length counting 2050.
    std::vector<uint8_t> d(4 + 2048, 0);
    put16(&d[0], 2050);
    const int book = p->code == 0x1a ? 9 : p->code == 0x1b ? 10 : p->code == 0x2b ? 14 : (p->code == 0x13 || p->code == 0x14) ? 3 : 2;
    d[4] = (uint8_t)(book << 4 | 1);
    d[5] = 0x02;
    // Byte 6 sets 0x20 for the profiles above 3000000 blocks and 0x04 for overwritable ones.
    d[6] = (uint8_t)((p->capacity > 3000000 ? 0x20 : 0) | 0x01 | (p->sequential ? 0 : 0x04));
    put32(&d[8], 0x030000);
    // The data area starts at 0x030000 and ends capacity - 1 blocks later.
    put32(&d[12], 0x030000 + x.s.capacity - 1);
    x.reply(d, alloc);
}

// Block reads: written blocks read, the two run-out blocks of a CD TAO track
// do not, neither does anything past the last written block.
long unreadableIn(Ctx& x, long lba, long n, int& key, int& asc)
{
    // Returns the first unreadable block of the range, or -1, with key and asc saying why; past
    // the recorded data the reason is 5/21.
    for (long b = lba; b < lba + n; ++b) {
        bool ok = false;
        key = 5;
        asc = 0x21;
        // Overwritable media read anywhere inside the capacity once formatted.
        if (!x.p->sequential) {
            ok = b >= 0 && b < x.s.capacity && (x.s.formatted);
        } else {
            for (size_t i = 0; i < x.s.tracks.size(); ++i) {
                const Track& t = x.s.tracks[i];
                if (b >= t.start && b < t.start + t.written) {
                    ok = true;
                    // On a damaged last track the last 16 written blocks fail with 3/11.
                    if (t.damaged && i + 1 == x.s.tracks.size() && b >= t.start + t.written - 16) {
                        ok = false;
                        key = 3;
                        asc = 0x11;
                    }
                } else if (t.tao && b >= t.start + t.written && b < t.start + t.written + 2) {
                    // The two blocks after a TAO track's written part report asc 0x64 instead.
                    asc = 0x64;
                }
            }
        }
        // The range is cut at the first bad block; later blocks are not checked.
        if (!ok)
            return b;
    }
    return -1;
}

void readBlocks(Ctx& x, long lba, long n)
{
    if (!x.needReady())
        return;
    // A zero count succeeds without transferring anything, before the buffer is checked.
    if (n == 0)
        return;
    // The buffer must hold n blocks of 2048 bytes.
    if ((long)x.c.dataLen < n * 2048) {
        x.fail(5, 0x24, 0);
        return;
    }
    int key = 0, asc = 0;
    const long bad = unreadableIn(x, lba, n, key, asc);
    // The readable prefix is returned even when the read fails: 10 blocks from 995 on a DVD track
    // written up to block 999 give 5 blocks, then a failure whose information field is 1000.
    const long good = bad < 0 ? n : bad - lba;
    if (good > 0) {
        const int fd = ::open(x.drive.path("medium.img").c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got = 0;
        if (fd >= 0) {
            got = pread(fd, x.c.data, (size_t)(good * 2048), (off_t)lba * 2048);
            ::close(fd);
        }
        // A short read of the image, or no image, fills the rest with zeros.
        if (got < good * 2048)
            memset(x.c.data + std::max<ssize_t>(got, 0), 0, (size_t)(good * 2048 - std::max<ssize_t>(got, 0)));
        x.c.transferred = (int)(good * 2048);
    }
    if (bad >= 0) {
        x.fail(key, asc, 0, bad);
        char n2[48];
        snprintf(n2, sizeof n2, "unreadable block %ld", bad);
        x.c.note = n2;
    }
}

void finishSao(Ctx& x)
{
    // The cue sheet's session is complete: its tracks are closed.
    const int session = x.closedSessions + 1;
    // Each start becomes a track ending at the next start, the last at the cue sheet's lead-out:
    // starts 0 and 5000 with lead-out 9000 give tracks of 5000 and 4000 blocks.
    for (size_t i = 0; i < x.s.saoStarts.size(); ++i) {
        Track t;
        t.start = x.s.saoStarts[i];
        const long end = i + 1 < x.s.saoStarts.size() ? x.s.saoStarts[i + 1] : x.s.saoLeadout;
        t.size = end - t.start;
        // The written part ends where the WRITEs stopped, saoNext, so an unfinished session keeps
        // only what arrived.
        t.written = std::max(0L, std::min(end, x.s.saoNext) - t.start);
        // A positive session number and closed tracks: the cue sheet's session is closed at once.
        t.session = session;
        t.closed = true;
        x.s.tracks.push_back(t);
    }
    x.s.saoPending = false;
    x.s.saoStarts.clear();
    // Without multi-session in the write parameters page the disc is finalized.
    if (!x.multi())
        x.s.finalized = true;
}

void writeBlocks(Ctx& x, long lba, long n)
{
    if (!x.needReady())
        return;
    const ProfileInfo* p = x.p;
    if (n == 0)
        return;
    // The block size comes from the buffer length, which must divide evenly by the count and give
    // at least 2048.
    const long blockSize = x.c.dataLen / n;
    if (blockSize < 2048 || x.c.dataLen % n) {
        x.fail(5, 0x24, 0);
        return;
    }
    // Removal is tested before the write fault; it fires once, clearing faultRemoveAt, and leaves
    // the tray open and empty.
    if (x.s.faultRemoveAt >= 0 && x.s.faultRemoveAt >= lba && x.s.faultRemoveAt < lba + n) {
        x.s.removeMedium();
        x.s.trayOpen = true;
        x.s.faultRemoveAt = -1;
        x.fail(2, 0x3a, 0x02);
        x.c.note = "medium taken out";
        return;
    }
    // The write fault stays set and fails every WRITE covering its block until fault clear.
    if (x.s.faultWriteAt >= 0 && x.s.faultWriteAt >= lba && x.s.faultWriteAt < lba + n) {
        x.fail(3, 0x0c, 0x00, x.s.faultWriteAt);
        x.c.note = "write error injected";
        return;
    }
    if (p->sequential) {
        // A finalized disc takes no more writes.
        if (x.s.finalized) {
            x.fail(5, 0x72, 0x05); // no more track reservations allowed
            return;
        }
        if (x.s.saoPending) {
            // During a cue sheet session WRITEs must follow one another from saoNext; no track
            // bookkeeping happens until finishSao().
            if (lba != x.s.saoNext) {
                x.fail(5, 0x21, 0x02);
                return;
            }
            x.s.saoNext += n;
        } else {
            const long nwa = x.writeAddress();
            // Outside a cue sheet a WRITE must start exactly at writeAddress(), and never after a
            // damaged last track.
            if (lba != nwa || (!x.s.tracks.empty() && x.s.tracks.back().damaged)) {
                x.fail(5, 0x21, 0x02);
                char b[64];
                snprintf(b, sizeof b, "expected block %ld", nwa);
                x.c.note = b;
                return;
            }
            if (lba + n > x.s.capacity) {
                x.fail(5, 0x21, 0x00);
                return;
            }
            // A test write is checked but changes nothing.
            if (x.testWrite())
                return;
            // A WRITE on a blank disc or after a closed track opens a new track in the open
            // session or the next one, its session stored negative as open; TAO is recorded for CD
            // only.
            if (x.s.tracks.empty() || x.s.tracks.back().closed) {
                Track t;
                t.start = lba;
                t.session = -(x.sessionOpen ? std::abs(x.s.tracks.back().session) : x.closedSessions + 1);
                t.tao = x.isCd();
                x.s.tracks.push_back(t);
                // prepare() runs again so sessionOpen and closedSessions count the new track.
                x.prepare();
            }
            Track& t = x.s.tracks.back();
            t.written += n;
        }
    } else {
        // Overwritable media accept any range inside the capacity, but only once formatted.
        if (lba < 0 || lba + n > x.s.capacity || !x.s.formatted) {
            x.fail(5, 0x21, 0x00);
            return;
        }
    }
    if (x.testWrite())
        return;
    // Blocks at negative addresses, such as a CD pregap from -150, are not stored: 150 blocks
    // written at -150 store nothing.
    if (lba + n > 0) {
        const int fd = ::open(x.drive.path("medium.img").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            long skip = lba < 0 ? -lba : 0;
            // Only 2048 bytes per block are stored: of 2352-byte blocks those from offset 16, of
            // other sizes the first 2048.
            for (long i = skip; i < n; ++i)
                (void)!pwrite(fd, x.c.data + i * blockSize + (blockSize - 2048 > 0 && blockSize == 2352 ? 16 : 0), 2048, (off_t)(lba + i) * 2048);
            ::close(fd);
        }
    }
}

void sendCueSheet(Ctx& x)
{
    if (!x.needReady())
        return;
    // A cue sheet needs a CD that is not finalized and has an invisible track.
    if (!x.isCd() || x.s.finalized || !x.invisibleTrack()) {
        x.fail(5, 0x2c, 0x00);
        return;
    }
    // Each 8-byte entry gives a track number in byte 1, 0xAA for the lead-out, an index in byte 2
    // and an MSF address in bytes 5 to 7, turned into a block address 150 lower.
    const int n = x.c.dataLen / 8;
    std::vector<long> starts;
    long leadout = -1;
    long first = LONG_MAX;
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = x.c.data + 8 * i;
        const long lba = (e[5] * 60L + e[6]) * 75 + e[7] - 150;
        if (e[1] == 0xaa)
            leadout = lba;
        else if (e[1] >= 1 && e[1] <= 99) {
            // Every track entry counts toward the earliest address, pregap indexes included; index
            // 1 entries are the track starts.
            first = std::min(first, lba);
            if (e[2] == 1)
                starts.push_back(lba);
        }
    }
    const long nwa = x.nextWritable();
    // The first track must start at the next writable address, and a lead-out is required.
    if (starts.empty() || leadout < 0 || starts.front() != nwa) {
        x.fail(5, 0x26, 0x00);
        return;
    }
    x.s.saoPending = true;
    x.s.saoStarts = starts;
    x.s.saoLeadout = leadout;
    // WRITEs then start at the earliest cue address, or 150 blocks before the next writable
    // address if that is earlier: with index 0 at 00:00:00 and index 1 at 00:02:00 on a blank
    // disc, the addresses are -150 and 0 and saoNext is -150.
    x.s.saoNext = std::min(first, nwa - 150);
    char b[96];
    snprintf(b, sizeof b, "session at %ld, lead-out %ld, %zu track(s), pregap from %ld", starts.front(), leadout, starts.size(), x.s.saoNext);
    x.c.note = b;
}

void closeTrackSession(Ctx& x)
{
    if (!x.needReady())
        return;
    // The close function is the low three bits of byte 2: 1 closes the last track, 2, 3, 5 and 6
    // close the session.
    const int fn = x.c.cdb[2] & 7;
    const ProfileInfo* p = x.p;
    // On overwritable media no close delay is started either.
    if (!p->sequential) {
        // Overwritable media: closing ends background formatting; nothing to do.
        return;
    }
    // Closing a track needs an open last track; a reserved track that was not filled shrinks to
    // what was written.
    if (fn == 1) {
        if (x.s.tracks.empty() || x.s.tracks.back().closed) {
            x.fail(5, 0x24, 0);
            return;
        }
        Track& t = x.s.tracks.back();
        t.closed = true;
        if (t.size > 0 && t.written < t.size)
            t.size = t.written;
    } else if (fn == 2 || fn == 3 || fn == 5 || fn == 6) {
        if (!x.s.tracks.empty() && !x.s.tracks.back().closed)
            x.s.tracks.back().closed = true;
        // Positive session numbers mark every session closed.
        for (Track& t : x.s.tracks)
            t.session = std::abs(t.session);
        bool finalize;
        // On DVD+R, DVD+R/DL and BD-R only functions 5 and 6 finalize, and 3 except on BD-R; on
        // the others the disc is finalized unless multi-session is set, and always by function 3.
        if (p->code == 0x1b || p->code == 0x2b || p->code == 0x41)
            finalize = fn == 5 || fn == 6 || (fn == 3 && p->code != 0x41);
        else
            finalize = !x.multi() || fn == 3;
        if (finalize)
            x.s.finalized = true;
    } else {
        x.fail(5, 0x24, 0);
        return;
    }
    // With a close delay set and the Immed bit, bit 0 of byte 1, the drive reports becoming ready
    // closeDelay times with ascq 8.
    if (x.s.closeDelay > 0 && (x.c.cdb[1] & 1)) {
        x.s.notReady = x.s.closeDelay;
        x.s.notReadyAscq = 8;
    }
}

void blankMedium(Ctx& x)
{
    if (!x.needReady())
        return;
    const ProfileInfo* p = x.p;
    // Only CD-RW and the two DVD-RW profiles can be blanked.
    if (!(p->code == 0x0a || p->code == 0x14 || p->code == 0x13)) {
        x.fail(5, 0x30, 0x05);
        return;
    }
    // Blank types 0 and 1 are accepted and act the same: the disc becomes empty and the image file
    // is emptied.
    const int type = x.c.cdb[1] & 7;
    if (type > 1) {
        x.fail(5, 0x24, 0);
        return;
    }
    x.s.tracks.clear();
    x.s.finalized = false;
    x.s.saoPending = false;
    // A restricted-overwrite DVD-RW returns to sequential recording.
    if (p->code == 0x13)
        x.s.profile = 0x14;
    x.drive.eraseData(0);
    x.c.note = type == 0 ? "full blank" : "fast blank";
    // The delay here follows the Immed bit 0x10 of byte 1 and uses ascq 4.
    if (x.s.closeDelay > 0 && (x.c.cdb[1] & 0x10)) {
        x.s.notReady = x.s.closeDelay;
        x.s.notReadyAscq = 4;
    }
}

void formatUnit(Ctx& x)
{
    if (!x.needReady())
        return;
    const ProfileInfo* p = x.p;
    // A parameter list of at least 12 bytes and the bit 0x10 of byte 1 announcing it are required.
    if (x.c.dataLen < 12 || !(x.c.cdb[1] & 0x10)) {
        x.fail(5, 0x24, 0);
        return;
    }
    // The format type is the top six bits of byte 8, the type byte of the first format descriptor
    // after the four-byte header.
    const int type = x.c.data[8] >> 2;
    const int code = p->code;
    if (code == 0x1a && type == 0x26) {
        x.s.formatted = true;
    } else if ((code == 0x14 || code == 0x13) && (type == 0x00 || type == 0x10 || type == 0x15 || type == 0x13)) {
        // On DVD-RW every accepted type turns the disc into restricted overwrite and drops its
        // tracks; type 0x13 keeps the image, the others empty it.
        x.s.profile = 0x13;
        x.s.tracks.clear();
        x.s.finalized = false;
        x.s.formatted = true;
        if (type != 0x13)
            x.drive.eraseData(0);
    } else if (code == 0x43 && (type == 0x00 || type == 0x30 || type == 0x31)) {
        x.s.formatted = true;
        const long blocks = be32(x.c.data + 4);
        // On BD-RE type 0x31 sets a capacity of 12219392 blocks, other types the descriptor's
        // count when it lies between 1 and that figure; otherwise the capacity is kept.
        if (type == 0x31)
            x.s.capacity = 12219392;
        else if (blocks > 0 && blocks <= 12219392)
            x.s.capacity = blocks;
    } else {
        x.fail(5, 0x26, 0x00);
        return;
    }
    char b[48];
    snprintf(b, sizeof b, "format type %02x", type);
    x.c.note = b;
    // The delay here follows bit 1 of the header's second byte.
    if (x.s.closeDelay > 0 && (x.c.data[1] & 2)) {
        x.s.notReady = x.s.closeDelay;
        x.s.notReadyAscq = 4;
    }
}

void reserveTrack(Ctx& x)
{
    if (!x.needReady())
        return;
    // The reservation size comes from bytes 5 to 8.
    const long size = be32(x.c.cdb + 5);
    // A reservation needs a sequential, unfinalized disc with an invisible track and a positive
    // size.
    if (!x.p->sequential || !x.invisibleTrack() || size <= 0 || x.s.finalized) {
        x.fail(5, 0x2c, 0x00);
        return;
    }
    const long nwa = x.nextWritable();
    if (nwa + size > x.s.capacity) {
        x.fail(5, 0x21, 0x00);
        return;
    }
    Track t;
    t.start = nwa;
    t.size = size;
    // The reserved track starts at the next writable address, open and unwritten, in the open
    // session or the next one.
    t.session = -(x.sessionOpen ? std::abs(x.s.tracks.back().session) : x.closedSessions + 1);
    x.s.tracks.push_back(t);
}

void startStop(Ctx& x)
{
    // Byte 4: bit 0 is Start, bit 1 LoEj.
    const uint8_t v = x.c.cdb[4];
    const bool start = v & 1, loej = v & 2;
    // An eject is refused while removal is prevented.
    if (loej && !start) {
        if (x.s.prevent) {
            x.fail(5, 0x53, 0x02);
            return;
        }
        x.s.trayOpen = true;
        x.s.mediaEvent = 3;
        x.c.note = "tray opened";
    } else if (loej && start) {
        // Loading closes the tray, which restarts the spin-up for a disc on it.
        x.s.closeTray();
        x.c.note = "tray closed";
    } else if (start) {
        // A stopped disc spins up; a spinning one is ready at once.
        if (x.s.ready() && !x.s.spinning) {
            // The spin-up countdown starts only for a stopped, ready disc.
            x.s.notReady = x.s.spinUp;
            x.s.notReadyAscq = 1;
            x.c.note = "spin up";
        }
        x.s.spinning = true;
    } else {
        // A stop makes the next start count down again.
        x.s.spinning = false;
        x.c.note = "stop";
    }
}

void testUnitReady(Ctx& x)
{
    // Passes or fails exactly as needReady() decides, using up one countdown step when it fails on
    // it.
    x.needReady();
}

void requestSense(Ctx& x)
{
    // Fixed-format sense of 18 bytes with the sense of the previous command, which execute()
    // leaves in place for this one.
    uint8_t d[18] = {0x70, 0, x.s.senseKey, 0, 0, 0, 0, 10};
    d[12] = x.s.asc;
    d[13] = x.s.ascq;
    // A running countdown overrides it and uses up one step; otherwise, when ready() is false, the
    // tray state chooses between two not-ready answers.
    if (x.s.ready() && x.s.notReady > 0) {
        d[2] = 2;
        d[12] = 4;
        d[13] = (uint8_t)x.s.notReadyAscq;
        x.s.notReady--;
    } else if (!x.s.ready()) {
        d[2] = 2;
        d[12] = 0x3a;
        d[13] = x.s.trayOpen ? 2 : 1;
    }
    x.reply(d, 18, x.c.cdb[4]);
    // Sense is reported once: the stored key and codes are cleared afterwards, though senseInfo is
    // kept.
    x.s.senseKey = x.s.asc = x.s.ascq = 0;
}

void inquiry(Ctx& x)
{
    // Requests for vital product data pages are refused.
    if (x.c.cdb[1] & 1) {
        x.fail(5, 0x24, 0);
        return;
    }
    // 96 bytes, of which the additional length in byte 4 counts 91; vendor, product and revision
    // start at bytes 8, 16 and 32.
    uint8_t d[96] = {0x05, 0x80, 0x05, 0x32, 91};
    memcpy(d + 8, "KESTROW ", 8);
    memcpy(d + 16, "EMULATED BURNER ", 16);
    memcpy(d + 32, "1.00", 4);
    x.reply(d, 96, be16(x.c.cdb + 3));
}

void readBufferCapacity(Ctx& x)
{
    uint8_t d[12] = {0, 10};
    // Buffer length and free space are both 2 MiB, so the buffer always looks empty.
    put32(d + 4, 2 * 1024 * 1024);
    put32(d + 8, 2 * 1024 * 1024);
    x.reply(d, 12, be16(x.c.cdb + 7));
}

void readCd(Ctx& x)
{
    // Only the user data of mode 1 blocks.
    const long lba = lbaAt(x.c.cdb + 2);
    // The block count is 24 bits in bytes 6 to 8.
    const long n = (long)x.c.cdb[6] << 16 | x.c.cdb[7] << 8 | x.c.cdb[8];
    // Byte 9 must select user data only, 0x10 in its top five bits; anything else is refused.
    if ((x.c.cdb[9] & 0xf8) != 0x10) {
        x.fail(5, 0x24, 0);
        return;
    }
    readBlocks(x, lba, n);
}
} // namespace

void Drive::execute(State& s, Command& c)
{
    // The profile is looked up only when a disc is present.
    Ctx x{*this, s, c, s.medium ? s.info() : nullptr};
    // Session counts are worked out once per command from the stored tracks.
    x.prepare();
    const uint8_t op = c.cdb[0];
    // Every command but REQUEST SENSE starts with clear sense, so REQUEST SENSE sees what the
    // previous one left.
    if (op != 0x03)
        s.senseKey = s.asc = s.ascq = 0;
    switch (op) {
    case 0x00:
        testUnitReady(x);
        break;
    case 0x03:
        requestSense(x);
        break;
    case 0x04:
        formatUnit(x);
        break;
    case 0x12:
        inquiry(x);
        break;
    case 0x1a:
        modeSense(x, false);
        break;
    case 0x15:
        modeSelect(x, false);
        break;
    case 0x1b:
        startStop(x);
        break;
    case 0x1e:
        // Removal prevention follows bit 0 of byte 4 and needs no disc.
        s.prevent = c.cdb[4] & 1;
        break;
    case 0x23:
        readFormatCapacities(x);
        break;
    case 0x25:
        readCapacity(x);
        break;
    case 0x28:
        // The ten-byte forms carry a 16-bit count in bytes 7 and 8, the twelve-byte forms a 32-bit
        // one in bytes 6 to 9.
        readBlocks(x, lbaAt(c.cdb + 2), be16(c.cdb + 7));
        break;
    case 0xa8:
        readBlocks(x, lbaAt(c.cdb + 2), be32(c.cdb + 6));
        break;
    case 0xbe:
        if (x.needReady())
            readCd(x);
        break;
    case 0x2a:
        writeBlocks(x, lbaAt(c.cdb + 2), be16(c.cdb + 7));
        break;
    case 0xaa:
        writeBlocks(x, lbaAt(c.cdb + 2), be32(c.cdb + 6));
        break;
    case 0x35:
        if (!x.needReady())
            break;
        // This command completes a pending cue sheet session, or closes a non-CD disc written as
        // one reserved track in write type 2 once that track is full; otherwise it does nothing
        // beyond the ready check.
        if (s.saoPending) {
            finishSao(x);
        } else if (!x.isCd() && x.writeType() == 2 && !s.tracks.empty() && !s.tracks.back().closed && s.tracks.back().size > 0
                   && s.tracks.back().written >= s.tracks.back().size) {
            // DVD-R Disc At Once: the reserved track written in full closes
            // the disc.
            s.tracks.back().closed = true;
            for (Track& t : s.tracks)
                t.session = std::abs(t.session);
            s.finalized = true;
            c.note = "disc at once closed";
        }
        break;
    case 0x43:
        readToc(x);
        break;
    case 0x46:
        // Request type from byte 1, starting feature from bytes 2 and 3, allocation from bytes 7
        // and 8.
        x.reply(configuration(x, c.cdb[1] & 3, be16(c.cdb + 2)), be16(c.cdb + 7));
        break;
    case 0x4a:
        getEventStatus(x);
        break;
    case 0x51:
        discInformation(x);
        break;
    case 0x52:
        readTrackInformation(x);
        break;
    case 0x53:
        reserveTrack(x);
        break;
    case 0x54: // SEND OPC INFORMATION
        // Only the ready check is made.
        x.needReady();
        break;
    case 0x55:
        modeSelect(x, true);
        break;
    case 0x5a:
        modeSense(x, true);
        break;
    case 0x5b:
        closeTrackSession(x);
        break;
    case 0x5c:
        readBufferCapacity(x);
        break;
    case 0x5d:
        sendCueSheet(x);
        break;
    case 0xa1:
        blankMedium(x);
        break;
    case 0xac:
        getPerformance(x);
        break;
    case 0xad:
        readDiscStructure(x);
        break;
    case 0xb6:
        // When not refused, the write speed comes from bytes 20 to 23 of a parameter list of at
        // least 28 bytes, capped at 0xffff; shorter lists are accepted and ignored.
        if (s.faultStreaming) {
            x.fail(5, 0x20, 0);
            c.note = "SET STREAMING refused";
        } else if (c.dataLen >= 28) {
            s.writeSpeed = (int)std::min<long>(be32(c.data + 20), 0xffff);
        }
        break;
    case 0xbb:
        if (s.faultCdSpeed) {
            x.fail(5, 0x24, 0);
            c.note = "SET CD SPEED refused";
        } else {
            // The write speed is taken from bytes 4 and 5; 0xffff stores 0, which page2A turns
            // into the fastest speed.
            s.writeSpeed = be16(c.cdb + 4) == 0xffff ? 0 : be16(c.cdb + 4);
        }
        break;
    case 0xbd:
        mechanismStatus(x);
        break;
    case 0x44: // READ HEADER: every data block is mode 1
        if (x.needReady()) {
            uint8_t d[8] = {1};
            // Answers mode 1 for any address, echoed back in the requested form.
            putAddr(d + 4, lbaAt(c.cdb + 2), c.cdb[1] & 2);
            x.reply(d, 8, be16(c.cdb + 7));
        }
        break;
    default:
        // Unknown commands are refused.
        x.fail(5, 0x20, 0);
        break;
    }
    // A failed command gets fixed-format sense; a known information value sets the valid bit 0x80
    // and goes to bytes 3 to 6.
    if (c.check) {
        uint8_t* d = c.sense;
        memset(d, 0, 18);
        d[0] = 0x70;
        d[2] = s.senseKey;
        d[7] = 10;
        d[12] = s.asc;
        d[13] = s.ascq;
        if (s.senseInfo >= 0) {
            d[0] |= 0x80;
            put32(d + 3, s.senseInfo);
        }
    }
}

} // namespace mmcdrive
