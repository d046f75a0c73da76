// The scenario harness: scripted devices on a virtual clock, running the
// whole program on the model, and the screen read back as cells, text and a
// readable dump.
#include "tests/harness/scenario.h"

#include <cstdio>
#include <stdexcept>

#include "platform/model/run.h"
#include "platform/pc/cp437.h"

namespace harness {

namespace {

// US keyboard: the scan code of each key, and the character it gives without
// and with Shift.
struct KeyCap {
    uint8_t Scan;
    char Plain, Shifted;
};
// KeyFor scans these rows in order, and a character matches in either column. Enter, Esc and the
// arrows have no row, so a script sends them through Press with their ready-made words.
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

// Shift is not sent as a key of its own; it shows only in the character byte. '1' gives 0x0231 and
// '!' gives 0x0221, both with scan code 0x02.
uint16_t KeyFor(char c) {
    for (const KeyCap& key : UsKeys)
        if (c == key.Plain || c == key.Shifted) return uint16_t(key.Scan << 8 | uint8_t(c));
    // Type calls this while the script is being built, so an untypable character fails the test
    // before the program runs.
    throw std::invalid_argument(std::string("KeyFor: no US key types '") + c + "'");
}

std::string Cp437ToUtf8(uint8_t byte) { return pc::Utf8Of(pc::GlyphOf(byte)); }

// ---- The scripted user and the virtual clock.
void ScriptedDevices::WaitForEvent(model::Machine& machine, uint64_t deadline) {
    // A deadline of UINT64_MAX means a wait for input with no tick to end it; only such a wait
    // uses up the script.
    if (deadline != UINT64_MAX) {
        // Waiting for a tick: time passes, the user does nothing.
        if (deadline > Now) Now = deadline;
    } else {
        // Thrown before the clock moves, so Now stays where the last action or tick left it.
        if (Script.empty()) throw ScriptUsedUp{};
        Now += UserDelayMicros;
        // The action is taken off the queue before it runs, so it may itself add to Script.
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
    Machine.KeepLog = true;
    // The machine keeps a pointer into this object, so a Scenario has to stay where it was
    // constructed.
    Machine.Dos.CurrentDisk = &Disk;
    model::SetCurrent(&Machine);
    model::ClearProgramState();
}

Scenario::~Scenario() = default;

// Only queues the key: the machine gets it during a later wait, hence the capture by value.
Scenario& Scenario::Press(uint16_t keystroke) {
    Devices.Script.push_back([keystroke](model::Machine& machine) { machine.PressKey(keystroke); });
    return *this;
}

Scenario& Scenario::Type(const std::string& characters) {
    for (char c : characters) Press(KeyFor(c));
    return *this;
}

// The action runs inside Run, so whatever it captures by reference must live until then.
Scenario& Scenario::Then(std::function<void(model::Machine&)> action) {
    Devices.Script.push_back(std::move(action));
    return *this;
}

RunResult Scenario::Run() {
    try {
        int code = model::RunProgram(Machine);
        return {true, code};
    } catch (const ScriptUsedUp&) {
        // The 0 is only a filler, so check Ended before ExitCode. Other exceptions, such as the
        // clock limit's, go on to the test.
        return {false, 0};
    }
}

// A cell is two bytes, character first, then attribute: row 2, column 3 is at offset (80 + 2) * 2
// = 164, its attribute at 165. The position is not range-checked.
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
    // Text runs on into the next row and stops at the last cell: from row 25, column 79, a length
    // of 10 gives 2 characters.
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
        // Each pass advances by a whole run. The bound is tested before Attr, so a run never
        // continues into the next row.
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

std::vector<std::string> ConsoleLines(const model::Machine& machine) {
    std::vector<std::string> lines;
    const std::string& text = machine.Dos.Console;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Text after the last CR LF still counts as a line, but a closing CR LF adds no empty one:
    // "A\r\nB" and "A\r\nB\r\n" both give two lines.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<Registers> Int33Calls(const model::Machine& machine) {
    std::vector<Registers> calls;
    for (const std::string& line : machine.Log) {
        unsigned ax, bx, cx, dx;
        // Log lines of another form convert fewer than four fields and are skipped; %4x reads at
        // most four hex digits, so each value fits 16 bits.
        if (std::sscanf(line.c_str(), "int33 AX=%4x BX=%4x CX=%4x DX=%4x", &ax, &bx, &cx, &dx) == 4)
            calls.push_back({uint16_t(ax), uint16_t(bx), uint16_t(cx), uint16_t(dx)});
    }
    return calls;
}

}  // namespace harness
