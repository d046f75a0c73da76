#!/bin/bash
# tactimo --apply --watch on a private Xvfb (-noreset): keyboards and
# pointers that appear later (xinput create-master) start with the server's
# defaults, unless a watcher is running, which gives them the folder's repeat
# and matrix; renaming the folder's .KBS file changes every keyboard's
# repeat, and a second .KBS file changes nothing and is said once; a second
# watcher for the same display and folder is refused with the first one's
# process id, one for another folder is not; where GNOME keeps the repeat,
# new keyboards are left to it and new pointers still get the matrix; no X
# server, or one that does not answer, is one line and exit 1; SIGTERM ends
# a watcher while the X server is stopped (SIGSTOP), as the signal would,
# and SIGHUP too, unless it was started with SIGHUP ignored (nohup); a
# server that asks for a cookie gets XAUTHORITY's; a
# watcher whose X server goes away ends with exit 0 and one line. Every wait
# is on the state asked for, bounded.
#   watch.sh TACTIMO XPROBE
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1" "$2" x11-watch
watchers=() extra=()
cleanup() {
  local pid
  for pid in ${watchers[@]+"${watchers[@]}"}; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  for pid in ${xvfb_pids[@]+"${xvfb_pids[@]}"}; do kill -CONT "$pid" 2>/dev/null || true; done
  x11_cleanup
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.out "$work"/*.err; do [ -e "$f" ] && { echo "--- $f:" >&2; cat "$f" >&2; }; done
  exit 1
}
for tool in Xvfb xinput; do
  command -v "$tool" >/dev/null || fail "$tool is needed (tools/install-deps installs it)"
done
xvfb_start "$work/display"
display=$xvfb_display
x() { DISPLAY=$display "$@"; }
matrix() { x xinput list-props "$1" | sed -n 's/^[[:space:]]*Coordinate Transformation Matrix ([0-9]*):[[:space:]]*//p'; }
identity="1.000000, 0.000000, 0.000000, 0.000000, 1.000000, 0.000000, 0.000000, 0.000000, 1.000000"
half="0.500000, 0.000000, 0.000000, 0.000000, 0.500000, 0.000000, 0.000000, 0.000000, 1.000000"
repeat_of() { x "$probe" get "$(x xinput list --id-only "$1")"; }
keyboards() { x xinput list --short | sed -n 's/.*id=\([0-9]*\).*keyboard.*/\1/p'; }
# until SECONDS COMMAND...: COMMAND until it succeeds, at most SECONDS.
until_true() {
  local i
  for i in $(seq $(($1 * 20))); do "${@:2}" && return 0; sleep 0.05; done
  return 1
}
# A master's devices as the server's defaults leave them, or as D0R30.KBS
# and H016V032.MSS set them.
master_is() { # NAME REPEAT MATRIX
  [ "$(repeat_of "$1 keyboard")" = "$2" ] && [ "$(repeat_of "$1 XTEST keyboard")" = "$2" ] &&
    [ "$(matrix "$1 XTEST pointer")" = "$3" ]
}
all_keyboards() { # REPEAT
  local id
  for id in $(keyboards); do [ "$(x "$probe" get "$id")" = "$1" ] || return 1; done
}

# The watchers expected to end by themselves run under timeout, so one that
# does not cannot hang the test.
# watch NAME DIR: a watcher in DIR with `private` and DISPLAY as its whole
# environment and no controlling terminal, in the background; its pid in
# $watcher, its lines in $work/NAME.out and .err.
watch() {
  (cd "$2" && exec env -i "${private[@]}" ${extra[@]+"${extra[@]}"} DISPLAY="$display" setsid "$tactimo" --apply --watch \
    </dev/null >"$work/$1.out" 2>"$work/$1.err") &
  watcher=$!
  watchers+=("$watcher")
}
watching() { grep -q '^watching ' "$work/$1.out"; }
# ended PID: waits (bounded) for the watcher to end; its status in $status.
ended() {
  local i
  for i in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$1" 2>/dev/null && fail "watcher $1 did not end"
  status=0
  wait "$1" || status=$?
  local left=() pid
  for pid in "${watchers[@]}"; do [ "$pid" = "$1" ] || left+=("$pid"); done
  watchers=(${left[@]+"${left[@]}"})
}

desk=$work/desk
mkdir -p "$desk"
touch "$desk/D0R30.KBS" "$desk/H016V032.MSS"

# Without a watcher a new master has the server's defaults.
x xinput create-master before
master_is before "660 40" "$identity" || fail "a new master without a watcher: $(repeat_of "before keyboard"), $(matrix "before XTEST pointer")"

watch first "$desk"
first=$watcher
until_true 5 watching first || fail "the watcher did not start"
[ "$(head -n2 "$work/first.out")" = "keyboard: delay 250 ms, 30.0 repeats/s: X server $display
mouse: horizontal 16, vertical 32: pointer scale 0.50 × 0.50: X server $display" ] || fail "the watcher's report"
# --apply's setting for every keyboard there was, the master made before too.
all_keyboards "250 33" || fail "the keyboards there were do not repeat at 250 33"

for n in 1 2 3; do
  x xinput create-master "new$n"
  until_true 5 master_is "new$n" "250 33" "$half" ||
    fail "master new$n: $(repeat_of "new$n keyboard"), $(repeat_of "new$n XTEST keyboard"), $(matrix "new$n XTEST pointer")"
done
# Removed and made again: the same names, new devices.
x xinput remove-master "new1 pointer"
x xinput create-master new1
until_true 5 master_is new1 "250 33" "$half" || fail "master new1 made again"

# A second watcher for the display and folder is refused; one for another
# folder runs beside it.
status=0
(cd "$desk" && env -i "${private[@]}" DISPLAY="$display" timeout 20 setsid "$tactimo" --apply --watch </dev/null \
  >"$work/second.out" 2>"$work/second.err") || status=$?
[ "$status" = 1 ] || fail "a second watcher: exit $status, not 1"
[ "$(cat "$work/second.err")" = "tactimo: a watcher for X server $display and the current directory is already running (process $first)" ] ||
  fail "a second watcher says: $(cat "$work/second.err")"
[ ! -s "$work/second.out" ] || fail "a second watcher applied the settings"
other=$work/other
mkdir -p "$other"
watch other "$other"
until_true 5 watching other || fail "a watcher for another folder did not start"
kill "$watcher"
ended "$watcher"

# Renaming the keyboard's control file: every keyboard takes its setting
# (delay 2: 750 ms; speed 11: 5.5 a second, 183 ms), and the line says so.
mv "$desk/D0R30.KBS" "$desk/D2R11.KBS"
until_true 5 all_keyboards "750 183" || fail "after the rename: $(for id in $(keyboards); do x "$probe" get "$id"; done | tr '\n' ' ')"
until_true 5 grep -qx "keyboard: delay 750 ms, 5.5 repeats/s: X server $display" "$work/first.out" ||
  fail "no line for the new setting"
x xinput create-master later
until_true 5 master_is later "750 183" "$half" || fail "a master after the rename"

# A second keyboard file: the refusal, once, and nothing changes; the
# master made next still gets the setting in force.
touch "$desk/D0R30.KBS"
until_true 5 grep -qx "More than one control file found: \*.KBS" "$work/first.err" || fail "no refusal for two .KBS files"
touch "$desk/D1R10.KBS"
rm "$desk/D1R10.KBS"
x xinput create-master doubled
until_true 5 master_is doubled "750 183" "$half" || fail "a master while two .KBS files are there"
[ "$(grep -c "More than one" "$work/first.err")" = 1 ] || fail "the refusal was said more than once"
all_keyboards "750 183" || fail "two .KBS files changed a keyboard"
rm "$desk/D0R30.KBS"

# GNOME keeps the repeat (its settings through the keyfile backend): the
# watcher leaves new keyboards to it and says so, and still gives new
# pointers the matrix.
gnome=$work/gnome
mkdir -p "$gnome"
touch "$gnome/D0R30.KBS" "$gnome/H016V032.MSS"
extra=(XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile)
watch gnome "$gnome"
extra=()
until_true 5 watching gnome || fail "the watcher on GNOME did not start"
[ "$(cat "$work/gnome.out")" = "keyboard: delay 250 ms, 30.0 repeats/s: GNOME settings and X server $display
mouse: horizontal 16, vertical 32: pointer scale 0.50 × 0.50: X server $display
watching X server $display for new pointers and the current directory for changes; GNOME keeps the key repeat itself" ] ||
  fail "the watcher on GNOME said: $(cat "$work/gnome.out")"
kill "$first"   # only the GNOME watcher from here
ended "$first"
x xinput create-master ongnome
until_true 5 master_is ongnome "660 40" "$half" || fail "a new master on GNOME: $(repeat_of "ongnome keyboard"), $(matrix "ongnome XTEST pointer")"
kill "$watcher"
ended "$watcher"

# No server behind the display, or one that does not answer: one line, exit
# 1, nothing applied.
status=0
(cd "$other" && env -i "${private[@]}" DISPLAY="$(unused_display)" timeout 20 setsid "$tactimo" --apply --watch </dev/null \
  >"$work/none.out" 2>"$work/none.err") || status=$?
[ "$status" = 1 ] && [ "$(cat "$work/none.err")" = "tactimo: X server $(unused_display) cannot be reached (DISPLAY)" ] &&
  [ ! -s "$work/none.out" ] || fail "no X server: exit $status"
kill -STOP "${xvfb_pids[0]}"
status=0
(cd "$other" && env -i "${private[@]}" DISPLAY="$display" timeout 20 setsid "$tactimo" --apply --watch </dev/null \
  >"$work/stopped.out" 2>"$work/stopped.err") || status=$?
kill -CONT "${xvfb_pids[0]}"
[ "$status" = 1 ] && [ "$(cat "$work/stopped.err")" = "X server $display does not answer" ] &&
  [ ! -s "$work/stopped.out" ] || fail "a stopped X server: exit $status"

watch first "$desk"
first=$watcher
until_true 5 watching first || fail "the watcher did not start again"

# SIGTERM while the X server is stopped: the watcher ends as the signal
# would, the server still stopped.
kill -STOP "${xvfb_pids[0]}"
mv "$desk/D2R11.KBS" "$desk/D1R10.KBS"   # a change that waits on the server
kill -TERM "$first"
ended "$first"
kill -CONT "${xvfb_pids[0]}"
[ "$status" = 143 ] || fail "SIGTERM with the server stopped: exit $status, not 143 (SIGTERM)"

# SIGHUP ends a watcher as it would any program, unless it was started
# with SIGHUP ignored (nohup), which the watcher keeps.
watch hup "$desk"
until_true 5 watching hup || fail "the watcher for SIGHUP did not start"
kill -HUP "$watcher"
ended "$watcher"
[ "$status" = 129 ] || fail "SIGHUP: exit $status, not 129 (SIGHUP)"
(cd "$desk" && exec env -i "${private[@]}" DISPLAY="$display" setsid nohup "$tactimo" --apply --watch \
  </dev/null >"$work/nohup.out" 2>"$work/nohup.err") &
watcher=$!
watchers+=("$watcher")
until_true 5 watching nohup || fail "the watcher under nohup did not start"
kill -HUP "$watcher"
x xinput create-master afterhup
until_true 5 master_is afterhup "500 200" "$half" || fail "the watcher under nohup did not outlive SIGHUP"
kill "$watcher"
ended "$watcher"

# A server that asks for a cookie: the watcher takes it from XAUTHORITY, as
# a display manager writes it there (this host, the display's number);
# without it the server refuses, which is one line and exit 1.
command -v xauth >/dev/null || fail "xauth is needed (tools/install-deps installs it)"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$work/server-auth" add :0 . "$cookie"
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$work/server-auth" -screen 0 320x240x24 3>"$work/locked" >/dev/null 2>&1 &
xvfb_pids+=($!)
until_true 30 grep -q . "$work/locked" || fail "the Xvfb with a cookie did not start"
locked=":$(head -n1 "$work/locked")"
xauth -q -f "$work/client-auth" add "$locked" . "$cookie"
status=0
(cd "$other" && env -i "${private[@]}" DISPLAY="$locked" timeout 20 setsid "$tactimo" --apply --watch </dev/null \
  >"$work/refused.out" 2>"$work/refused.err") || status=$?
[ "$status" = 1 ] && [ "$(cat "$work/refused.err")" = "tactimo: X server $locked cannot be reached (DISPLAY)" ] ||
  fail "no cookie: exit $status"
(cd "$other" && exec env -i "${private[@]}" XAUTHORITY="$work/client-auth" DISPLAY="$locked" setsid "$tactimo" \
  --apply --watch </dev/null >"$work/cookie.out" 2>"$work/cookie.err") &
watcher=$!
watchers+=("$watcher")
until_true 5 watching cookie || fail "the watcher with a cookie did not start"
kill "$watcher"
ended "$watcher"

# The X server going away ends a watcher with exit 0 and one line.
watch last "$desk"
until_true 5 watching last || fail "the last watcher did not start"
xvfb_stop
ended "$watcher"
[ "$status" = 0 ] || fail "the X server went away: exit $status, not 0"
[ "$(tail -n1 "$work/last.out")" = "X server $display went away; the watcher ends" ] || fail "no line when the server went away"
echo "ok: the watcher gave new keyboards and pointers the folder's settings, followed its changes and ended cleanly"
