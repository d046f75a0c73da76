// The floor for the start-up figure: the least an ncurses program does to
// show one full 80x25 screen of shade characters in colour, then exit.
#include <curses.h>

#include <clocale>

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    cchar_t shade;
    wchar_t text[2] = {L'\u2592', 0};
    setcchar(&shade, text, A_NORMAL, 1, nullptr);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) mvadd_wch(row, column, &shade);
    refresh();
    endwin();
    return 0;
}
