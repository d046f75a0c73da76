// Libraries loaded at run time, their quiet, and the virtual-console and
// Wayland checks (see runtime.h).
#include "platform/terminal/runtime.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace terminal {

// A failed load closes the libraries already opened and empties handles_, so Loaded() is false and
// Find() never indexes a partial list.
Libraries::Libraries(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            for (void* loaded : handles_) dlclose(loaded);
            handles_.clear();
            return;
        }
        handles_.push_back(handle);
    }
}

Libraries::~Libraries() {
    if (kept_) return;
    for (auto handle = handles_.rbegin(); handle != handles_.rend(); ++handle) dlclose(*handle);
}

StandardErrorSilenced::StandardErrorSilenced() {
    // Close-on-exec keeps the saved copy out of programs started meanwhile.
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    // Without /dev/null standard error was never moved, so the copy is dropped and -1 tells the
    // destructor to restore nothing.
    if (null < 0 && saved_ >= 0) {
        close(saved_);
        saved_ = -1;
    }
    if (null >= 0) close(null);
}

StandardErrorSilenced::~StandardErrorSilenced() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

// Only a virtual console answers the keyboard-type request.
int OpenVirtualConsole() {
    // /dev/tty is the controlling terminal even when standard input or output is redirected.
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    char type = 0;
    // On success the caller owns the descriptor and must close it, as OnVirtualConsole() does.
    if (ioctl(fd, KDGKBTYPE, &type) == 0) return fd;
    close(fd);
    return -1;
}

bool OnVirtualConsole() {
    int fd = OpenVirtualConsole();
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool OnWayland() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Either variable is enough: type "x11" with WAYLAND_DISPLAY "wayland-0" gives true, while an
    // empty WAYLAND_DISPLAY counts as unset.
    return (type && std::strcmp(type, "wayland") == 0) || (wayland && *wayland);
}

}  // namespace terminal
