#!/bin/sh
# mouse.sh COM: M opens the mouse test screen; the arrows step the ratios
# (sent to DOSBox's mouse driver), a click returns to the menu, and Esc saves
# the ratios reached in the new mouse control file.
COM=$1
. "$(dirname "$0")/lib.sh"

dos_start vgaonly
press m
# The mouse test screen: its label bars run to column 19 (the keyboard
# screen's stop at column 11).
screen=$work/mouse.ppm
settled_screenshot "$screen"
[ "$(cell_colours "$screen" 1 19)" = '#AA0000' ] && [ "$(cell_colours "$screen" 1 20)" = '#0000AA' ] ||
  fail "M did not open the mouse test screen; see $screen"

press_seen Right Right Right Up Up Left Down Down Down
click
settled_screenshot "$work/menu.ppm" menu
press Escape
dos_wait_end
expect_exit_code 0
expect_file_lines "$folder/TACTIMO.OUT" \
  "KBSens: D1R10.KBS" "MSSens: H010V015.MSS" "New KB & Mouse sensitivity files created"
expect_control_files D1R10.KBS H010V015.MSS
note "arrows gave ratios 10 and 15, a click went back to the menu, Esc saved H010V015.MSS"
