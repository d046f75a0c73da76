// The host screen too small for the PC's (see screensize.h).
#include "platform/host/screensize.h"

namespace host {

namespace {

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// `text` in lines of at most `width` characters, broken at blanks; a word
// longer than the width is cut.
void Wrap(const std::string& text, int width, std::vector<std::string>& lines) {
    size_t most = width < 1 ? 1 : size_t(width), start = 0;
    while (start < text.size()) {
        size_t end = start + most;
        if (end >= text.size()) {
            lines.push_back(text.substr(start));
            return;
        }
        size_t blank = text.rfind(' ', end);
        if (blank != std::string::npos && blank > start) end = blank;
        lines.push_back(text.substr(start, end - start));
        start = end;
        while (start < text.size() && text[start] == ' ') ++start;
    }
}

}  // namespace

std::vector<std::string> TooSmallLines(int width, int height, const std::string& screen, bool keyAfter) {
    std::vector<std::string> lines;
    Wrap("Tactimo needs at least " + Size(ScreenColumns, ScreenRows) + "; the " + screen + " is " + Size(width, height) +
             ".",
         width, lines);
    Wrap(keyAfter ? "Enlarge the window and press a key, or press Esc to leave without saving."
                  : "Enlarge the window to go on, or press Esc to leave without saving.",
         width, lines);
    return lines;
}

std::string NothingSavedLine(int width, int height, const std::string& screen) {
    return "Nothing saved: the " + screen + " was " + Size(width, height) + ", smaller than " +
           Size(ScreenColumns, ScreenRows) + ".";
}

}  // namespace host
