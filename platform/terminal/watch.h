// tactimo --apply --watch on an X11 session: --apply's settings and report,
// then the settings kept for the rest of the session. X11 keeps the repeat
// and the pointer's matrix per device, and a keyboard or mouse that appears
// later (plugged in, back after a suspend, a KVM switch, xinput
// create-master) starts with the server's defaults; the watcher hears of it
// (xwire.h) and gives it the folder's settings. When the folder's control
// files change, it reads them again and sets every device.
//
// A good citizen: it waits in one ppoll with no deadline (no wake-up while
// nothing happens), every wait on the X server has the errands' bound, it
// ends with exit 0 and one line when the X server goes away and as the
// signal would on SIGTERM, SIGINT and SIGHUP. One runs per X display and
// folder: a lock file in $XDG_RUNTIME_DIR (or a folder of the user's own
// in /tmp), held with flock for as long as it runs.
//
// Where GNOME or Plasma keeps the repeat (keyrepeat.h), the desktop puts
// its own on every keyboard that appears, so the watcher leaves the repeat
// to it and keeps only the pointer's matrix.
//
// Map: WatchLock (LockFolder, Take); Watch.
#ifndef TACTIMO_TERMINAL_WATCH_H
#define TACTIMO_TERMINAL_WATCH_H

#include <string>
#include <sys/types.h>

namespace terminal {

// The lock of one watcher for a display and a folder.
class WatchLock {
public:
    WatchLock() = default;
    ~WatchLock();
    WatchLock(const WatchLock&) = delete;
    WatchLock& operator=(const WatchLock&) = delete;

    enum class Taken { Yes, Held, Failed };
    // Takes the lock for `display` (":1" and "unix:1.0" are one server) and
    // the folder at `folder` (its real path); Held with the holder's process
    // id in `holder` (0 when it has not written it yet), Failed with `error`.
    Taken Take(const std::string& display, const std::string& folder, pid_t& holder, std::string& error);

private:
    int fd_ = -1;
};

// Runs the watcher in the current directory (`folder` names it for
// messages) and returns its exit code, or dies of the signal that ended it.
int Watch(const std::string& folder);

}  // namespace terminal

#endif
