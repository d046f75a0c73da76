#!/bin/bash
# tactimo --apply on an X desktop, with no terminal at all (no controlling
# terminal, standard input from /dev/null), as from .xprofile or cron: the
# keyboard control file sets the X server's key repeat and the lines say so;
# the refusal of two control files of a kind and a directory without any
# change nothing; no control file is ever touched. A private Xvfb stands in
# for the desktop and is read from outside.
#   xvfb.sh TACTIMO XKBREPEAT
set -euo pipefail
tactimo=$(realpath "$1") probe=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-apply.XXXXXX")
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in out err; do echo "--- $f:" >&2; cat "$work/$f" >&2 2>/dev/null || true; done; exit 1; }

# -displayfd: Xvfb picks a free display and writes its number once it is
# ready. -noreset: without it the server resets its keyboard controls when
# its last client leaves, and each run of the program is such a client.
command -v Xvfb >/dev/null || fail "Xvfb is needed (Debian package xvfb)"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 320x240x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 600); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"
[ "$display" != ":" ] || fail "Xvfb did not start"

repeat() { DISPLAY=$display "$probe" get; }
found=$(repeat) || fail "cannot read the server's repeat"
trap 'DISPLAY=$display "$probe" set $found || true; cleanup' EXIT
unchanged="660 40"

# A directory of its own for each case, holding the named (empty) files.
folder() {
  local dir; dir=$(mktemp -d "$work/desk.XXXXXX")
  for name in "$@"; do touch "$dir/$name"; done
  echo "$dir"
}
snapshot() { (cd "$1" && stat -c '%n %s %Y' -- * 2>/dev/null || true); }

# apply DIR DISPLAY [ARGUMENT...]: tactimo --apply with the control files in
# DIR, run there (or in $from), with no controlling terminal (setsid) and
# standard input from /dev/null; sets $status and fills $work/out and
# $work/err.
apply() {
  local dir=$1 shown=$2; shift 2
  DISPLAY=$display "$probe" set $unchanged
  local before; before=$(snapshot "$dir")
  status=0
  (cd "${from:-$dir}" && DISPLAY=$shown setsid -w "$tactimo" --apply "$@" </dev/null >"$work/out" 2>"$work/err") ||
    status=$?
  [ "$(snapshot "$dir")" = "$before" ] || fail "the control files changed: $(snapshot "$dir")"
}
expect() { # STATUS REPEAT OUT ERR: what the last apply gave
  [ "$status" = "$1" ] || fail "exit status $status, not $1"
  [ "$(repeat)" = "$2" ] || fail "server repeat '$(repeat)', not '$2'"
  [ "$(cat "$work/out")" = "$3" ] || fail "standard output is not: $3"
  [ "$(cat "$work/err")" = "$4" ] || fail "standard error is not: $4"
}

# Delay code 0 (250 ms), speed level 30 (rate code 0: 30.0 a second, 33 ms).
# Ratios 16 and 32 halve the pointer's speed on both axes.
desk=$(folder D0R30.KBS H016V032.MSS)
apply "$desk" "$display"
expect 0 "250 33" \
  "keyboard: delay 250 ms, 30.0 repeats/s: X server $display
mouse: horizontal 16, vertical 32: pointer scale 0.50 × 0.50: X server $display" ""

# The same folder through -C, from elsewhere.
from=$work apply "$desk" "$display" -C "$desk"
expect 0 "250 33" \
  "keyboard: delay 250 ms, 30.0 repeats/s: X server $display
mouse: horizontal 16, vertical 32: pointer scale 0.50 × 0.50: X server $display" ""

# The name rules are start-up's: any case, read at fixed positions (delay 2:
# 750 ms; speed 11: rate code 19, 5.5 a second, 183 ms).
apply "$(folder d2r11.kbs)" "$display"
expect 0 "750 183" \
  "keyboard: delay 750 ms, 5.5 repeats/s: X server $display
mouse: no *.MSS control file found; nothing changed" ""

# Two keyboard files, or two mouse files: the refusal, nothing applied.
apply "$(folder D1R10.KBS D0R30.KBS H016V032.MSS)" "$display"
expect 1 "$unchanged" "" "More than one control file found: *.KBS"
apply "$(folder D0R30.KBS H008V016.MSS H016V032.MSS)" "$display"
expect 1 "$unchanged" "" "More than one control file found: *.MSS"

# No control files: a line for each device, nothing changed.
apply "$(folder)" "$display"
expect 0 "$unchanged" \
  "keyboard: no *.KBS control file found; nothing changed
mouse: no *.MSS control file found; nothing changed" ""

# Values the keyboard does not take (read without a range test): a failure.
apply "$(folder D9R99.KBS)" "$display"
expect 1 "$unchanged" "mouse: no *.MSS control file found; nothing changed" \
  "keyboard: D9R99.KBS: delay 9, speed 99 is not a setting the keyboard takes (delay 0 to 3, speed 2 to 30); nothing changed"

# No X server behind DISPLAY: the setting had nowhere to go, which is no failure.
unused=5999
while [ -e "/tmp/.X11-unix/X$unused" ]; do unused=$((unused - 1)); done
apply "$desk" ":$unused"
expect 0 "$unchanged" \
  "keyboard: D0R30.KBS: nothing in this session can take it
mouse: H016V032.MSS: nothing in this session can take it" ""
echo "ok: --apply set the server's repeat from the control file and said so"
