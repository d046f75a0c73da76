#!/bin/sh
# keyboard.sh COM: the control files found at start-up are applied and, after
# K with R and D steps on the keyboard test screen, replaced by files named
# after the new settings. Starting from delay 3 and speed level 29, two R
# steps wrap the level to 2 and one D step wraps the delay to 0.
COM=$1
. "$(dirname "$0")/lib.sh"

: > "$folder/D3R29.KBS"
: > "$folder/H020V030.MSS"
dos_start vgaonly

press k
# The keyboard test screen: red label bars on rows 1 and 2, blue beyond them.
screen=$work/keyboard.ppm
settled_screenshot "$screen"
[ "$(cell_colours "$screen" 2 1)" = '#AA0000' ] && [ "$(cell_colours "$screen" 2 12)" = '#0000AA' ] ||
  fail "K did not open the keyboard test screen; see $screen"

press_seen r R d
press Escape
# Back on the menu, whose shaded background has returned.
settled_screenshot "$work/menu.ppm" menu
press Escape
dos_wait_end
expect_exit_code 0
expect_file_lines "$folder/TACTIMO.OUT" \
  "KBSens: D0R02.KBS" "MSSens: H020V030.MSS" "New KB & Mouse sensitivity files created"
expect_control_files D0R02.KBS H020V030.MSS
note "D3R29.KBS with R, R, D became D0R02.KBS; H020V030.MSS was kept"
