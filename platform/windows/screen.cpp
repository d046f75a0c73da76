// The PC's screen in the console (see screen.h). The mouse pointer is shown
// as a text-mode driver shows it, by inverting the colours of the cell under
// it (attribute XOR 77h).
#include "platform/windows/screen.h"

#include "platform/host/frontend.h"
#include "platform/host/screensize.h"
#include "platform/pc/cp437.h"
#include "platform/windows/text.h"

namespace windows {

bool Fits(COORD window) { return host::ScreenFits(window.X, window.Y); }

// Covers the whole buffer, not just the PC's screen, and leaves shown_ alone, so it is called only
// while valid_ is false or about to become so.
void Screen::Clear() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return;
    DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), done;
    FillConsoleOutputCharacterW(buffer_, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(buffer_, 0x07, cells, COORD{0, 0}, &done);
}

void Screen::Draw(const model::Machine& machine, COORD window) {
    if (!Fits(window)) {
        // The message is written once and then left up; Invalidate clears tooSmall_, so the next
        // Draw writes it again for the new size.
        if (!tooSmall_) {
            Clear();
            SHORT row = 0;
            for (const std::string& line : host::TooSmallLines(window.X, window.Y, host::FrontEndHelp().Screen)) {
                std::wstring text = Wide(line);
                DWORD done;
                WriteConsoleOutputCharacterW(buffer_, text.data(), DWORD(text.size()), COORD{0, row++}, &done);
            }
            tooSmall_ = true;
            // The message has overwritten cells that shown_ still lists, so the first Draw that
            // fits must write them all.
            valid_ = false;
        }
        return;
    }
    tooSmall_ = false;
    if (!valid_) Clear();
    int pointer = -1;
    const model::MouseDriver& mouse = machine.Mouse;
    // Mouse positions count 8 units to a cell both ways: X 632, Y 192 is column 79, row 24.
    if (mouse.Installed && mouse.Visibility == 0) {
        int row = mouse.Y / 8, column = mouse.X / 8;
        if (row >= 0 && row < ScreenRows && column >= 0 && column < ScreenColumns)
            pointer = row * ScreenColumns + column;
    }
    const uint8_t* screen = &machine.Memory[uint32_t(machine.ScreenSegment()) << 4];
    CHAR_INFO run[ScreenColumns];
    for (int row = 0; row < ScreenRows; ++row) {
        // Each run of changed cells in one write.
        int first = -1;
        // One step past the last column, where nothing counts as changed, so a run reaching the
        // right edge is written too.
        for (int column = 0; column <= ScreenColumns; ++column) {
            bool changed = false;
            if (column < ScreenColumns) {
                int cell = row * ScreenColumns + column;
                uint8_t character = screen[cell * 2], attribute = screen[cell * 2 + 1];
                // Inverted before the comparison, so a pointer that moves changes both the cell it
                // leaves and the one it enters: 07h becomes 70h, then 07h again.
                if (cell == pointer) attribute ^= 0x77;
                uint16_t word = uint16_t(attribute << 8 | character);
                changed = !valid_ || shown_[cell] != word;
                if (changed) {
                    shown_[cell] = word;
                    run[column].Char.UnicodeChar = wchar_t(pc::GlyphOf(character));
                    run[column].Attributes = attribute;
                    if (first < 0) first = column;
                }
            }
            // Columns 3 to 5 changed: first is 3, and column 6 writes three cells from run + 3.
            if (changed || first < 0) continue;
            SMALL_RECT area = {SHORT(first), SHORT(row), SHORT(column - 1), SHORT(row)};
            WriteConsoleOutputW(buffer_, run + first, COORD{SHORT(column - first), 1}, COORD{0, 0}, &area);
            first = -1;
        }
    }
    // Set only after the last row, as a false valid_ is what forces every cell out.
    valid_ = true;
}

}  // namespace windows
