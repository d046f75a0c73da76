// The Windows console (see console.h).
#include "platform/windows/console.h"

#include <csignal>

namespace windows {

namespace {

// What the control handler shares with the main thread.
volatile LONG Signal = 0;           // the first control event's signal; 0: none
HANDLE Wake = nullptr;              // set by the handler: ends the wait
// The console being used, for the crash handler.
Console* Current = nullptr;

int SignalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: return SIGTERM;   // the window closed, log-off, shut-down
    }
}

BOOL WINAPI OnControl(DWORD event) {
    InterlockedCompareExchange(&Signal, SignalOf(event), 0);
    SetEvent(Wake);
    // The system ends the process as soon as this returns (after 5 s at
    // most): time for the main thread to give the console back and print.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(4000);
    return TRUE;
}

// A crash gives the console back before Windows reports it.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
    if (Current) Current->Leave();
    return EXCEPTION_CONTINUE_SEARCH;
}

HANDLE OpenConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

Console::~Console() {
    Leave();
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
    if (caller_ != INVALID_HANDLE_VALUE) CloseHandle(caller_);
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
}

bool Console::Open(std::string& error) {
    input_ = OpenConsole(L"CONIN$");
    caller_ = OpenConsole(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (input_ == INVALID_HANDLE_VALUE || caller_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &inputMode_) ||
        !GetConsoleScreenBufferInfo(caller_, &info)) {
        error = "no console to run in (start it from a console window, or use --apply)";
        return false;
    }
    if (!Wake) Wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return true;
}

void Console::Enter() {
    Current = this;
    SetUnhandledExceptionFilter(OnCrash);
    SetConsoleCtrlHandler(OnControl, TRUE);
    // Events only: keys one at a time, unechoed; the mouse reported to the
    // program, not used to select text; Ctrl+C a control event as before.
    SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    CONSOLE_CURSOR_INFO cursor = {1, FALSE};
    SetConsoleCursorInfo(buffer_, &cursor);
    SetConsoleActiveScreenBuffer(buffer_);
    active_ = true;
    Fit();
}

void Console::Leave() {
    if (!active_) return;
    active_ = false;
    SetConsoleActiveScreenBuffer(caller_);
    SetConsoleMode(input_, inputMode_);
    SetConsoleCtrlHandler(OnControl, FALSE);
    Current = nullptr;
}

COORD Console::WindowSize() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return COORD{0, 0};
    return COORD{SHORT(info.srWindow.Right - info.srWindow.Left + 1), SHORT(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

void Console::Fit() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return;
    COORD window = WindowSize();
    if (info.srWindow.Left != 0 || info.srWindow.Top != 0) {
        SMALL_RECT origin = {0, 0, SHORT(window.X - 1), SHORT(window.Y - 1)};
        SetConsoleWindowInfo(buffer_, TRUE, &origin);
    }
    if (info.dwSize.X != window.X || info.dwSize.Y != window.Y) SetConsoleScreenBufferSize(buffer_, window);
}

void Console::CheckInterrupt() {
    if (LONG signal = InterlockedCompareExchange(&Signal, 0, 0)) throw host::Interrupted{int(signal)};
}

void Console::Wait(HANDLE timer) {
    HANDLE handles[3] = {Wake, input_, timer};
    WaitForMultipleObjects(timer ? 3 : 2, handles, FALSE, INFINITE);
    CheckInterrupt();
}

void Console::Read(std::vector<INPUT_RECORD>& records) {
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
        size_t at = records.size();
        records.resize(at + waiting);
        DWORD read = 0;
        if (!ReadConsoleInputW(input_, records.data() + at, waiting, &read)) read = 0;
        records.resize(at + read);
        if (read == 0) break;
    }
}

void Console::DieOf(int signal) {
    (void)signal;
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace windows
