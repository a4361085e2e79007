// mmcctl: the emulated drive's control program. It changes the drive in a
// state folder (-s DIR, or MMCDRIVE_STATE) as a person at the drive would:
// media in and out, the tray and its button, another program holding the
// drive, mounting, delays and faults. `insert PROFILE --sessions N` has
// xorriso burn N small sessions through the shim, so that the disc is the one
// libburn leaves behind, gaps, TOC and all.
#include "model.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace mmcdrive;

namespace
{
// The usage text is a printf format; its single %s receives the profile names that usage()
// collects from the profile table.
const char* kUsage =
    "usage: mmcctl [-s STATEDIR] COMMAND [ARGS]\n"
    "  init                      a drive with a closed, empty tray (creates the folder)\n"
    "  insert PROFILE [unformatted] [--sessions N [--closed]]\n"
    "                            a new disc, tray closed; PROFILE is one of:\n"
    "                            %s\n"
    "                            --sessions N: xorriso (from PATH) burns N sessions through\n"
    "                            the shim (MMCDRIVE_LIB, else ../lib/libmmcdrive.so beside\n"
    "                            mmcctl), session k with volume id SESSION_k and /file_k;\n"
    "                            --closed: the last one closes the disc (dvdrdl: always)\n"
    "  tray open|close           the host opens or closes the tray (the disc stays on it)\n"
    "  button                    the drive's eject button: refused while removal is prevented\n"
    "  remove                    take the disc off the open tray\n"
    "  busy on|off               another program holds the drive (exclusive opens fail)\n"
    "  mount | unmount           the disc is (not) mounted\n"
    "  spinup N                  TEST UNIT READY answers \"becoming ready\" N times after a start\n"
    "  closedelay N              the same after CLOSE TRACK/SESSION, BLANK, FORMAT UNIT (Immed)\n"
    "  fault write BLOCK         a WRITE covering BLOCK fails (3/0C/00)\n"
    "  fault remove BLOCK        the disc is taken out when a WRITE reaches BLOCK\n"
    "  fault streaming on|off    SET STREAMING is refused (5/20/00)\n"
    "  fault cdspeed on|off      SET CD SPEED is refused (5/24/00)\n"
    "  fault damage              the last track is damaged (its end unreadable, no appending)\n"
    "  fault clear               no faults\n"
    "  status                    print the drive's state\n";

// Prints the usage with every profile name from profiles(), each followed by a space, and returns
// 2, the exit status for a bad command line; callers inside the state lambda store it in rc rather
// than returning it.
int usage()
{
    std::string names;
    for (const ProfileInfo& p : profiles())
        names += std::string(p.name) + " ";
    fprintf(stderr, kUsage, names.c_str());
    return 2;
}

// Accepts exactly "on" or "off"; for a null or any other value it returns false and leaves out
// untouched, so the caller's branch does not match and the command ends in usage().
bool onOff(const char* v, bool& out)
{
    if (!v)
        return false;
    if (!strcmp(v, "on"))
        out = true;
    else if (!strcmp(v, "off"))
        out = false;
    else
        return false;
    return true;
}

// The drive's settings that would get in the way of burning the sessions of
// `insert --sessions`: kept aside while xorriso runs, put back after.
struct Settings {
    // Copies of the State fields of the same names, taken by the constructor and written back by
    // restore().
    int spinUp, closeDelay;
    bool busy, mounted, faultStreaming, faultCdSpeed;
    long faultWriteAt, faultRemoveAt;
    explicit Settings(State& s)
        : spinUp(s.spinUp)
        , closeDelay(s.closeDelay)
        , busy(s.busy)
        , mounted(s.mounted)
        , faultStreaming(s.faultStreaming)
        , faultCdSpeed(s.faultCdSpeed)
        , faultWriteAt(s.faultWriteAt)
        , faultRemoveAt(s.faultRemoveAt)
    {
        // After the copy the state is neutralized: no spin-up or close delay, not busy or mounted,
        // no refused speed commands, and -1 in both fault blocks, which the model treats as no
        // fault, so the burns run undisturbed.
        s.spinUp = s.closeDelay = 0;
        s.busy = s.mounted = s.faultStreaming = s.faultCdSpeed = false;
        s.faultWriteAt = s.faultRemoveAt = -1;
    }
    // Puts them back, and makes the disc look freshly inserted, as if it had
    // been burned in another drive.
    void restore(State& s) const
    {
        s.spinUp = spinUp;
        s.closeDelay = closeDelay;
        s.busy = busy;
        s.mounted = mounted;
        s.faultStreaming = faultStreaming;
        s.faultCdSpeed = faultCdSpeed;
        s.faultWriteAt = faultWriteAt;
        s.faultRemoveAt = faultRemoveAt;
        // Beyond the saved settings, removal prevention is released, media event 2 is raised and
        // the spin-up countdown restarts from the restored spinUp, as State::insert does; the
        // stored write parameters page and any pending sense are dropped so nothing from the burn
        // carries over.
        s.prevent = false;
        s.mediaEvent = 2;
        s.notReady = spinUp;
        s.notReadyAscq = 1;
        s.spinning = true;
        s.page05.clear();
        s.senseKey = s.asc = s.ascq = 0;
        s.senseInfo = -1;
    }
};

// The preload library: MMCDRIVE_LIB, else where the build and an install put
// it relative to this program (bin/mmcctl, lib/libmmcdrive.so).
std::string findShim()
{
    // A set, non-empty MMCDRIVE_LIB is returned as is; whether it is readable is checked by
    // burnSessions.
    if (const char* env = getenv("MMCDRIVE_LIB"); env && *env)
        return env;
    char exe[PATH_MAX];
    // readlink does not terminate the string, so one byte is kept for the terminator; failure or
    // an empty result gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    exe[n] = 0;
    std::string dir(exe);
    // Cuts off the program's own name, leaving its directory.
    dir.erase(dir.rfind('/'));
    // The install layout is tried before the file beside the program; the first readable candidate
    // wins, and none gives an empty string.
    for (const char* rel : {"/../lib/libmmcdrive.so", "/libmmcdrive.so"}) {
        const std::string candidate = dir + rel;
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
    }
    return {};
}

// Runs xorriso with the shim preloaded on the drive in stateDir, its output
// into logPath; returns its exit status (127 when it could not be started).
int runXorriso(const std::string& shim, const std::string& stateDir, const std::vector<std::string>& args, const std::string& logPath)
{
    const pid_t pid = fork();
    // A failed fork reports 127, the same status as a failed exec, so callers see one value for
    // "not started".
    if (pid < 0)
        return 127;
    if (pid == 0) {
        // In the child the log is created or truncated for each run, so it only ever holds the
        // latest session's output; stdin comes from /dev/null so xorriso cannot wait for terminal
        // input.
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // The shim and its drive come through the environment; MMCDRIVE_DEVICE defaults to
        // /dev/sr0 only when unset, the same default burnSessions passes to -dev.
        setenv("LD_PRELOAD", shim.c_str(), 1);
        setenv("MMCDRIVE_STATE", stateDir.c_str(), 1);
        if (!getenv("MMCDRIVE_DEVICE"))
            setenv("MMCDRIVE_DEVICE", "/dev/sr0", 1);
        std::vector<char*> argv{const_cast<char*>("xorriso")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execvp searches PATH and returns only on failure; the message then lands in the log,
        // since fd 2 points there, where xorrisoErrors finds it by "cannot run".
        execvp("xorriso", argv.data());
        dprintf(2, "cannot run xorriso: %s\n", strerror(errno));
        _exit(127);
    }
    int status = 0;
    // Waits again when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A normal exit gives its code; death by a signal gives 128 plus the signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// xorriso's complaints in its log (or its last lines when it has none).
std::string xorrisoErrors(const std::string& logPath)
{
    // A log that cannot be opened yields no lines and an empty result.
    std::ifstream in(logPath);
    std::vector<std::string> lines;
    std::string errors, line;
    while (std::getline(in, line)) {
        lines.push_back(line);
        if (line.find("FAILURE") != std::string::npos || line.find("SORRY") != std::string::npos || line.find("cannot run") != std::string::npos)
            errors += "  " + line + "\n";
    }
    // With no matching line the last ten lines stand in: for 25 lines k runs from 15 to 24; for
    // fewer than ten, from 0.
    if (errors.empty())
        for (size_t k = lines.size() > 10 ? lines.size() - 10 : 0; k < lines.size(); ++k)
            errors += "  " + lines[k] + "\n";
    return errors;
}

// Burns sessions 1..count on the disc just inserted: session k holds /file_k
// (and the files of the sessions before it) under volume id SESSION_k; with
// close the last one closes the disc.
int burnSessions(const std::string& stateDir, int count, bool close)
{
    const std::string shim = findShim();
    if (shim.empty() || access(shim.c_str(), R_OK) != 0) {
        fprintf(stderr, "mmcctl: libmmcdrive.so not found %s\n", shim.empty() ? "beside mmcctl; set MMCDRIVE_LIB" : ("at " + shim).c_str());
        return 1;
    }
    char real[PATH_MAX];
    // The absolute path goes into xorriso's environment; if realpath fails the path is passed as
    // given.
    const std::string state = realpath(stateDir.c_str(), real) ? real : stateDir;
    // TMPDIR is used only when set and non-empty.
    const char* tmpRoot = getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    std::string tmp = std::string(tmpRoot) + "/mmcctl.XXXXXX";
    // mkdtemp fills in the XXXXXX of tmp in place, through its writable data().
    if (!mkdtemp(tmp.data())) {
        perror(tmp.c_str());
        return 1;
    }
    const std::string logPath = tmp + "/xorriso.log";
    const std::string device = getenv("MMCDRIVE_DEVICE") ? getenv("MMCDRIVE_DEVICE") : "/dev/sr0";
    int rc = 0;
    std::vector<std::string> made;
    // The loop stops at the first failed session, since rc becomes 1; each session k maps a
    // freshly written file_k containing "session k".
    for (int k = 1; k <= count && rc == 0; ++k) {
        const std::string n = std::to_string(k);
        const std::string file = tmp + "/file_" + n;
        std::ofstream(file) << "session " << n << "\n";
        made.push_back(file);
        std::vector<std::string> args{"-dev", device, "-volid", "SESSION_" + n, "-map", file, "/file_" + n};
        // Only the last session gets -close on, and only when close is set.
        if (close && k == count)
            args.insert(args.end(), {"-close", "on"});
        args.push_back("-commit");
        if (runXorriso(shim, state, args, logPath) != 0) {
            // Sessions 1 to k-1 were committed before this one failed, so the disc holds k-1.
            fprintf(stderr, "mmcctl: xorriso failed on session %d of %d; the disc holds %d:\n%s", k, count, k - 1, xorrisoErrors(logPath).c_str());
            rc = 1;
        }
    }
    // Removes every file made, then the log, then the directory; rmdir only succeeds once it is
    // empty.
    for (const std::string& f : made)
        unlink(f.c_str());
    unlink(logPath.c_str());
    rmdir(tmp.c_str());
    return rc;
}
} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    std::string dir = getenv("MMCDRIVE_STATE") ? getenv("MMCDRIVE_STATE") : "";
    // -s is recognized only as the first argument and overrides MMCDRIVE_STATE.
    if (i + 1 < argc && !strcmp(argv[i], "-s")) {
        dir = argv[i + 1];
        i += 2;
    }
    // Without a state folder or a command nothing is done and the exit status is 2.
    if (dir.empty() || i >= argc)
        return usage();
    const std::string cmd = argv[i];
    // Absent arguments are null; each command branch tests them before use.
    const char* a1 = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* a2 = i + 2 < argc ? argv[i + 2] : nullptr;
    // init writes a fresh default State under the lock instead of going through withState, and
    // empties medium.img; mkdir failing on an existing folder is ignored.
    if (cmd == "init") {
        mkdir(dir.c_str(), 0755);
        Drive d(dir);
        State s;
        if (!d.lock()) {
            perror(dir.c_str());
            return 1;
        }
        d.save(s);
        d.eraseData(0);
        d.unlock();
        return 0;
    }
    Drive d(dir);
    int rc = 0;
    std::string message;
    // insert: the sessions to burn, and the settings kept aside meanwhile.
    int sessions = 0;
    bool closed = false, unformatted = false;
    // Holds at most one snapshot, taken only when sessions are to be burned; its being non-empty
    // is what later starts the burn.
    std::vector<Settings> kept;
    if (cmd == "insert") {
        // Options follow PROFILE in any order; --sessions needs a whole non-negative decimal
        // number, checked through end, so "--sessions 3x" or a missing count ends in usage(), and
        // a repeated --sessions keeps the last.
        for (int k = i + 2; k < argc; ++k) {
            char* end = nullptr;
            if (!strcmp(argv[k], "unformatted"))
                unformatted = true;
            else if (!strcmp(argv[k], "--closed"))
                closed = true;
            else if (!strcmp(argv[k], "--sessions") && k + 1 < argc && (sessions = strtol(argv[k + 1], &end, 10), *end == 0 && sessions >= 0))
                ++k;
            else
                return usage();
        }
    }
    // The lambda returns true only when it changed the state; rc and message carry the outcome out
    // of it.
    const bool ok = d.withState([&](State& s) {
        bool b = false;
        if (cmd == "insert") {
            // An unknown or missing profile name gives usage and exit status 2.
            const ProfileInfo* p = a1 ? profileByName(a1) : nullptr;
            if (!p) {
                rc = usage();
                return false;
            }
            // A disc with sessions: refused where libburn could not have
            // burned them.
            const bool daoOnly = p->sequential && !p->incremental && p->family == ProfileInfo::DVD;
            // The first matching refusal wins and nothing is inserted; daoOnly holds for a
            // sequential, non-incremental DVD profile, which in the table is only dvdrdl.
            if (sessions > 0 && unformatted && p->needsFormat)
                message = "a disc with sessions is formatted: unformatted and --sessions do not go together";
            else if (closed && sessions == 0)
                message = "--closed closes the last of the sessions: give --sessions N";
            else if (closed && !p->sequential)
                message = std::string("an overwritable ") + p->text + " cannot be closed";
            else if (daoOnly && sessions > 1)
                message = std::string("a ") + p->text + " takes one session only (Disc At Once, closed)";
            if (!message.empty()) {
                rc = 1;
                return false;
            }
            s.insert(*p);
            // unformatted only takes effect on a profile that needs formatting; elsewhere it is
            // accepted and ignored.
            if (unformatted && p->needsFormat)
                s.formatted = false;
            // The new disc starts with an empty image file.
            d.eraseData(0);
            // A daoOnly disc is always closed after burning, as the usage text promises.
            closed = closed || daoOnly;
            // The Settings constructor clears the delays, busy, mounted and faults in s right
            // here, after copying them, so they are cleared in the state this update leaves
            // behind.
            if (sessions > 0)
                kept.emplace_back(s);
            message = std::string("inserted ") + p->text;
            if (sessions > 0)
                message += ", " + std::to_string(sessions) + (sessions > 1 ? " sessions" : " session") + (closed ? ", closed" : "");
        } else if (cmd == "tray" && a1 && !strcmp(a1, "open")) {
            s.trayOpen = true;
            // The host opening the tray raises media event 3; the disc stays on the tray.
            s.mediaEvent = 3;
        } else if (cmd == "tray" && a1 && !strcmp(a1, "close")) {
            s.closeTray();
        } else if (cmd == "button") {
            // The button is refused while removal is prevented; otherwise it toggles the tray, and
            // opening this way raises media event 1 rather than the 3 of a host open.
            if (s.prevent) {
                message = "refused: medium removal is prevented";
                rc = 1;
                return false;
            }
            if (s.trayOpen) {
                s.closeTray();
            } else {
                s.trayOpen = true;
                s.mediaEvent = 1;
            }
        } else if (cmd == "remove") {
            // The disc can only be taken from an open tray.
            if (!s.trayOpen) {
                message = "the tray is closed";
                rc = 1;
                return false;
            }
            s.removeMedium();
        } else if (cmd == "busy" && onOff(a1, b)) {
            s.busy = b;
        } else if (cmd == "mount") {
            // Mounting needs a state that State::ready() accepts.
            if (!s.ready()) {
                message = "no disc to mount";
                rc = 1;
                return false;
            }
            s.mounted = true;
        } else if (cmd == "unmount") {
            s.mounted = false;
        } else if (cmd == "spinup" && a1) {
            // atoi does not check its input: a non-number sets 0.
            s.spinUp = atoi(a1);
        } else if (cmd == "closedelay" && a1) {
            s.closeDelay = atoi(a1);
        } else if (cmd == "fault" && a1 && !strcmp(a1, "write") && a2) {
            // The block number is taken as given; fault clear puts -1 back.
            s.faultWriteAt = atol(a2);
        } else if (cmd == "fault" && a1 && !strcmp(a1, "remove") && a2) {
            s.faultRemoveAt = atol(a2);
        } else if (cmd == "fault" && a1 && !strcmp(a1, "streaming") && onOff(a2, b)) {
            s.faultStreaming = b;
        } else if (cmd == "fault" && a1 && !strcmp(a1, "cdspeed") && onOff(a2, b)) {
            s.faultCdSpeed = b;
        } else if (cmd == "fault" && a1 && !strcmp(a1, "damage")) {
            if (s.tracks.empty()) {
                message = "no track to damage";
                rc = 1;
                return false;
            }
            s.tracks.back().damaged = true;
        } else if (cmd == "fault" && a1 && !strcmp(a1, "clear")) {
            s.faultWriteAt = s.faultRemoveAt = -1;
            s.faultStreaming = s.faultCdSpeed = false;
        } else if (cmd == "status") {
            // status prints the state and returns false, so nothing is written back.
            fputs(s.serialize().c_str(), stdout);
            return false;
        } else {
            rc = usage();
            return false;
        }
        return true;
    });
    if (!ok) {
        fprintf(stderr, "mmcctl: cannot lock the state folder %s\n", dir.c_str());
        return 1;
    }
    // Each successful command except status is appended to the folder's command log with its
    // arguments.
    if (rc == 0 && cmd != "status") {
        std::string line = "mmcctl";
        for (int k = i; k < argc; ++k)
            line += std::string(" ") + argv[k];
        d.log(line);
    }
    // The burn runs after withState has returned, outside the locked update, while xorriso drives
    // the shim on the same folder.
    if (rc == 0 && !kept.empty()) {
        rc = burnSessions(dir, sessions, closed);
        if (!d.withState([&](State& s) {
                // The snapshot is restored whether or not every session was burned.
                kept.front().restore(s);
                return true;
            })) {
            fprintf(stderr, "mmcctl: cannot lock the state folder %s\n", dir.c_str());
            return 1;
        }
        d.log(std::string("mmcctl insert: ") + std::to_string(sessions) + " sessions " + (rc ? "not all burned" : "burned"));
        // After a failed burn the "inserted" message is dropped; burnSessions has already printed
        // the reason.
        if (rc)
            message.clear();
    }
    // A message goes to stderr on failure, to stdout otherwise.
    if (!message.empty())
        fprintf(rc ? stderr : stdout, "%s\n", message.c_str());
    return rc;
}
