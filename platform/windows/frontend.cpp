// The Windows program's front end for the host program (platform/host/
// frontend.h): this console as the full-screen part's screen, keys, mouse
// and clock, the current folder as the disk, and Windows' own keyboard and
// pointer settings as the places outside the program.
#include "platform/host/frontend.h"
#include "platform/host/options.h"

#include <windows.h>

#include <memory>
#include <optional>

#include "platform/windows/console.h"
#include "platform/windows/devices.h"
#include "platform/windows/disk.h"
#include "platform/windows/screen.h"
#include "platform/windows/settings.h"
#include "platform/windows/text.h"

namespace host {

namespace {

class ConsoleFullScreen : public FullScreen {
public:
    bool Open(std::string& error) { return console_.Open(error); }
    void Enter() override {
        console_.Enter();
        screen_.emplace(console_.Buffer());
        devices_.emplace(console_, *screen_);
    }
    model::Devices& Devices() override { return *devices_; }
    // The console reports the mouse wherever Windows has one.
    bool MouseReporting() const override { return GetSystemMetrics(SM_CMOUSEBUTTONS) >= 2; }
    void Draw(model::Machine& machine) override { screen_->Draw(machine, console_.WindowSize()); }
    void Leave() override { console_.Leave(); }
    const KeyRepeatTarget& Repeat() const override { return devices_->Repeat(); }
    // Windows takes the pointer's speed from the program itself.
    std::string MouseClosingLine() const override { return ""; }
    // What the steps handed to Windows is made first, as far as the bound
    // allows: Ctrl+C leaves Windows at the last setting shown.
    [[noreturn]] void DieOf(int signal) override {
        windows::FinishChanges();
        windows::Console::DieOf(signal);
    }

private:
    windows::Console console_;
    std::optional<windows::Screen> screen_;                // made on entering full screen
    std::optional<windows::ConsoleDevices> devices_;
};

}  // namespace

std::unique_ptr<FullScreen> OpenFullScreen(std::string& error) {
    auto fullScreen = std::make_unique<ConsoleFullScreen>();
    if (!fullScreen->Open(error)) return nullptr;
    return fullScreen;
}

std::unique_ptr<model::Disk> OpenCurrentFolder(std::string& error) {
    auto disk = std::make_unique<windows::FolderDisk>();
    if (!disk->Ok()) {
        error = windows::ErrorText(disk->Error());
        return nullptr;
    }
    return disk;
}

// --apply's: its report says what Windows took.
std::unique_ptr<KeyRepeatTarget> SessionKeyRepeat() { return std::make_unique<windows::KeyRepeat>(true); }
std::unique_ptr<PointerTarget> SessionPointer() { return std::make_unique<windows::PointerSpeed>(true); }

// The front end waits on no other program (the notice of a changed setting
// that SystemParametersInfoW sends is Windows' own).
std::vector<std::string> Unanswered() { return {}; }

std::string FinishChanges() {
    return windows::FinishChanges() ? "" : "Windows did not take the last change in time";
}

// Windows keeps its keyboard and pointer settings for every device itself,
// so there is nothing to watch.
int WatchControlFiles(const std::string&) { return UsageExitCode; }
std::string WatchUnavailable() {
    return "option '--watch' is for X11 on Linux: Windows keeps the settings for every keyboard and mouse itself";
}

bool EnterDirectory(const std::string& directory, std::string& error) {
    if (SetCurrentDirectoryW(windows::Wide(directory).c_str())) return true;
    error = windows::ErrorText(GetLastError());
    return false;
}

bool WriteText(std::FILE* stream, const std::string& text) { return windows::WriteStream(stream, text); }

// The console cannot be made larger by a program in it: the user enlarges
// the window. Windows keeps its settings across log-ins itself, so --apply
// is for setting them again, not for a log-in step. No manual page: the
// manual is the text beside the program.
const HelpWords& FrontEndHelp() {
    static const HelpWords words = {
        "console window", "folder",
        "Ctrl+C, Ctrl+Break or closing the window leaves without saving. Keys\n"
        "typed ahead are thrown away before each key is read, as on DOS: of a\n"
        "paste or a burst, only the first acts. The program cannot enlarge the\n"
        "console: in a window smaller than 80x25 it waits until you enlarge it,\n"
        "or press Esc to leave without saving.\n",
        "  --apply    set the keyboard and the mouse from the control files, print\n"
        "             what went where, and exit; no screens and no console needed\n"
        "             (Windows keeps its settings itself; to set them again:\n"
        "             tactimo -C %USERPROFILE%\\tactimo --apply)\n",
        "no console to run in",
        "More in TACTIMO.TXT, beside tactimo.exe.",
    };
    return words;
}

}  // namespace host
