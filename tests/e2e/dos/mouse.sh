#!/bin/sh
# mouse.sh COM: the mouse test screen. A click returns to the menu; the arrows
# step the ratios, which reach DOSBox's mouse driver at once (at 4 mickeys per
# 8 units the pointer goes farther for the same motion than at 8); and Esc on
# the menu saves the ratios reached in the new mouse control file.
COM=$1
. "$(dirname "$0")/lib.sh"

dos_start vgaonly
settled_screenshot "$work/menu.ppm" menu

open_mouse_screen() {
  press m
  await "$screen" is_mouse_screen || fail "M did not open the mouse test screen; see $screen"
}
screen=$work/mouse.ppm
open_mouse_screen
# The first click also locks the mouse to DOSBox; its release ends the screen.
click
settled_screenshot "$work/menu-after-click.ppm" menu

open_mouse_screen
x0=$(marker_column "$screen") || fail "no mouse pointer on the screen; see $screen"
move 40
await "$work/moved-at-8.ppm" moved_from "$x0" || fail "the pointer did not move; see $work"
x1=$(marker_column "$work/moved-at-8.ppm")
press_seen Left Left Left Left
move 40
await "$work/moved-at-4.ppm" moved_from "$x1" || fail "the pointer did not move; see $work"
x2=$(marker_column "$work/moved-at-4.ppm")
note "pointer in column $x0, $x1 after 40 pixels at ratio 8, $x2 after 40 more at ratio 4"
[ $((x1 - x0)) -gt 0 ] && [ $((x2 - x1)) -gt $((x1 - x0)) ] ||
  fail "the horizontal ratio did not change the pointer's motion: $x0, $x1, $x2"

press_seen Up Up Down Down Down
click
settled_screenshot "$work/menu-at-end.ppm" menu
press Escape
dos_wait_end
expect_exit_code 0
expect_file_lines "$folder/TACTIMO.OUT" \
  "KBSens: D1R10.KBS" "MSSens: H004V015.MSS" "New KB & Mouse sensitivity files created"
expect_control_files D1R10.KBS H004V015.MSS
note "arrows gave ratios 4 and 15, a click went back to the menu, Esc saved H004V015.MSS"
