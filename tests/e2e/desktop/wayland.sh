#!/bin/bash
# The key repeat where it takes effect on GNOME and KDE Plasma on Wayland: in
# the desktop's own compositor (mutter or KWin), headless, with a runtime
# folder, settings folders and session bus of the test's own, read by a
# Wayland client of the test's own that prints every repeat the compositor
# announces to its clients. The compositor must announce the whole rate
# nearest the table's and the delay: after the full-screen program's
# start-up, R and D steps, and after --apply at each of the 29 speed levels
# (the 4 delays among them), each within 200 ms of the change. The lines
# say what the desktop repeats at where that differs from the table. Under
# KWin, with its XWayland, the program leaves XWayland's pointers alone.
#   wayland.sh TACTIMO REPEATINFO gnome|kde
. "$(dirname "$0")/lib.sh"
repeatinfo=$(realpath "$2")
desktop=$3

# Bounds on waiting for the other programs: their start (the compositors
# are ready in 0.1 to 0.5 s), and the life of each, should this script be
# killed before its cleanup.
ready_tries=500      # of 20 ms
lifetime=120         # seconds

# Each helper runs under timeout: ended with TERM at cleanup, KILL if it
# lingers, and never outlives the lifetime.
helper() { # LOG COMMAND...: in the background, its pid in `pids`; standard input the caller's
  local log=$1; shift
  timeout -k 5 "$lifetime" "$@" <&0 >"$log" 2>&1 &
  pids+=($!)
}
ready() { # WHAT TEST...: waits for TEST to hold, or fails
  local what=$1; shift
  for _ in $(seq "$ready_tries"); do "$@" && return 0; sleep 0.02; done
  fail "$what: $(tail -n 5 "$work"/*.log 2>/dev/null)"
}

home session
socket_name=wayland-tactimo
# A bus whose socket is in the test's folder; dconf's service is started on it
# as on a desktop.
bus_config "$work/bus.conf" "unix:dir=$work" services
bus "$work/bus.conf"
session=(DBUS_SESSION_BUS_ADDRESS="$bus_address" WAYLAND_DISPLAY=$socket_name)
socket_up() { [ -S "$work/session/run/$socket_name" ]; }

case $desktop in
gnome)
  command -v mutter >/dev/null || fail "mutter is needed (Debian packages mutter, dconf-service)"
  /usr/bin/python3 -c 'import gi' 2>/dev/null || fail "Debian's python3 with python3-gi is needed for mutter's keyboard"
  session+=(GSETTINGS_BACKEND=dconf)
  helper "$work/compositor.log" env -i "${private[@]}" "${session[@]}" \
    mutter --headless --wayland --no-x11 --wayland-display=$socket_name --virtual-monitor 1024x768
  ready "mutter did not start" socket_up
  # Its seat has no keyboard until a key comes through a remote-desktop
  # session, which lasts as long as the helper that made it: the helper reads
  # a pipe that this script holds open, so it ends with the script too.
  mkfifo "$work/hold"
  exec 9<>"$work/hold"
  helper "$work/keyboard.log" env -i "${private[@]}" "${session[@]}" \
    /usr/bin/python3 "$(dirname "$0")/mutter-keyboard.py" <"$work/hold"
  ready "mutter's seat got no keyboard" grep -qx keyboard "$work/keyboard.log"
  program=(XDG_CURRENT_DESKTOP=GNOME)
  name=GNOME
  ;;
kde)
  command -v kwin_wayland >/dev/null || fail "kwin_wayland is needed (Debian package kwin-wayland)"
  command -v kwriteconfig5 >/dev/null || fail "kwriteconfig5 is needed (Debian package libkf5config-bin)"
  # A copy without the file capability Debian's binary carries, which a
  # process without that capability may not run. Software drawing: no GPU.
  cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
  # The session KWin runs tells its XWayland's display; it is ended at
  # cleanup, or by KWin.
  printf '#!/bin/sh\necho $$ > "%s/session.pid"\necho "$DISPLAY" > "%s/xwayland"\nexec sleep %s\n' \
    "$work" "$work" "$lifetime" >"$work/session.sh"
  chmod +x "$work/session.sh"
  helper "$work/compositor.log" env -i "${private[@]}" "${session[@]}" KWIN_COMPOSE=Q \
    "$work/kwin_wayland" --virtual --xwayland --no-lockscreen --socket $socket_name --width 1024 --height 768 \
    --exit-with-session "$work/session.sh"
  ready "kwin_wayland did not start" socket_up
  ready "kwin_wayland started no XWayland" test -s "$work/xwayland" -a -s "$work/session.pid"
  pids+=("$(cat "$work/session.pid")")
  xwayland=$(cat "$work/xwayland")
  program=(XDG_CURRENT_DESKTOP=KDE DISPLAY="$xwayland")
  name=KDE
  ;;
*) fail "usage: wayland.sh TACTIMO REPEATINFO gnome|kde" ;;
esac
program+=(XDG_SESSION_TYPE=wayland "${session[@]}")

# The client: "RATE DELAY" for each announcement, its latest one last.
helper "$work/announced" env -i "${private[@]}" "${session[@]}" "$repeatinfo"
announced() { tail -n 1 "$work/announced"; }
ready "no repeat announced to a client" grep -q '^[0-9]* [0-9]*$' "$work/announced"

# announces RATE DELAY: the compositor's latest announcement is RATE DELAY,
# or comes to be within 200 ms.
announces() {
  local until=$(($(date +%s%N) + 200000000))
  until [ "$(announced)" = "$1 $2" ]; do
    [ "$(date +%s%N)" -lt "$until" ] || return 1
    sleep 0.005
  done
}

# step KEY LINE TEXT RATE DELAY: one key on the keyboard test screen; once
# line LINE reads TEXT (the program has set the repeat by then), the
# compositor announces RATE DELAY.
step() {
  tm send-keys -t 0 "$1"
  becomes "$2" "$3" || fail "after $1, line $2 is '$(line "$2")', not '$3'"
  announces "$4" "$5" || fail "after $1: the compositor announces '$(announced)', not '$4 $5'"
  sleep 0.3
}

# The full-screen program: start-up with D1R11.KBS (500 ms, 5.5 a second in
# the table), then R to level 12 (6.0), D to 750 ms, R to level 13 (6.7);
# the mouse file's ratios go nowhere, which the closing lines say.
touch "$desk/D1R11.KBS" "$desk/H008V016.MSS"
start "${program[@]}"
shows "Tactimo 1.0" || fail "no main menu"
announces 5 500 || fail "after start-up: the compositor announces '$(announced)', not '5 500'"
press k 1 " Delay: 1"
step R 2 " Rate : 12" 6 500
step D 1 " Delay: 2" 6 750
step R 2 " Rate : 13" 7 750
back
leave
closing D2R13.KBS H008V016.MSS "Key repeat: $name settings (6.7 repeats/s; $name on Wayland repeats 7 a second)
Mouse: the desktop keeps the pointer's speed on Wayland; the ratios apply on X11"

# level_rate LEVEL: the table's rate for the speed level as the lines print
# it, the whole rate nearest it, and whether the two are the same (1 or 0),
# from the keyboard's formula: (8 + A) * 2^B / 240 s for rate code 30 - LEVEL
# (A its bits 0-2, B its bits 3-4).
level_rate() {
  awk -v level="$1" 'BEGIN {
    code = 30 - level; d = (8 + code % 8) * 2 ^ int(code / 8); r = 240 / d
    printf "%s %d %d\n", (code == 24 ? "3.75" : sprintf("%.1f", r)), int(r + 0.5), (240 % d == 0) }'
}

# --apply at every speed level, the delays in turn; the table of what the
# compositor announced.
none="mouse: no *.MSS control file found; nothing changed"
wrong=()
printf '%5s %7s %6s %s\n' level table delay "$name announces" >"$work/table"
for level in $(seq 2 30); do
  delay=$((level % 4))
  millis=$((250 * (delay + 1)))
  read -r table whole same <<<"$(level_rate "$level")"
  rm -f "$desk"/*.KBS "$desk"/*.MSS
  touch "$desk/$(printf 'D%dR%02d.KBS' "$delay" "$level")"
  status=0
  (cd "$desk" && env -i "${private[@]}" "${program[@]}" setsid -w "$tactimo" --apply </dev/null \
    >"$work/out" 2>"$work/err") || status=$?
  announces "$whole" "$millis" || wrong+=("level $level: announced '$(announced)', not '$whole $millis'")
  printf '%5s %7s %6s %s\n' "$level" "$table" "$millis" "$(announced)" >>"$work/table"
  note=""
  [ "$same" = 1 ] || note="; $name on Wayland repeats $whole a second"
  expected="keyboard: delay $millis ms, $table repeats/s$note: $name settings
$none"
  [ "$status" = 0 ] && [ "$(cat "$work/out")" = "$expected" ] && [ ! -s "$work/err" ] ||
    wrong+=("level $level: --apply gave $status, '$(cat "$work/out")', '$(cat "$work/err")', not: $expected")
done
cat "$work/table"
[ ${#wrong[@]} = 0 ] || fail "$(printf '%s\n' "${wrong[@]}")"

# XWayland's pointers (with no input devices here, only its XTEST pointer)
# keep their matrices, in the Wayland session and where DISPLAY alone names
# XWayland; the line says why.
if [ "$desktop" = kde ]; then
  command -v xinput >/dev/null || fail "xinput is needed (Debian package xinput)"
  matrices() {
    local id
    for id in $(DISPLAY=$xwayland xinput list --id-only 2>/dev/null); do
      echo "$id: $(DISPLAY=$xwayland xinput list-props "$id" 2>/dev/null | grep 'Coordinate Transformation Matrix')"
    done
  }
  before=$(matrices)
  grep -q 'Matrix.*1.000000$' <<<"$before" || fail "no pointer matrix read on XWayland: $before"
  rm -f "$desk"/*.KBS "$desk"/*.MSS
  touch "$desk/H016V032.MSS"
  for environment in "${program[*]}" "DISPLAY=$xwayland"; do
    # shellcheck disable=SC2086 # one word per variable
    (cd "$desk" && env -i "${private[@]}" $environment setsid -w "$tactimo" --apply </dev/null >"$work/out" 2>&1) ||
      fail "--apply with $environment: $(cat "$work/out")"
    [ "$(cat "$work/out")" = "keyboard: no *.KBS control file found; nothing changed
mouse: the desktop keeps the pointer's speed on Wayland; the ratios apply on X11" ] ||
      fail "--apply with $environment: $(cat "$work/out")"
    [ "$(matrices)" = "$before" ] || fail "--apply with $environment changed XWayland's pointers: $(matrices)"
  done
fi
echo "ok: $name's compositor announced the whole rate nearest the table's after every step and --apply"
