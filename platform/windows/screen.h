// The PC's text screen in the program's console screen buffer, at its top
// left. A console cell's attribute has the PC's layout (foreground in bits 0
// to 3, background in 4 to 7), so screen memory's attribute byte goes in as
// it is; the console has no blink, so bit 7 is always a bright background.
// The characters are code page 437's glyphs as Unicode. Only the cells that
// changed since the last Draw are written, a row's run at a time.
#ifndef TACTIMO_WINDOWS_SCREEN_H
#define TACTIMO_WINDOWS_SCREEN_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/host/screensize.h"
#include "platform/model/machine.h"

namespace windows {

using host::ScreenColumns;
using host::ScreenRows;

// The window holds the PC's screen; while it does not, the program is
// paused under the host program's message (platform/host/screensize.h).
bool Fits(COORD window);

class Screen {
public:
    explicit Screen(HANDLE buffer) : buffer_(buffer) {}
    // Everything is written again on the next Draw (a resize).
    void Invalidate() {
        valid_ = false;
        tooSmall_ = false;
    }
    // Writes what changed since the last Draw into a window of `window`
    // cells; while it is too small, the message instead.
    void Draw(const model::Machine& machine, COORD window);

private:
    // Blanks in light grey on black over the whole buffer.
    void Clear();
    HANDLE buffer_;
    bool valid_ = false;              // shown_ is what the buffer holds
    bool tooSmall_ = false;           // the message is up
    uint16_t shown_[ScreenRows * ScreenColumns] = {};   // attribute << 8 | character, pointer included
};

}  // namespace windows

#endif
