// What the program finds on its host only at run time: shared libraries
// loaded with dlopen, so the program starts and runs on machines without
// them and needs none of their headers to build; whether the terminal it
// runs on is a Linux virtual console, where the keyboard and the mouse are
// the console's own; and whether the session is Wayland's.
//
// Map: Libraries (load, find, keep); StandardErrorSilenced;
// OpenVirtualConsole, OnVirtualConsole; OnWayland.
#ifndef TACTIMO_TERMINAL_RUNTIME_H
#define TACTIMO_TERMINAL_RUNTIME_H

#include <dlfcn.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace terminal {

// The libraries one table of functions comes from. They are loaded with
// RTLD_LOCAL, so their symbols clash with nothing, and unloaded again when
// the object goes, unless Keep() found every function there.
class Libraries {
public:
    // All of them, or none (Loaded() false).
    explicit Libraries(std::initializer_list<const char*> names);
    ~Libraries();
    Libraries(const Libraries&) = delete;
    Libraries& operator=(const Libraries&) = delete;

    bool Loaded() const { return !handles_.empty(); }
    // `symbol` (a function, or a variable through a pointer) is `name` in
    // the library at `index` of the list; null, and Complete() false, when
    // it is missing.
    template <typename Symbol>
    void Find(size_t index, const char* name, Symbol& symbol) {
        symbol = Loaded() ? reinterpret_cast<Symbol>(dlsym(handles_[index], name)) : nullptr;
        if (symbol == nullptr) complete_ = false;
    }
    // Loaded, and every Find() so far found its symbol.
    bool Complete() const { return Loaded() && complete_; }
    // When Complete(), the libraries stay loaded for the rest of the run;
    // says whether they do.
    bool Keep() { return kept_ = Complete(); }

private:
    std::vector<void*> handles_;
    bool complete_ = true;
    bool kept_ = false;
};

// Standard error on /dev/null for the object's life, and back after. Such
// libraries write their troubles there ("Authorization required"), and while
// the program owns the screen that text would land in the middle of it.
class StandardErrorSilenced {
public:
    StandardErrorSilenced();
    ~StandardErrorSilenced();
    StandardErrorSilenced(const StandardErrorSilenced&) = delete;
    StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

private:
    int saved_ = -1;   // standard error as it was; -1 when it could not be moved
};

// The controlling terminal, open for reading and writing, when it is a
// virtual console; else -1.
int OpenVirtualConsole();
bool OnVirtualConsole();

// The environment says a Wayland session: XDG_SESSION_TYPE is "wayland", or
// WAYLAND_DISPLAY names a compositor. The compositor, not an X server, then
// owns the keyboard and the pointer the user sees, and DISPLAY, when set, is
// its XWayland.
bool OnWayland();

}  // namespace terminal

#endif
