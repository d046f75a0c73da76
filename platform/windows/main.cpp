// tactimo.exe: the program running on the model PC, with this console as
// its screen and keyboard, the console's mouse as its mouse, the performance
// counter as its timer and the current folder as its disk; or, with --apply,
// only its control files applied, with no console at all. The arguments are
// taken as Windows has them, in UTF-16, and handed on in UTF-8.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/host/program.h"
#include "platform/windows/text.h"

int main() {
    // Ctrl+C as a control event whatever the parent left: a parent that
    // ignores it (SetConsoleCtrlHandler(NULL, TRUE)) passes that on.
    SetConsoleCtrlHandler(nullptr, FALSE);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(windows::Utf8(wide[i]));
    LocalFree(wide);
    // The program's name as the Linux program has it, for getopt's messages.
    if (!arguments.empty()) arguments[0] = "tactimo";
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return host::Main(int(arguments.size()), argv.data());
}
