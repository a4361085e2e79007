// mmcctl: the emulated drive's control program. It changes the drive in a
// state folder (-s DIR, or MMCDRIVE_STATE) as a person at the drive would:
// media in and out, the tray and its button, another program holding the
// drive, mounting, delays and faults.
#include "model.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace mmcdrive;

namespace
{
const char* kUsage =
    "usage: mmcctl [-s STATEDIR] COMMAND [ARGS]\n"
    "  init                      a drive with a closed, empty tray (creates the folder)\n"
    "  insert PROFILE [unformatted]  a new disc, tray closed; PROFILE is one of:\n"
    "                            %s\n"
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

int usage()
{
    std::string names;
    for (const ProfileInfo& p : profiles())
        names += std::string(p.name) + " ";
    fprintf(stderr, kUsage, names.c_str());
    return 2;
}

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
} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    std::string dir = getenv("MMCDRIVE_STATE") ? getenv("MMCDRIVE_STATE") : "";
    if (i + 1 < argc && !strcmp(argv[i], "-s")) {
        dir = argv[i + 1];
        i += 2;
    }
    if (dir.empty() || i >= argc)
        return usage();
    const std::string cmd = argv[i];
    const char* a1 = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* a2 = i + 2 < argc ? argv[i + 2] : nullptr;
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
    const bool ok = d.withState([&](State& s) {
        bool b = false;
        if (cmd == "insert") {
            const ProfileInfo* p = a1 ? profileByName(a1) : nullptr;
            if (!p) {
                rc = usage();
                return false;
            }
            s.insert(*p);
            if (a2 && !strcmp(a2, "unformatted") && p->needsFormat)
                s.formatted = false;
            d.eraseData(0);
            message = std::string("inserted ") + p->text;
        } else if (cmd == "tray" && a1 && !strcmp(a1, "open")) {
            s.trayOpen = true;
            s.mediaEvent = 3;
        } else if (cmd == "tray" && a1 && !strcmp(a1, "close")) {
            if (s.trayOpen && s.medium) {
                s.notReady = s.spinUp;
                s.notReadyAscq = 1;
                s.spinning = true;
                s.mediaEvent = 2;
            }
            s.trayOpen = false;
        } else if (cmd == "button") {
            if (s.prevent) {
                message = "refused: medium removal is prevented";
                rc = 1;
                return false;
            }
            if (s.trayOpen) {
                s.trayOpen = false;
                if (s.medium) {
                    s.notReady = s.spinUp;
                    s.notReadyAscq = 1;
                    s.spinning = true;
                    s.mediaEvent = 2;
                }
            } else {
                s.trayOpen = true;
                s.mediaEvent = 1;
            }
        } else if (cmd == "remove") {
            if (!s.trayOpen) {
                message = "the tray is closed";
                rc = 1;
                return false;
            }
            s.removeMedium();
        } else if (cmd == "busy" && onOff(a1, b)) {
            s.busy = b;
        } else if (cmd == "mount") {
            if (!s.ready()) {
                message = "no disc to mount";
                rc = 1;
                return false;
            }
            s.mounted = true;
        } else if (cmd == "unmount") {
            s.mounted = false;
        } else if (cmd == "spinup" && a1) {
            s.spinUp = atoi(a1);
        } else if (cmd == "closedelay" && a1) {
            s.closeDelay = atoi(a1);
        } else if (cmd == "fault" && a1 && !strcmp(a1, "write") && a2) {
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
    if (!message.empty())
        fprintf(rc ? stderr : stdout, "%s\n", message.c_str());
    if (rc == 0 && cmd != "status")
        d.log(std::string("mmcctl ") + cmd + (a1 ? std::string(" ") + a1 : "") + (a2 ? std::string(" ") + a2 : ""));
    return rc;
}
