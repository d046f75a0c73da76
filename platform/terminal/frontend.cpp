// The Linux program's front end for the host program (platform/host/
// frontend.h): this terminal as the full-screen part's screen, keys, mouse
// and clock, the current directory as the disk, and the session's X server,
// desktop settings or console as the places outside the program.
#include "platform/host/frontend.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <optional>

#include "platform/host/apply.h"
#include "platform/terminal/devices.h"
#include "platform/terminal/errand.h"
#include "platform/terminal/keyrepeat.h"
#include "platform/terminal/pointer.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/tty.h"
#include "platform/terminal/xserver.h"
#include "platform/terminal/watch.h"

namespace host {

namespace {

// Glyphs need a UTF-8 character set whatever the user's locale; the C.UTF-8
// locale has it everywhere.
void UseUtf8() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

class TerminalFullScreen : public FullScreen {
public:
    bool Open(std::string& error) { return tty_.Open(error); }
    void Enter() override {
        tty_.Enter();
        screen_.Start(tty_.Descriptor(), !tty_.Controlling());
        devices_.emplace(tty_, screen_);
    }
    model::Devices& Devices() override { return *devices_; }
    bool MouseReporting() const override { return tty_.MouseReporting(); }
    void Draw(model::Machine& machine) override { screen_.Draw(machine); }
    void Leave() override { tty_.Leave(); }
    const KeyRepeatTarget& Repeat() const override { return devices_->Repeat(); }
    std::string MouseClosingLine() const override {
        std::string kept = devices_->Pointer().DesktopKeeps();
        return devices_->RatiosGiven() && !kept.empty() ? "Mouse: " + kept : "";
    }
    [[noreturn]] void DieOf(int signal) override { terminal::Tty::DieOf(signal); }

private:
    terminal::Tty tty_;
    terminal::Screen screen_;
    std::optional<terminal::TerminalDevices> devices_;   // made on entering full screen
};

}  // namespace

std::unique_ptr<FullScreen> OpenFullScreen(std::string& error) {
    UseUtf8();
    auto fullScreen = std::make_unique<TerminalFullScreen>();
    if (!fullScreen->Open(error)) return nullptr;
    return fullScreen;
}

std::unique_ptr<model::Disk> OpenCurrentFolder(std::string& error) {
    auto disk = std::make_unique<model::HostDisk>(".");
    if (!disk->Ok()) {
        error = std::strerror(disk->Error());
        return nullptr;
    }
    return disk;
}

std::unique_ptr<KeyRepeatTarget> SessionKeyRepeat() { return std::make_unique<terminal::KeyRepeat>(); }
std::unique_ptr<PointerTarget> SessionPointer() { return std::make_unique<terminal::PointerSpeed>(); }
std::vector<std::string> Unanswered() {
    std::vector<std::string> lines;
    // Every X server this program connects to is DISPLAY's.
    for (const std::string& who : terminal::XServersUnreachable()) lines.push_back(UnreachableLine(who, "DISPLAY"));
    for (const std::string& who : terminal::Silent()) lines.push_back(NoAnswerLine(who));
    return lines;
}
// Each setting is made in its step.
std::string FinishChanges() { return ""; }

const HelpWords& FrontEndHelp() {
    static const HelpWords words = {
        "terminal", "directory",
        "Ctrl-C leaves without saving. Keys typed ahead are thrown away before\n"
        "each key is read, as on DOS: of a paste or a burst, only the first acts.\n"
        "In a terminal smaller than 80x25 the program asks it to grow; where it\n"
        "does not, enlarge the window, or press Esc to leave without saving.\n",
        "  --apply    set the keyboard and the mouse from the control files, print\n"
        "             what went where, and exit; no screens and no terminal needed\n"
        "             (for a login script: tactimo -C ~/.config/tactimo --apply)\n"
        "  --watch    with --apply, on X11: stay, give every keyboard and pointer\n"
        "             that appears the settings, and read the control files again\n"
        "             when they change; exit 1 when a watcher for the display and\n"
        "             directory already runs\n",
        "no usable terminal (no tty; TERM unset, dumb or unknown)",
        "More in tactimo(1).",
    };
    return words;
}

int WatchControlFiles(const std::string& folder) { return terminal::Watch(folder); }
std::string WatchUnavailable() { return ""; }

bool EnterDirectory(const std::string& directory, std::string& error) {
    if (chdir(directory.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

// The terminal and files take UTF-8 as it is.
bool WriteText(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace host
