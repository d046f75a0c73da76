#!/bin/sh
# keyboard.sh COM: the control files found at start-up are applied, D and R
# reach the keyboard at once, and the files are replaced by ones named after
# the new settings. From delay 3 (1 s) and speed level 29 (applied at
# start-up), an arrow held for 0.3 s moves the test cursor once; after D
# (delay 0, 250 ms) a hold of 0.8 s repeats it several times. The holds
# stay far from the delays, so a slow machine does not change the outcome. Two R steps then wrap the
# level to 2: D0R02.KBS.
COM=$1
. "$(dirname "$0")/lib.sh"

: > "$folder/D3R29.KBS"
: > "$folder/H020V030.MSS"
dos_start vgaonly
settled_screenshot "$work/menu.ppm" menu
# Only DOSBox's key repeat, which the program sets, may repeat a held key.
xset r off

press k
screen=$work/keyboard.ppm
await "$screen" is_keyboard_screen || fail "K did not open the keyboard test screen; see $screen"

column0=$(marker_column "$screen") || fail "no test cursor on the screen; see $screen"
hold Right 0.3
await "$work/held-at-delay-3.ppm" moved_from "$column0" || fail "Right did not move the test cursor"
column1=$(marker_column "$work/held-at-delay-3.ppm")
press_seen d
hold Right 0.8
await "$work/held-at-delay-0.ppm" moved_from "$column1" || fail "Right did not move the test cursor"
column2=$(marker_column "$work/held-at-delay-0.ppm")
note "test cursor in column $column0, $column1 after a hold at delay 3, $column2 after one at delay 0"
[ $((column1 - column0)) = 1 ] ||
  fail "a hold shorter than delay 3 from D3R29.KBS moved the cursor more than once: columns $column0, $column1"
[ $((column2 - column1)) -gt 3 ] ||
  fail "D did not shorten the key repeat's delay: columns $column0, $column1, $column2"

press_seen r R
press Escape
# Back on the menu, whose shaded background has returned.
settled_screenshot "$work/menu-again.ppm" menu
press Escape
dos_wait_end
expect_exit_code 0
expect_file_lines "$folder/TACTIMO.OUT" \
  "KBSens: D0R02.KBS" "MSSens: H020V030.MSS" "New KB & Mouse sensitivity files created"
expect_control_files D0R02.KBS H020V030.MSS
note "D3R29.KBS with D, R, R became D0R02.KBS; H020V030.MSS was kept"
