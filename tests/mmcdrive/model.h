// The emulated optical drive's model: a drive with a tray and at most one
// medium, kept in a state folder so that every process of a tree (and the
// control program) sees the same drive. The shim (shim.cpp) hands each SCSI
// command here; mmcctl changes the drive from outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mmcdrive
{

// What a profile is, as far as the model needs it.
struct ProfileInfo {
    int code;
    const char* name; // the name used by mmcctl
    const char* text; // MMC's name, for logs and the README
    enum Family {
        CD,
        DVD,
        BD
    } family;
    bool sequential; // written track after track (else overwritable)
    bool erasable; // BLANK or FORMAT UNIT make it new
    bool incremental; // Incremental Streaming / TAO appends sessions
    bool needsFormat; // an overwritable medium that may still be unformatted
    long capacity; // user blocks of 2048 bytes
    long firstGap; // blocks between the end of the first session and the next track
    long laterGap; // the same after later sessions
    int align; // a new track starts on a multiple of this
};

const ProfileInfo* profileByName(const std::string& name);
const ProfileInfo* profileByCode(int code);
const std::vector<ProfileInfo>& profiles();

struct Track {
    long start = 0;
    long written = 0; // blocks written from start
    long size = 0; // reserved size (RESERVE TRACK, cue sheet), 0 when open-ended
    int session = 1;
    bool closed = false;
    bool tao = false; // CD Track At Once: two run-out blocks end the track
    bool damaged = false; // the drive reports the track damaged
    long end() const { return start + (size > 0 ? size : written) + (tao ? 2 : 0); }
};

struct State {
    // The drive.
    bool trayOpen = false;
    bool medium = false; // a disc lies in the drive (on the tray while it is open)
    bool prevent = false;
    bool busy = false; // held by another program: exclusive opens fail
    bool mounted = false; // the disc is mounted: exclusive opens fail
    int notReady = 0; // TEST UNIT READY answers "becoming ready" this many more times
    int notReadyAscq = 1; // 01 becoming ready, 08 long write in progress
    int spinUp = 1; // notReady after START UNIT or a closed tray
    bool spinning = false; // STOP UNIT stops the disc, START UNIT spins it up
    int closeDelay = 0; // notReady after CLOSE TRACK/SESSION, BLANK, FORMAT UNIT
    int mediaEvent = 0; // GET EVENT STATUS NOTIFICATION: 2 new medium, 3 removed
    int writeSpeed = 0; // kB/s set by SET CD SPEED or SET STREAMING
    // Faults.
    long faultWriteAt = -1; // a WRITE covering this block fails 3/0C/00
    long faultRemoveAt = -1; // a WRITE covering this block finds the disc gone
    bool faultStreaming = false;
    bool faultCdSpeed = false;
    // The medium.
    int profile = 0;
    long capacity = 0;
    bool formatted = true;
    bool finalized = false;
    std::vector<Track> tracks;
    // CD Session At Once: the cue sheet's tracks and lead-out, the next block expected.
    bool saoPending = false;
    long saoNext = 0;
    long saoLeadout = 0;
    std::vector<long> saoStarts;
    // Mode page 05 as last selected.
    std::vector<uint8_t> page05;
    // The sense of the last command (REQUEST SENSE).
    uint8_t senseKey = 0, asc = 0, ascq = 0;
    long senseInfo = -1;

    std::string serialize() const;
    bool parse(const std::string& text);
    const ProfileInfo* info() const { return profileByCode(profile); }
    bool ready() const { return medium && !trayOpen; }
    void insert(const ProfileInfo& p);
    void removeMedium();
    // Closes an open tray; a disc on it spins up and is reported as new.
    void closeTray();
};

// A SCSI command and its answer.
struct Command {
    const uint8_t* cdb = nullptr;
    int cdbLen = 0;
    uint8_t* data = nullptr; // data in or out
    int dataLen = 0;
    bool toDevice = false;
    // Results.
    int transferred = 0; // bytes of data in written
    bool check = false;
    uint8_t sense[18] = {};
    std::string note; // for the log
};

// The state folder: state, the disc's blocks, the command log, the node
// that stands in for the device.
class Drive
{
public:
    explicit Drive(std::string folder);
    const std::string& folder() const { return m_folder; }
    std::string path(const char* name) const { return m_folder + "/" + name; }

    // Locks the folder, reads the state, and after fn, writes it back and
    // appends line to the log when line is not empty.
    template<typename Fn>
    bool withState(Fn fn);

    bool lock();
    void unlock();
    bool load(State& s);
    bool save(const State& s);
    void log(const std::string& line);

    // Executes one command on s; the medium's blocks live in medium.img.
    void execute(State& s, Command& c);
    void eraseData(long fromBlock);

private:
    std::string m_folder;
    int m_lockFd = -1;
};

template<typename Fn>
bool Drive::withState(Fn fn)
{
    if (!lock())
        return false;
    State s;
    load(s);
    const bool changed = fn(s);
    if (changed)
        save(s);
    unlock();
    return true;
}

std::string hex(const uint8_t* p, int n);

} // namespace mmcdrive
