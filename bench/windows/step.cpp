// The Windows program's first D and R steps, timed in the program: the time
// the keyboard test screen's step spends on its setting for Windows
// (ConsoleDevices::Typematic's KeyRepeat::Apply), in a process of its own,
// since a process's first keyboard change is the slow one. One sample a run;
// tools/bench-windows runs it under Wine and sums the samples up.
//   tactimo_stepbench     prints the two steps' times in ms
// Windows' settings are put back as they were found.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "platform/host/frontend.h"
#include "platform/windows/settings.h"

namespace {

double Millis() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// A value of HKCU\Control Panel\Keyboard, where Windows keeps the setting:
// read there, not from user32, which would be warmed up before the steps.
UINT Kept(const wchar_t* name) {
    wchar_t data[32] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Keyboard", name, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return 0;
    return UINT(std::wcstoul(data, nullptr, 10));
}

}  // namespace

// The default settings' first D step (delay 1 to 2), then the first R step
// (level 10 to 11), as the program makes them.
int main() {
    UINT delay = Kept(L"KeyboardDelay"), speed = Kept(L"KeyboardSpeed");
    windows::KeyRepeat repeat;
    double start = Millis();
    repeat.Apply(2, 20);
    double d = Millis() - start;
    start = Millis();
    repeat.Apply(2, 19);
    double r = Millis() - start;
    host::FinishChanges();
    SystemParametersInfoW(SPI_SETKEYBOARDDELAY, delay, nullptr, SPIF_UPDATEINIFILE);
    SystemParametersInfoW(SPI_SETKEYBOARDSPEED, speed, nullptr, SPIF_UPDATEINIFILE);
    std::printf("%.3f %.3f\n", d, r);
    return 0;
}

