// The Windows program's end-to-end driver, run under Wine in a terminal: it
// starts tactimo.exe in its own console (the handles inherited, no new
// console), types into the console's input with WriteConsoleInputW (key and
// mouse records), reads the screen cell by cell, attributes included, with
// ReadConsoleOutputW, and reads Windows' settings back with
// SystemParametersInfoW and from the registry. Wine's drawing into the
// terminal is never looked at: it garbles some colours.
//
//   driver SCRIPT LOG
// SCRIPT has one step a line (below); the first step that fails ends the
// run with exit code 1, its reason and the screen in LOG.
//   start [>FILE] COMMAND LINE   tactimo.exe started (standard output to FILE)
//   shows TEXT                   the screen comes to hold TEXT
//   line N TEXT                  row N (from 1) comes to read TEXT, blanks after it aside
//   key NAME [COUNT [MS]]        a key: a character, or Esc, Enter, Tab, Up, Down,
//                                Left, Right, F1, AltK (Alt and a letter), Shift-Tab;
//                                COUNT times, MS apart and MS after the step before (300)
//   mouse COLUMN ROW BUTTONS     the mouse at a cell (from 0), buttons held (1 left, 2 right)
//   same FILE                    the screen is, cell for cell, a screen the Linux
//                                tests keep (tmux's capture with colours)
//   size COLUMNS ROWS            the program's screen buffer and window resized
//   ignore-interrupt             the programs started after it inherit Ctrl+C ignored
//                                (SetConsoleCtrlHandler(NULL, TRUE)), as from a parent
//                                that ignores it
//   takes-interrupt              the program running does not ignore Ctrl+C, as Windows
//                                holds that for it (its process parameters' console
//                                flags; Wine 8 keeps an inherited ignore elsewhere too,
//                                so an interrupt after ignore-interrupt does not reach it)
//   interrupt                    Ctrl+C to every process of the console (Wine makes
//                                no Ctrl+Break, from this call or from the key)
//   ended CODE                   the program ends with CODE (decimal, or 0x...)
//   keyboard DELAY SPEED         Windows' keyboard delay and speed, both ways
//   pointer SPEED                Windows' pointer speed, both ways
//   files NAMES...               the folder's *.KBS and *.MSS files, sorted
//   restored                     the console's input mode and screen as before the start
//   text N TEXT                  row N of the console's own screen (the closing lines)
//   settings DELAY SPEED POINTER Windows' settings set beforehand
//   cell ROW COLUMN ATTRIBUTE    a cell (from 1) comes to have the attribute (hex)
//   wait MS                      a pause (only where nothing can be waited for)
//   remove NAMES...              files deleted from the folder
//   repeat N ... end             the steps between, N times over
#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

FILE* Log = nullptr;
HANDLE Program = nullptr;
DWORD InputModeBefore = 0;
const wchar_t Marker[] = L"driver's own screen";

HANDLE Open(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

std::wstring Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &text[0], length, nullptr, nullptr);
    return text;
}

// The active screen buffer's top 25 rows of 80 cells (CONOUT$ opened anew:
// the program may have made another buffer active).
struct Cells {
    CHAR_INFO At[25][80];
    bool Ok = false;
};
Cells Read() {
    Cells cells;
    HANDLE out = Open(L"CONOUT$");
    SMALL_RECT area = {0, 0, 79, 24};
    cells.Ok = ReadConsoleOutputW(out, &cells.At[0][0], COORD{80, 25}, COORD{0, 0}, &area) != FALSE;
    CloseHandle(out);
    return cells;
}

std::string Row(const Cells& cells, int row) {
    std::wstring text;
    for (int column = 0; column < 80; ++column) text += cells.At[row][column].Char.UnicodeChar;
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return Utf8(text);
}

void Dump(const Cells& cells) {
    for (int row = 0; row < 25; ++row) {
        std::fprintf(Log, "%2d|%s\n", row + 1, Row(cells, row).c_str());
    }
    std::fprintf(Log, "attributes:\n");
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) std::fprintf(Log, "%02X", cells.At[row][column].Attributes & 0xFF);
        std::fprintf(Log, "\n");
    }
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(Log, "FAIL: %s\n--- screen:\n", why.c_str());
    Dump(Read());
    std::fclose(Log);
    if (Program) TerminateProcess(Program, 99);
    std::exit(1);
}

// Polls `done` every 20 ms for up to 5 s: a guard against a hang, not a timing check.
template <typename Done> bool Within(Done done) {
    for (ULONGLONG end = GetTickCount64() + 5000; GetTickCount64() < end; Sleep(20))
        if (done()) return true;
    return done();
}

void Input(const INPUT_RECORD* records, DWORD count) {
    HANDLE in = Open(L"CONIN$");
    DWORD written = 0;
    if (!WriteConsoleInputW(in, records, count, &written) || written != count) Fail("WriteConsoleInputW failed");
    CloseHandle(in);
}

INPUT_RECORD KeyRecord(bool down, WORD virtualKey, WORD scan, wchar_t character, DWORD state) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
}

// A key as a US keyboard sends it: its press and its release.
void Key(const std::string& name) {
    struct Named {
        const char* Name;
        WORD VirtualKey, Scan;
        wchar_t Character;
        DWORD State;
    };
    static const Named Keys[] = {
        {"Esc", VK_ESCAPE, 0x01, 27, 0},        {"Enter", VK_RETURN, 0x1C, 13, 0},
        {"Tab", VK_TAB, 0x0F, 9, 0},            {"Shift-Tab", VK_TAB, 0x0F, 9, SHIFT_PRESSED},
        {"Up", VK_UP, 0x48, 0, ENHANCED_KEY},   {"Down", VK_DOWN, 0x50, 0, ENHANCED_KEY},
        {"Left", VK_LEFT, 0x4B, 0, ENHANCED_KEY}, {"Right", VK_RIGHT, 0x4D, 0, ENHANCED_KEY},
        {"F1", VK_F1, 0x3B, 0, 0},              {"AltK", 'K', 0x25, L'k', LEFT_ALT_PRESSED},
    };
    for (const Named& key : Keys) {
        if (name != key.Name) continue;
        INPUT_RECORD records[2] = {KeyRecord(true, key.VirtualKey, key.Scan, key.Character, key.State),
                                   KeyRecord(false, key.VirtualKey, key.Scan, key.Character, key.State)};
        Input(records, 2);
        return;
    }
    // A letter or a digit, from the US layout's scan codes (the driver
    // keeps clear of user32: see FreshSettings).
    static const char Rows[] = "1234567890\0\0\0\0qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    char lower = char(std::tolower(name[0]));
    const char* at = name.size() == 1 && lower != 0 ? static_cast<const char*>(std::memchr(Rows, lower, sizeof Rows)) : nullptr;
    if (!at) Fail("no key named " + name);
    WORD scan = WORD(0x02 + (at - Rows));
    WORD virtualKey = WORD(std::toupper(lower));
    DWORD state = std::isupper(name[0]) ? SHIFT_PRESSED : 0;
    INPUT_RECORD records[2] = {KeyRecord(true, virtualKey, scan, wchar_t(name[0]), state),
                               KeyRecord(false, virtualKey, scan, wchar_t(name[0]), state)};
    Input(records, 2);
}

void Mouse(int column, int row, DWORD buttons) {
    INPUT_RECORD record = {};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = COORD{SHORT(column), SHORT(row)};
    record.Event.MouseEvent.dwButtonState = buttons;
    record.Event.MouseEvent.dwEventFlags = buttons ? 0 : MOUSE_MOVED;
    Input(&record, 1);
}

// ---- A screen the Linux tests keep: tmux's capture-pane -e, ANSI colours
// or the fixed colours of 256 (38;5;N, 48;5;N) in SGR sequences that carry
// from one row to the next; a row's trailing blanks are left out (they have
// the colours in force at its end).
struct Kept {
    wchar_t Character[25][80];
    int Foreground[25][80], Background[25][80];   // CGA numbers; -1: the terminal's default
};

// ANSI colour numbers to CGA ones: red and blue trade places.
int CgaOf(int ansi) { return (ansi & 0x0A) | (ansi & 1) << 2 | (ansi & 4) >> 2; }
// The fixed colour the Linux program shows each CGA colour in, to the CGA
// number; -1 for any other.
int CgaOfFixed(int fixed) {
    static const int Fixed[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int cga = 0; cga < 16; ++cga)
        if (Fixed[cga] == fixed) return cga;
    return -1;
}

bool Load(const std::string& path, Kept& kept) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    int foreground = -1, background = -1;
    for (int row = 0; row < 25; ++row) {
        if (!std::getline(in, line)) line.clear();
        std::wstring text = Wide(line);
        int column = 0;
        for (size_t i = 0; i < text.size();) {
            if (text[i] == 0x1B && i + 1 < text.size() && text[i + 1] == L'[') {
                size_t end = text.find(L'm', i);
                if (end == std::wstring::npos) return false;
                std::wstringstream parameters(text.substr(i + 2, end - i - 2));
                std::wstring parameter;
                while (std::getline(parameters, parameter, L';')) {
                    int n = parameter.empty() ? 0 : std::stoi(parameter);
                    std::wstring kind, index;
                    if ((n == 38 || n == 48) && std::getline(parameters, kind, L';') && kind == L"5" &&
                        std::getline(parameters, index, L';')) {
                        (n == 38 ? foreground : background) = CgaOfFixed(std::stoi(index));
                        continue;
                    }
                    if (n == 0) foreground = background = -1;
                    else if (n >= 30 && n <= 37) foreground = CgaOf(n - 30);
                    else if (n == 39) foreground = -1;
                    else if (n >= 40 && n <= 47) background = CgaOf(n - 40);
                    else if (n == 49) background = -1;
                    else if (n >= 90 && n <= 97) foreground = CgaOf(n - 90) | 8;
                    else if (n >= 100 && n <= 107) background = CgaOf(n - 100) | 8;
                }
                i = end + 1;
                continue;
            }
            if (column < 80) {
                kept.Character[row][column] = text[i];
                kept.Foreground[row][column] = foreground;
                kept.Background[row][column] = background;
                ++column;
            }
            ++i;
        }
        for (; column < 80; ++column) {
            kept.Character[row][column] = L' ';
            kept.Foreground[row][column] = foreground;
            kept.Background[row][column] = background;
        }
    }
    return true;
}

// Every character and background; the foreground of every cell that shows
// one (a blank's is invisible, and tmux keeps whatever erased it).
std::string Difference(const Cells& cells, const Kept& kept) {
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const CHAR_INFO& cell = cells.At[row][column];
            int foreground = cell.Attributes & 0x0F, background = (cell.Attributes >> 4) & 0x0F;
            wchar_t character = kept.Character[row][column];
            int keptBackground = kept.Background[row][column] < 0 ? 0 : kept.Background[row][column];
            int keptForeground = kept.Foreground[row][column] < 0 ? 7 : kept.Foreground[row][column];
            bool blank = character == L' ';
            if (cell.Char.UnicodeChar != character || background != keptBackground ||
                (!blank && foreground != keptForeground)) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "row %d column %d: U+%04X attribute %02X, kept U+%04X foreground %d background %d",
                              row + 1, column + 1, unsigned(cell.Char.UnicodeChar), unsigned(cell.Attributes & 0xFF),
                              unsigned(character), keptForeground, keptBackground);
                return text;
            }
        }
    return "";
}

// ---- Windows' settings, from SystemParametersInfoW and the registry.
std::wstring Registry(const wchar_t* key, const wchar_t* value) {
    wchar_t data[64] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"(none)";
    return data;
}

// The driver itself with `arguments`, its standard output in `output`;
// false when it did not end within a bound. Windows' settings are read and
// set in such a process of their own: Wine keeps a process's own copy of
// them once read, which another program's changes do not reach.
bool Child(const std::wstring& arguments, std::string& text) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Its output in a file of its own.
    wchar_t folder[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    if (!GetTempFileNameW(folder, L"drv", 0, name)) return false;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
    PROCESS_INFORMATION process;
    bool started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(file);
    bool ended = false;
    if (started) {
        ended = WaitForSingleObject(process.hProcess, 5000) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    std::ifstream in(name);
    std::getline(in, text);
    in.close();
    DeleteFileW(name);
    return ended;
}

bool FreshSettings(UINT& delay, UINT& speed, UINT& pointer) {
    std::string text;
    return Child(L"--settings", text) && std::sscanf(text.c_str(), "%u %u %u", &delay, &speed, &pointer) == 3;
}

// Whether the process ignores Ctrl+C: bit 0 of ConsoleFlags in its process
// parameters (after their lengths, flags and the console handle), which
// SetConsoleCtrlHandler(NULL, ...) sets and children inherit.
bool IgnoresInterrupt(HANDLE process, bool& ignores) {
    PROCESS_BASIC_INFORMATION basic = {};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return false;
    PEB peb;
    ULONG flags = 0;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &read) ||
        !ReadProcessMemory(process, reinterpret_cast<const char*>(peb.ProcessParameters) + 24, &flags, sizeof flags,
                           &read))
        return false;
    ignores = (flags & 1) != 0;
    return true;
}

void Expect(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

std::string Files() {
    std::vector<std::string> names;
    for (const wchar_t* pattern : {L"*.KBS", L"*.MSS"}) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(pattern, &data);
        if (search == INVALID_HANDLE_VALUE) continue;
        do names.push_back(Utf8(data.cFileName));
        while (FindNextFileW(search, &data));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

void Start(std::string rest) {
    std::string output;
    if (!rest.empty() && rest[0] == '>') {
        size_t space = rest.find(' ');
        output = rest.substr(1, space - 1);
        rest = rest.substr(space + 1);
    }
    // A mark on the driver's own screen, to see it back after the run.
    HANDLE out = Open(L"CONOUT$");
    DWORD done;
    FillConsoleOutputCharacterW(out, L' ', 80 * 25, COORD{0, 0}, &done);
    WriteConsoleOutputCharacterW(out, Marker, DWORD(wcslen(Marker)), COORD{0, 24}, &done);
    SetConsoleCursorPosition(out, COORD{0, 0});
    CloseHandle(out);
    HANDLE in = Open(L"CONIN$");
    GetConsoleMode(in, &InputModeBefore);
    CloseHandle(in);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    HANDLE file = nullptr;
    if (!output.empty()) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        file = CreateFileW(Wide(output).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = file;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring command = Wide(rest);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        Fail("cannot start " + rest);
    if (file) CloseHandle(file);
    CloseHandle(process.hThread);
    Program = process.hProcess;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--set") {
        UINT delay = UINT(std::atoi(argv[2])), speed = UINT(std::atoi(argv[3])), pointer = UINT(std::atoi(argv[4]));
        SystemParametersInfoW(SPI_SETKEYBOARDDELAY, delay, nullptr, SPIF_UPDATEINIFILE);
        SystemParametersInfoW(SPI_SETKEYBOARDSPEED, speed, nullptr, SPIF_UPDATEINIFILE);
        SystemParametersInfoW(SPI_SETMOUSESPEED, pointer, reinterpret_cast<void*>(uintptr_t(pointer)), SPIF_UPDATEINIFILE);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--settings") {
        UINT delay = 0, speed = 0;
        int pointer = 0;
        SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
        SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
        SystemParametersInfoW(SPI_GETMOUSESPEED, 0, &pointer, 0);
        std::printf("%u %u %d\n", delay, speed, pointer);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: driver SCRIPT LOG\n");
        return 2;
    }
    Log = std::fopen(argv[2], "wb");
    std::ifstream script(argv[1]);
    if (!Log || !script) return 2;
    std::vector<std::string> lines;
    for (std::string line; std::getline(script, line);) lines.push_back(line);
    // The open repeats: the line after each one's "repeat", and the times left.
    std::vector<std::pair<size_t, int>> repeats;
    // Ctrl+C is for the program; the driver goes on (a handler of its own:
    // ignoring Ctrl+C outright would pass on to the program).
    SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    for (size_t at = 0; at < lines.size(); ++at) {
        std::string line = lines[at];
        int number = int(at + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::fprintf(Log, "%d: %s\n", number, line.c_str());
        std::fflush(Log);
        std::istringstream words(line);
        std::string step, rest;
        words >> step;
        std::getline(words >> std::ws, rest);
        if (step == "start") {
            Start(rest);
        } else if (step == "shows") {
            std::wstring text = Wide(rest);
            if (!Within([&] {
                       Cells cells = Read();
                       for (int row = 0; row < 25; ++row)
                           if (Wide(Row(cells, row)).find(text) != std::wstring::npos) return true;
                       return false;
                   }))
                   Fail("the screen never showed '" + rest + "'");
        } else if (step == "line" || step == "text") {
            size_t space = rest.find(' ');
            std::string text = space == std::string::npos ? "" : rest.substr(space + 1);
            int row = std::atoi(rest.c_str());
            std::string got;
            if (!Within([&] { return (got = Row(Read(), row - 1)) == text; }))
                   Fail("row " + std::to_string(row) + " reads '" + got + "', not '" + text + "'");
        } else if (step == "repeat") {
            repeats.push_back({at, std::atoi(rest.c_str())});
        } else if (step == "end") {
            Expect(!repeats.empty(), "end without repeat");
            if (--repeats.back().second > 0) at = repeats.back().first;
            else repeats.pop_back();
        } else if (step == "key") {
            // The program empties the keyboard buffer around each step it
            // takes (after showing its change, for a tick): a key sent
            // meanwhile is lost, as on a PC. So the next key waits a while.
            std::istringstream parts(rest);
            std::string name;
            int count = 1, apart = 300;
            parts >> name;
            if (!(parts >> count)) count = 1;
            else if (!(parts >> apart)) apart = 300;
            for (int i = 0; i < std::max(count, 1); ++i) {
                Sleep(DWORD(apart));
                Key(name);
            }
        } else if (step == "mouse") {
            int column, row;
            unsigned buttons;
            std::istringstream(rest) >> column >> row >> buttons;
            Mouse(column, row, buttons);
        } else if (step == "same") {
            Kept kept;
            Expect(Load(rest, kept), "cannot read " + rest);
            std::string difference;
            if (!Within([&] { return (difference = Difference(Read(), kept)).empty(); }))
                   Fail("the screen is not, cell for cell, " + rest + ": " + difference);
        } else if (step == "size") {
            int columns, rows;
            std::istringstream(rest) >> columns >> rows;
            HANDLE out = Open(L"CONOUT$");
            CONSOLE_SCREEN_BUFFER_INFO info;
            GetConsoleScreenBufferInfo(out, &info);
            SMALL_RECT window = {0, 0, SHORT(std::min<int>(columns, info.dwSize.X) - 1),
                                 SHORT(std::min<int>(rows, info.dwSize.Y) - 1)};
            // Shrinking: the window first; growing: the buffer first.
            SetConsoleWindowInfo(out, TRUE, &window);
            Expect(SetConsoleScreenBufferSize(out, COORD{SHORT(columns), SHORT(rows)}) != FALSE, "cannot resize");
            window = {0, 0, SHORT(columns - 1), SHORT(rows - 1)};
            SetConsoleWindowInfo(out, TRUE, &window);
            CloseHandle(out);
        } else if (step == "takes-interrupt") {
            bool ignores = true;
            Expect(Program && IgnoresInterrupt(Program, ignores), "cannot read the program's process parameters");
            Expect(!ignores, "the program ignores Ctrl+C");
        } else if (step == "ignore-interrupt") {
            Expect(SetConsoleCtrlHandler(nullptr, TRUE) != FALSE, "cannot ignore Ctrl+C");
        } else if (step == "interrupt") {
            Expect(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE, "GenerateConsoleCtrlEvent failed");
        } else if (step == "ended") {
            DWORD expected = std::strtoul(rest.c_str(), nullptr, 0), code = 0;
            Expect(Program && WaitForSingleObject(Program, 5000) == WAIT_OBJECT_0, "the program did not end");
            GetExitCodeProcess(Program, &code);
            CloseHandle(Program);
            Program = nullptr;
            char text[80];
            std::snprintf(text, sizeof text, "the exit code is %lu (0x%lX), not %lu", code, code, expected);
            Expect(code == expected, text);
        } else if (step == "keyboard" || step == "pointer") {
            unsigned delay = 0, speed = 0;
            if (step == "keyboard") std::istringstream(rest) >> delay >> speed;
            else std::istringstream(rest) >> speed;
            // The program sets them while it runs: polled.
            std::string seen;
            bool keyboard = step == "keyboard";
            if (!Within([&] {
                       UINT gotDelay = delay, gotSpeed = speed, gotPointer = speed;
                       if (!FreshSettings(gotDelay, gotSpeed, gotPointer)) return false;
                       std::wstring registryDelay = keyboard ? Registry(L"Control Panel\\Keyboard", L"KeyboardDelay") : L"";
                       std::wstring registry = keyboard ? Registry(L"Control Panel\\Keyboard", L"KeyboardSpeed")
                                                        : Registry(L"Control Panel\\Mouse", L"MouseSensitivity");
                       UINT got = keyboard ? gotSpeed : gotPointer;
                       seen = "SystemParametersInfoW " + (keyboard ? std::to_string(gotDelay) + " " : "") +
                              std::to_string(got) + ", registry " + Utf8(registryDelay) + " " + Utf8(registry);
                       return got == speed && registry == std::to_wstring(speed) &&
                              (!keyboard || (gotDelay == delay && registryDelay == std::to_wstring(delay)));
                   }))
                   Fail(step + " " + rest + " expected; " + seen);
        } else if (step == "settings") {
            std::string ignored;
            Expect(Child(L"--set " + Wide(rest), ignored), "cannot set the settings");
        } else if (step == "files") {
            std::string files = Files();
            Expect(files == rest, "the control files are '" + files + "', not '" + rest + "'");
        } else if (step == "restored") {
            HANDLE in = Open(L"CONIN$");
            DWORD mode = 0;
            GetConsoleMode(in, &mode);
            CloseHandle(in);
            char text[80];
            std::snprintf(text, sizeof text, "the input mode is %lX, not %lX as before", mode, InputModeBefore);
            Expect(mode == InputModeBefore, text);
            Expect(Row(Read(), 24) == Utf8(Marker), "the driver's own screen is not back");
        } else if (step == "cell") {
            int row = 0, column = 0;
            unsigned attribute = 0;
            std::istringstream(rest) >> row >> column >> std::hex >> attribute;
            unsigned got = 0;
            if (!Within([&] { return (got = Read().At[row - 1][column - 1].Attributes & 0xFF) == attribute; }))
                   Fail("row " + std::to_string(row) + " column " + std::to_string(column) + " has attribute " +
                       std::to_string(got) + ", not " + std::to_string(attribute));
        } else if (step == "wait") {
            Sleep(DWORD(std::atoi(rest.c_str())));
        } else if (step == "remove") {
            std::istringstream names(rest);
            for (std::string name; names >> name;) Expect(DeleteFileW(Wide(name).c_str()) != FALSE, "cannot delete " + name);
        } else {
            Fail("unknown step " + step);
        }
    }
    if (Program) Fail("the program was left running");
    std::fprintf(Log, "ok\n");
    std::fclose(Log);
    return 0;
}
