#!/bin/bash
# tactimo --apply on an X desktop, with no terminal at all (no controlling
# terminal, standard input from /dev/null), as from .xprofile or cron: the
# keyboard control file sets the X server's key repeat, the mouse control
# file its relative pointers' matrix, and the lines say so; ratios the
# pointer does not take, the refusal of two control files of a kind and a
# directory without any change nothing; no control file is ever touched. A
# private Xvfb stands in for the desktop and is read from outside (the
# repeat with the probe, the matrix with xinput).
#   xvfb.sh TACTIMO XKBREPEAT
set -euo pipefail
tactimo=$(realpath "$1") probe=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-apply.XXXXXX")
. "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
# Only the private X server: no desktop, Wayland session or session bus of
# whoever runs the tests.
. "$(dirname "${BASH_SOURCE[0]}")/../lib/private.sh"
private_env "$work/env"
cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in out err; do echo "--- $f:" >&2; cat "$work/$f" >&2 2>/dev/null || true; done; exit 1; }

# Each run of the program is a client of the server, and the last to leave.
xvfb_start "$work/display"
display=$xvfb_display

repeat() { DISPLAY=$display "$probe" get; }
found=$(repeat) || fail "cannot read the server's repeat"
unchanged="660 40"

# The relative pointers' matrix, as xinput prints it, and as a scale "SX SY".
command -v xinput >/dev/null || fail "xinput is needed (tools/install-deps installs it)"
x() { DISPLAY=$display "$@"; }
matrix() { x xinput list-props "$1" | sed -n 's/^[[:space:]]*Coordinate Transformation Matrix ([0-9]*):[[:space:]]*//p'; }
pointers=("$(x xinput list --id-only "Virtual core XTEST pointer")" "$(x xinput list --id-only "Xvfb mouse")")
found_matrix=$(matrix "${pointers[0]}")
[ -n "$found_matrix" ] || fail "cannot read the pointer's matrix"
set_scale() { # SX SY
  local id
  for id in "${pointers[@]}"; do x xinput set-prop "$id" "Coordinate Transformation Matrix" "$1" 0 0 0 "$2" 0 0 0 1; done
}
scale() { # both pointers' scale, "SX SY", or what they differ in
  local id m shown=""
  for id in "${pointers[@]}"; do
    m=$(matrix "$id")
    m=$(awk -F', ' '$2 == 0 && $3 == 0 && $4 == 0 && $6 == 0 && $7 == 0 && $8 == 0 && $9 == 1 { print $1 + 0, $5 + 0; next } { print }' <<<"$m")
    [ -z "$shown" ] || [ "$shown" = "$m" ] || { echo "$shown / $m"; return; }
    shown=$m
  done
  echo "$shown"
}
# shellcheck disable=SC2086  # nine separate values
trap 'DISPLAY=$display "$probe" set $found || true
      for id in "${pointers[@]}"; do x xinput set-prop "$id" "Coordinate Transformation Matrix" ${found_matrix//,/} || true; done
      cleanup' EXIT
# A scale no control file here gives, so a pointer left alone is seen.
untouched="2 0.25"

# A directory of its own for each case, holding the named (empty) files.
folder() {
  local dir; dir=$(mktemp -d "$work/desk.XXXXXX")
  for name in "$@"; do touch "$dir/$name"; done
  echo "$dir"
}
snapshot() { (cd "$1" && stat -c '%n %s %Y' -- * 2>/dev/null || true); }

# apply DIR DISPLAY [ARGUMENT...]: tactimo --apply with the control files in
# DIR, run there (or in $from), with `private` and DISPLAY (and
# WAYLAND_DISPLAY=$wayland, when set) as its whole environment, no
# controlling terminal (setsid) and standard input from /dev/null; sets
# $status and fills $work/out and $work/err.
apply() {
  local dir=$1 shown=$2; shift 2
  DISPLAY=$display "$probe" set $unchanged
  set_scale $untouched
  local before; before=$(snapshot "$dir")
  status=0
  (cd "${from:-$dir}" && in_private DISPLAY="$shown" ${wayland:+WAYLAND_DISPLAY="$wayland"} setsid -w "$tactimo" --apply "$@" </dev/null >"$work/out" 2>"$work/err") ||
    status=$?
  [ "$(snapshot "$dir")" = "$before" ] || fail "the control files changed: $(snapshot "$dir")"
}
expect() { # STATUS REPEAT SCALE OUT ERR: what the last apply gave
  [ "$status" = "$1" ] || fail "exit status $status, not $1"
  [ "$(repeat)" = "$2" ] || fail "server repeat '$(repeat)', not '$2'"
  [ "$(scale)" = "$3" ] || fail "pointer scale '$(scale)', not '$3'"
  [ "$(cat "$work/out")" = "$4" ] || fail "standard output is not: $4"
  [ "$(cat "$work/err")" = "$5" ] || fail "standard error is not: $5"
}

# Delay code 0 (250 ms), speed level 30 (rate code 0: 30.0 a second, 33 ms).
# Ratios 16 and 32 halve the pointer's speed on both axes.
desk=$(folder D0R30.KBS H016V032.MSS)
apply "$desk" "$display"
expect 0 "250 33" "0.5 0.5" \
  "keyboard: delay 250 ms, 30.0 repeats/s: X server $display
mouse: horizontal 16, vertical 32: pointer scale 0.50 × 0.50: X server $display" ""

# The same folder through -C, from elsewhere.
from=$work apply "$desk" "$display" -C "$desk"
expect 0 "250 33" "0.5 0.5" \
  "keyboard: delay 250 ms, 30.0 repeats/s: X server $display
mouse: horizontal 16, vertical 32: pointer scale 0.50 × 0.50: X server $display" ""

# Ratios out of range (the driver takes any): the program gives them to no
# pointer, which is a failure; the keyboard's file still applies.
apply "$(folder D0R30.KBS H-01V300.MSS)" "$display"
expect 1 "250 33" "$untouched" "keyboard: delay 250 ms, 30.0 repeats/s: X server $display" \
  "mouse: H-01V300.MSS: not a setting the mouse takes (ratios 0 to 255); nothing changed"

# The name rules are start-up's: any case, read at fixed positions (delay 2:
# 750 ms; speed 11: rate code 19, 5.5 a second, 183 ms).
apply "$(folder d2r11.kbs)" "$display"
expect 0 "750 183" "$untouched" \
  "keyboard: delay 750 ms, 5.5 repeats/s: X server $display
mouse: no *.MSS control file found; nothing changed" ""

# Two keyboard files, or two mouse files: the refusal, nothing applied.
apply "$(folder D1R10.KBS D0R30.KBS H016V032.MSS)" "$display"
expect 1 "$unchanged" "$untouched" "" "More than one control file found: *.KBS"
apply "$(folder D0R30.KBS H008V016.MSS H016V032.MSS)" "$display"
expect 1 "$unchanged" "$untouched" "" "More than one control file found: *.MSS"

# No control files: a line for each device, nothing changed.
apply "$(folder)" "$display"
expect 0 "$unchanged" "$untouched" \
  "keyboard: no *.KBS control file found; nothing changed
mouse: no *.MSS control file found; nothing changed" ""

# Values the keyboard does not take (read without a range test): a failure.
apply "$(folder D9R99.KBS)" "$display"
expect 1 "$unchanged" "$untouched" "mouse: no *.MSS control file found; nothing changed" \
  "keyboard: D9R99.KBS: not a setting the keyboard takes (delay 0 to 3, speed 2 to 30); nothing changed"

# A Wayland session, the server standing in for its XWayland: the key repeat
# goes to the X server (no desktop named), but the pointer is the
# compositor's, so XWayland's pointers are left as they are, which is no
# failure.
wayland=wayland-tactimo-none apply "$desk" "$display"
expect 0 "250 33" "$untouched" \
  "keyboard: delay 250 ms, 30.0 repeats/s: X server $display
mouse: the desktop keeps the pointer's speed on Wayland; the ratios apply on X11" ""

# No X server behind DISPLAY (a typo in a login script): the settings had
# nowhere to go, and the name DISPLAY gives is a failure.
unused=$(unused_display)
apply "$desk" "$unused"
expect 1 "$unchanged" "$untouched" \
  "keyboard: D0R30.KBS: nothing in this session can take it
mouse: H016V032.MSS: nothing in this session can take it" "X server $unused cannot be reached (DISPLAY)"

# DISPLAY unset: nothing to reach, which is no failure.
(cd "$desk" && in_private setsid -w "$tactimo" --apply </dev/null >"$work/out" 2>"$work/err") && status=0 || status=$?
[ "$status" = 0 ] && [ -z "$(cat "$work/err")" ] || fail "no DISPLAY: exit status $status"
echo "ok: --apply set the server's repeat and pointer scale from the control files and said so"
