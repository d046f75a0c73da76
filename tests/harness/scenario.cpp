// The scenario harness: scripted devices on a virtual clock, running the
// whole program on the model, and the screen read back as cells, text and a
// readable dump.
#include "tests/harness/scenario.h"

#include <cstdio>
#include <stdexcept>

#include "platform/model/run.h"

namespace harness {

namespace {

// Code page 437 as Unicode code points, the 0x01..0x1F display glyphs included.
constexpr uint16_t Cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,   // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,   // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,   // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,   // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,   // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,   // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,   // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,   // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,   // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,   // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,   // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,   // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,   // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,   // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,   // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,   // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,   // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,   // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,   // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,   // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,   // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,   // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,   // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,   // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,   // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,   // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,   // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,   // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,   // F8
};

// US keyboard: the scan code of each key, and the character it gives without
// and with Shift.
struct KeyCap {
    uint8_t Scan;
    char Plain, Shifted;
};
constexpr KeyCap UsKeys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},
    {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'},
    {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},
    {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'},
    {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x2B, '\\', '|'},
    {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},
    {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
    {0x39, ' ', ' '},
};

constexpr int Rows = 25, Columns = 80;

}  // namespace

uint16_t KeyFor(char c) {
    for (const KeyCap& key : UsKeys)
        if (c == key.Plain || c == key.Shifted) return uint16_t(key.Scan << 8 | uint8_t(c));
    throw std::invalid_argument(std::string("KeyFor: no US key types '") + c + "'");
}

std::string Cp437ToUtf8(uint8_t byte) {
    uint32_t code = Cp437[byte];
    std::string out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}

// ---- The scripted user and the virtual clock.
void ScriptedDevices::WaitForEvent(model::Machine& machine, uint64_t deadline) {
    if (deadline != UINT64_MAX) {
        // Waiting for a tick: time passes, the user does nothing.
        if (deadline > Now) Now = deadline;
    } else {
        if (Script.empty()) throw ScriptUsedUp{};
        Now += UserDelayMicros;
        auto action = std::move(Script.front());
        Script.pop_front();
        action(machine);
    }
    if (Now > ClockLimitMicros)
        throw std::runtime_error(
            "virtual clock passed " + std::to_string(ClockLimitMicros / 1000000) +
            " s: the program keeps waiting on timer ticks that change nothing "
            "(interrupts disabled, or a loop that never ends)");
}

// ---- The scenario.
Scenario::Scenario(model::Adapter adapter) : Machine(Devices, adapter) {
    Machine.CurrentDisk = &Disk;
    model::SetCurrent(&Machine);
    model::ClearProgramState();
}

Scenario::~Scenario() = default;

Scenario& Scenario::Press(uint16_t keystroke) {
    Devices.Script.push_back([keystroke](model::Machine& machine) { machine.PressKey(keystroke); });
    return *this;
}

Scenario& Scenario::Type(const std::string& characters) {
    for (char c : characters) Press(KeyFor(c));
    return *this;
}

Scenario& Scenario::Then(std::function<void(model::Machine&)> action) {
    Devices.Script.push_back(std::move(action));
    return *this;
}

RunResult Scenario::Run() {
    try {
        int code = model::RunProgram(Machine);
        return {true, code};
    } catch (const ScriptUsedUp&) {
        return {false, 0};
    }
}

uint8_t Scenario::Char(int row, int column) const {
    uint32_t at = model::Machine::Linear(Machine.ScreenSegment(), uint16_t(((row - 1) * Columns + column - 1) * 2));
    return Machine.Memory[at];
}

uint8_t Scenario::Attr(int row, int column) const {
    uint32_t at = model::Machine::Linear(Machine.ScreenSegment(), uint16_t(((row - 1) * Columns + column - 1) * 2 + 1));
    return Machine.Memory[at];
}

std::string Scenario::Text(int row, int column, int length) const {
    std::string text;
    int cell = (row - 1) * Columns + column - 1;
    for (int i = 0; i < length && cell + i < Rows * Columns; ++i)
        text += char(Char((cell + i) / Columns + 1, (cell + i) % Columns + 1));
    return text;
}

// The glyphs row by row, then each row's attributes as runs ("97x16 1Fx47").
std::string Scenario::Dump() const {
    std::string out = "   +" + std::string(Columns, '-') + "+\n";
    char label[16];
    for (int row = 1; row <= Rows; ++row) {
        std::snprintf(label, sizeof label, "%2d |", row);
        out += label;
        for (int column = 1; column <= Columns; ++column) out += Cp437ToUtf8(Char(row, column));
        out += "|\n";
    }
    out += "   +" + std::string(Columns, '-') + "+\nattributes:\n";
    for (int row = 1; row <= Rows; ++row) {
        std::snprintf(label, sizeof label, "%2d ", row);
        out += label;
        for (int column = 1; column <= Columns;) {
            int run = 1;
            while (column + run <= Columns && Attr(row, column + run) == Attr(row, column)) ++run;
            std::snprintf(label, sizeof label, " %02Xx%d", Attr(row, column), run);
            out += label;
            column += run;
        }
        out += "\n";
    }
    return out;
}

std::vector<Registers> Int33Calls(const model::Machine& machine) {
    std::vector<Registers> calls;
    for (const std::string& line : machine.Log) {
        unsigned ax, bx, cx, dx;
        if (std::sscanf(line.c_str(), "int33 AX=%4x BX=%4x CX=%4x DX=%4x", &ax, &bx, &cx, &dx) == 4)
            calls.push_back({uint16_t(ax), uint16_t(bx), uint16_t(cx), uint16_t(dx)});
    }
    return calls;
}

}  // namespace harness
