// An expected 80x25 text screen, built from boxes and strings the way the
// program draws them, and a cell-by-cell comparison with what a scenario
// left in screen memory.
#ifndef TACTIMO_TESTS_EXPECTED_SCREEN_H
#define TACTIMO_TESTS_EXPECTED_SCREEN_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/harness/scenario.h"

namespace harness {

class ExpectedScreen {
public:
    explicit ExpectedScreen(uint8_t attribute, uint8_t character = ' ') {
        Box(1, 1, 25, 80, attribute, character);
    }
    // What a scenario's screen shows now.
    static ExpectedScreen Of(const Scenario& scenario) {
        ExpectedScreen screen(0);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                screen.Chars[row - 1][column - 1] = scenario.Char(row, column);
                screen.Attrs[row - 1][column - 1] = scenario.Attr(row, column);
            }
        return screen;
    }

    ExpectedScreen& Box(int top, int left, int bottom, int right, uint8_t attribute,
                        uint8_t character = ' ') {
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column) {
                Chars[row - 1][column - 1] = character;
                Attrs[row - 1][column - 1] = attribute;
            }
        return *this;
    }
    ExpectedScreen& Put(const std::string& text, int row, int column, uint8_t attribute) {
        for (char c : text) {
            Chars[row - 1][column - 1] = uint8_t(c);
            Attrs[row - 1][column - 1] = attribute;
            ++column;
        }
        return *this;
    }

    uint8_t Char(int row, int column) const { return Chars[row - 1][column - 1]; }
    uint8_t Attr(int row, int column) const { return Attrs[row - 1][column - 1]; }

    // The cells that differ, one line each (at most `limit` of them); empty
    // when the screens are the same.
    std::string Differences(const ExpectedScreen& actual, int limit = 12) const {
        std::string out;
        int found = 0;
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                if (Char(row, column) == actual.Char(row, column) &&
                    Attr(row, column) == actual.Attr(row, column))
                    continue;
                if (++found > limit) continue;
                char line[96];
                std::snprintf(line, sizeof line, "row %d column %d: expected %02X/%02X, found %02X/%02X\n",
                              row, column, Char(row, column), Attr(row, column), actual.Char(row, column),
                              actual.Attr(row, column));
                out += line;
            }
        if (found > limit) out += std::to_string(found - limit) + " more\n";
        return out;
    }
    std::string Differences(const Scenario& scenario, int limit = 12) const {
        return Differences(Of(scenario), limit);
    }

private:
    uint8_t Chars[25][80];
    uint8_t Attrs[25][80];
};

// The main menu as it stands after it has drawn itself: the mouse choice
// only with a mouse, the exit box below it or moved up into its place.
inline ExpectedScreen MainMenuScreen(bool mouse) {
    ExpectedScreen screen(151, 177);
    screen.Box(5, 17, 7, 63, 31).Put("Tactimo 1.0", 6, 19, 31);
    screen.Box(9, 17, 11, 63, 177).Put("Press K to test & set Keyboard sensitivity", 10, 19, 177);
    if (mouse) screen.Box(13, 17, 15, 63, 177).Put("Press M to test & set Mouse sensitivity ", 14, 21, 177);
    int top = mouse ? 17 : 13;
    screen.Box(top, 17, top + 2, 63, 177).Put("Press <Esc> to exit/save", top + 1, 28, 177);
    return screen;
}

}  // namespace harness

#endif
