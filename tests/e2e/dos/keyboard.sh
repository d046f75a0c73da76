#!/bin/sh
# keyboard.sh COM: the control files found at start-up are applied, D and R
# reach the keyboard at once, and the files are replaced by ones named after
# the new settings. The same 0.8 s hold of an arrow is timed by DOSBox's key
# repeat, which only the program sets: at delay 3 (1 s, from D3R29.KBS) it
# moves the test cursor once; after D (delay 0, 250 ms) at speed level 29
# (about 27 repeats/s) many times; at level 2 (2.5 repeats/s, after two R
# steps wrap the level) a few times. DOSBox's own repeat (500 ms, fast)
# passes none of these, and a delay taken for the rate or the other way
# round fails the first. Esc then writes D0R02.KBS.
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

# held_moves SECONDS NAME: Right held for that long; sets moves to how many
# columns the test cursor moved (it wraps from column 80 to 1).
held_moves() {
  from=$(marker_column "$screen") || fail "no test cursor on the screen; see $screen"
  hold Right "$1"
  screen=$work/$2.ppm
  await "$screen" moved_from "$from" || fail "Right held for $1 s did not move the test cursor; see $screen"
  moves=$(( ($(marker_column "$screen") - from + 80) % 80 ))
}
held_moves 0.8 held-at-delay-3; at_delay_3=$moves
press_seen d
held_moves 0.8 held-at-delay-0-level-29; fast=$moves
press_seen r R
held_moves 0.8 held-at-delay-0-level-2; slow=$moves
note "a 0.8 s hold moved the test cursor $at_delay_3 column(s) at delay 3, $fast at delay 0 and level 29, $slow at level 2"
[ "$at_delay_3" = 1 ] ||
  fail "a hold shorter than delay 3 from D3R29.KBS moved the cursor $at_delay_3 times, expected once"
[ "$fast" -ge 6 ] || fail "at delay 0 and level 29 a 0.8 s hold moved the cursor only $fast times"
[ "$slow" -le 5 ] || fail "at level 2 a 0.8 s hold moved the cursor $slow times, as fast as level 29"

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
