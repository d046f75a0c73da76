#!/bin/sh
# mouse.sh COM: the mouse test screen. A release left over from the menu ends
# it at its first poll; then the arrows step the ratios, which reach DOSBox's
# mouse driver at once (at 4 mickeys per 8 units the pointer goes farther for
# the same motion than at 8); a click returns to the menu, and Esc saves the
# ratios reached in the new mouse control file.
COM=$1
. "$(dirname "$0")/lib.sh"

dos_start vgaonly
# This click locks the mouse to DOSBox; its release is counted by the driver.
click
press m
settled_screenshot "$work/menu.ppm" menu

press m
screen=$work/mouse.ppm
settled_screenshot "$screen"
# The mouse test screen: its label bars run to column 19 (the keyboard
# screen's stop at column 11).
[ "$(cell_colours "$screen" 1 19)" = '#AA0000' ] && [ "$(cell_colours "$screen" 1 20)" = '#0000AA' ] ||
  fail "M did not open the mouse test screen; see $screen"

x0=$(marker_column "$screen")
move 40
settled_screenshot "$work/moved-at-8.ppm"
x1=$(marker_column "$work/moved-at-8.ppm")
press_seen Left Left Left Left
move 40
settled_screenshot "$work/moved-at-4.ppm"
x2=$(marker_column "$work/moved-at-4.ppm")
[ -n "$x0" ] && [ -n "$x1" ] && [ -n "$x2" ] || fail "no mouse pointer on the screen; see $work"
note "pointer in column $x0, $x1 after 40 pixels at ratio 8, $x2 after 40 more at ratio 4"
[ $((x1 - x0)) -gt 0 ] && [ $((x2 - x1)) -gt $((x1 - x0)) ] ||
  fail "the horizontal ratio did not change the pointer's motion: $x0, $x1, $x2"

press_seen Up Up Down Down Down
click
settled_screenshot "$work/menu-again.ppm" menu
press Escape
dos_wait_end
expect_exit_code 0
expect_file_lines "$folder/TACTIMO.OUT" \
  "KBSens: D1R10.KBS" "MSSens: H004V015.MSS" "New KB & Mouse sensitivity files created"
expect_control_files D1R10.KBS H004V015.MSS
note "arrows gave ratios 4 and 15, a click went back to the menu, Esc saved H004V015.MSS"
