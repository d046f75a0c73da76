#!/bin/bash
# The program in a real xterm of 80x24 on a private X server. With xterm's
# window operations allowed, the program asks it to become 80x25, at
# start-up and again after the window is made smaller (a wider window only
# for the rows it lacks), and reaches its menu
# (Esc there saves). With them refused, xterm's default, the window stays
# 80x24, and Esc leaves with nothing saved and exit code 75. Under a window
# manager, a maximized or full-screen xterm is not asked at all.
#   xterm.sh TACTIMO
set -euo pipefail
tactimo=$(realpath "$1")
here=$(dirname "$0")
for tool in xterm xdotool openbox xprop script; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is needed (Debian package $tool)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-xterm.XXXXXX")
. "$here/../lib/private.sh"
. "$here/../lib/xvfb.sh"
private_env "$work/env"
pids=()
cleanup() {
  local pid
  for pid in ${pids[@]+"${pids[@]}"}; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

xvfb_start "$work/display" 1024x768x24
x() { env -i "${private[@]}" DISPLAY="$xvfb_display" "$@"; }

# start ALLOW DIR [GEOMETRY]: the program in a new xterm (80x24 unless given),
# in DIR; the shell around it writes its terminal's name before and the exit
# code and size after.
run=0
start() {
  run=$((run + 1))
  state=$work/run$run; mkdir "$state"
  env -i "${private[@]}" DISPLAY="$xvfb_display" xterm -xrm "XTerm*allowWindowOps: $1" -geometry "${3:-80x24}" -e sh -c \
    "tty > '$state/tty'; cd '$2' && '$tactimo'; echo \$? > '$state/status'; stty size > '$state/size'; sleep 600" &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$state/tty" ] && break; sleep 0.05; done
  [ -s "$state/tty" ] || fail "xterm did not start"
  window=
  for _ in $(seq 200); do
    window=$(x xdotool search --pid "${pids[-1]}" 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break; sleep 0.05
  done
  [ -n "$window" ] || fail "no xterm window"
}
size() { stty -F "$(cat "$state/tty")" size; }
# becomes ROWS COLUMNS: the terminal reaches that size (bounded wait).
becomes() {
  for _ in $(seq 100); do [ "$(size)" = "$1 $2" ] && return 0; sleep 0.05; done
  return 1
}
escape() { x xdotool windowfocus --sync "$window" key Escape; }
ended() {
  for _ in $(seq 100); do [ -s "$state/status" ] && break; sleep 0.05; done
  [ "$(cat "$state/status" 2>/dev/null)" = "$1" ] || fail "$2: exit code '$(cat "$state/status" 2>/dev/null)', not $1"
}
files() { (cd "$1" && ls -A | tr '\n' ' ' | sed 's/ $//'); }

# Allowed: 80x24 becomes 80x25 at start-up; made 80x24 again by hand, it
# grows again; Esc on the menu then saves.
dir=$work/allowed; mkdir "$dir"; touch "$dir/D2R20.KBS"
start true "$dir"
becomes 25 80 || fail "xterm stayed $(size) with window operations allowed"
sleep 0.5
x xdotool windowsize --usehints "$window" 80 24
becomes 25 80 || fail "after a resize to 80x24 the window stayed $(size)"
sleep 0.5
escape
ended 0 "allowed"
[ "$(files "$dir")" = "D2R20.KBS H008V016.MSS" ] || fail "allowed: control files after Esc on the menu: $(files "$dir")"

# Wider and too short: only the rows grow.
dir=$work/wide; mkdir "$dir"
start true "$dir" 100x20
becomes 25 100 || fail "a 100x20 xterm became $(size), not 100x25"
sleep 0.5
escape
ended 0 "wide"

# Refused: the window stays 80x24, and Esc leaves with the files untouched.
dir=$work/refused; mkdir "$dir"; touch "$dir/D2R20.KBS"
start false "$dir"
sleep 1
[ "$(size)" = "24 80" ] || fail "xterm is $(size) with window operations refused"
escape
ended 75 "refused"
[ "$(cat "$state/size")" = "24 80" ] || fail "refused: size $(cat "$state/size")"
[ "$(files "$dir")" = "D2R20.KBS" ] || fail "refused: control files after Esc: $(files "$dir")"

# Under a window manager on a 640x300 screen, with window operations
# allowed: a full-screen or maximized window (horizontally is enough) cannot
# grow, and is not asked to; the same xterm in a plain window still is, and
# grows. What the program sends is recorded (script), and waited on until
# the too-small message is out: a request comes before it.
#   managed NAME STATE XTERM-OPTION... [-- PRINTF]: the program in such an
#   xterm, once its window's _NET_WM_STATE holds STATE (bounded wait;
#   "" for none), after writing PRINTF to it; $program_env is added to
#   the program's environment.
xvfb_start "$work/managed-display" 640x300x24
managed_display=$xvfb_display
env -i "${private[@]}" DISPLAY="$managed_display" openbox >/dev/null 2>&1 &
pids+=($!)
# openbox announces itself before it manages windows; the client list comes
# once it does (a window mapped before then stays unmanaged).
for _ in $(seq 200); do
  env -i "${private[@]}" DISPLAY="$managed_display" xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "(WINDOW)" && break
  sleep 0.05
done
managed() {
  local name=$1 want=$2 options=() first=
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ "${1:-}" = -- ] && first=$2
  state=$work/$name; mkdir "$state" "$state/dir"
  env -i "${private[@]}" DISPLAY="$managed_display" xterm -xrm "XTerm*allowWindowOps: true" "${options[@]}" -e sh -c \
    "printf '$first'
     for i in \$(seq 100); do xprop -id \$WINDOWID _NET_WM_STATE | grep -q '$want' && break; sleep 0.05; done
     xprop -id \$WINDOWID _NET_WM_STATE > '$state/wm'; stty size > '$state/before'; tty > '$state/tty'
     cd '$state/dir' && ${program_env:-} script -qfc '$tactimo' '$state/bytes'; sleep 600" &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$state/tty" ] && break; sleep 0.05; done
  [ -s "$state/tty" ] || fail "$name: xterm did not start"
  grep -q "$want" "$state/wm" || fail "$name: the window manager did not make it $want: $(cat "$state/wm")"
  for _ in $(seq 200); do grep -q "needs at least 80x25" "$state/bytes" 2>/dev/null && break; sleep 0.05; done
  grep -q "needs at least 80x25" "$state/bytes" || fail "$name: no size message ($(cat "$state/before"))"
  asked=$(grep -o $'\e\\[8;[0-9]*;[0-9]*t' "$state/bytes" | tr -d '\033' | tr '\n' ' ') || true
}
managed fullscreen FULLSCREEN -fullscreen
[ -z "$asked" ] || fail "a full-screen xterm ($(cat "$state/before")) was asked '$asked'"
managed horizontal MAXIMIZED_HORZ -geometry 80x20 -- '\033[9;3t'
[ -z "$asked" ] || fail "a horizontally maximized xterm ($(cat "$state/before")) was asked '$asked'"
# A WINDOWID that names no window is an error: the request goes as without one.
program_env="WINDOWID=1" managed stale FULLSCREEN -fullscreen
[ -n "$asked" ] || fail "a WINDOWID naming no window kept the request from being sent"
managed plain "" -geometry 80x18
[ -n "$asked" ] || fail "a plain xterm ($(cat "$state/before")) under a window manager was not asked to grow"
for _ in $(seq 100); do [ "$(size | cut -d' ' -f1)" -gt 18 ] && break; sleep 0.05; done
[ "$(size | cut -d' ' -f1)" -gt 18 ] || fail "a plain 80x18 xterm under a window manager stayed $(size)"
echo "ok: xterm grows to 80x25 where it allows it; Esc leaves unsaved where it does not;" \
  "a maximized or full-screen one is not asked"
