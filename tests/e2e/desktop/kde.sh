#!/bin/bash
# The Linux program on KDE Plasma: the keyboard control file read at
# start-up, and D and R on the keyboard test screen, land in kcminputrc as
# Plasma's own reader sees them, and each change is announced on the session
# bus as Plasma's settings announce theirs. On KDE X11 the X server follows
# as well; on KDE Wayland with no bus the file still changes. Skipped where
# Plasma's config tools are not installed.
#   kde.sh TACTIMO XKBREPEAT
. "$(dirname "$0")/lib.sh"
probe=$(realpath "$2")

if ! command -v kwriteconfig5 >/dev/null || ! command -v kreadconfig5 >/dev/null; then
  echo "SKIP: Plasma's config tools kwriteconfig5 and kreadconfig5 are not installed (Debian package libkf5config-bin)"
  exit 77
fi
for tool in dbus-run-session dbus-monitor; do
  command -v $tool >/dev/null || fail "$tool is needed (Debian package dbus)"
done

setting() { env -i "${private[@]}" kreadconfig5 --file kcminputrc --group Keyboard --key "$1"; }
# repeat_is DELAY RATE WHEN: kcminputrc as Plasma reads it.
repeat_is() {
  expect "$3: RepeatDelay" "$1" setting RepeatDelay
  expect "$3: RepeatRate" "$2" setting RepeatRate
  expect "$3: KeyRepeat" repeat setting KeyRepeat
}

xserver
x() { DISPLAY=$x_display "$probe" "$@"; }
x set 660 40 || fail "cannot set the private X server's repeat"

# KDE on X11, with a bus of the test's own and a monitor on it. Repeat
# switched off beforehand, so switching it on is seen.
home x11
touch "$desk/D3R30.KBS"
env -i "${private[@]}" kwriteconfig5 --file kcminputrc --group Keyboard --key KeyRepeat nothing
expect "beforehand: KeyRepeat" nothing setting KeyRepeat
bus
dbus-monitor --address "$bus_address" "type='signal',interface='org.kde.kconfig.notify'" \
  >"$work/monitor" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q "member=NameLost" "$work/monitor" && break; sleep 0.05; done
grep -q "member=NameLost" "$work/monitor" || fail "dbus-monitor did not start: $(cat "$work/monitor")"

start XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=x11 DISPLAY="$x_display" DBUS_SESSION_BUS_ADDRESS="$bus_address"
shows "Tactimo 1.0" || fail "no main menu"
repeat_is 1000 30 "start-up with D3R30.KBS"
expect "KDE X11: the X server" "1000 33" x get
press K 1 " Delay: 3"
press D 1 " Delay: 0"
repeat_is 250 30 "after D"
press R 2 " Rate : 2"
repeat_is 250 2.5 "after R"
expect "after R: the X server" "250 400" x get
back
leave
closing D0R02.KBS H008V016.MSS "Key repeat: KDE settings and X server $x_display"

# One ConfigChanged on /kcminputrc per change (start-up, D, R), each naming
# group Keyboard and its three keys as byte arrays with no trailing NUL.
announced() {
  awk '/^signal / { body = ($0 ~ /path=\/kcminputrc; interface=org.kde.kconfig.notify; member=ConfigChanged$/) }
       body && !/^signal / { print }' "$work/monitor"
}
block='   array [
      dict entry(
         string "Keyboard"
         array [
            array of bytes "RepeatDelay"
            array of bytes "RepeatRate"
            array of bytes "KeyRepeat"
         ]
      )
   ]'
expected=$(printf '%s\n%s\n%s' "$block" "$block" "$block")
for _ in $(seq 100); do [ "$(announced)" = "$expected" ] && break; sleep 0.05; done
[ "$(announced)" = "$expected" ] || fail "the signals seen on the bus: $(cat "$work/monitor")"

# A config writer that fails writes no key, so nothing is announced. A
# signal of the test's own, sent after the run, marks when the monitor has
# seen all that came before it.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/kwriteconfig6"
chmod +x "$work/bin/kwriteconfig6"
status=0
(cd "$desk" && env -i "${private[@]}" XDG_CURRENT_DESKTOP=KDE DBUS_SESSION_BUS_ADDRESS="$bus_address" \
  PATH="$work/bin:$PATH" setsid -w "$tactimo" --apply </dev/null >"$work/out" 2>"$work/err") || status=$?
[ "$status" = 1 ] && grep -qxF "keyboard: D0R02.KBS: delay 250 ms, 2.5 repeats/s: KDE settings did not take it" "$work/err" ||
  fail "a failing writer: exit status $status, $(cat "$work/err")"
dbus-send --bus="$bus_address" --type=signal /tactimo/marker org.kde.kconfig.notify.ConfigChanged
for _ in $(seq 200); do grep -q "path=/tactimo/marker" "$work/monitor" && break; sleep 0.05; done
grep -q "path=/tactimo/marker" "$work/monitor" || fail "the monitor never saw the marker: $(cat "$work/monitor")"
[ "$(announced)" = "$expected" ] || fail "a failing writer: the signals seen on the bus: $(cat "$work/monitor")"

# KDE on Wayland with no bus (an address nobody answers, so GIO does not
# start one on the X display either): the file changes, XWayland is left to
# the compositor, and nothing but the program's own lines shows.
x set 660 40 || fail "cannot set the private X server's repeat"
home wayland
touch "$desk/D3R30.KBS"
start XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-tactimo-none DISPLAY="$x_display" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
shows "Tactimo 1.0" || fail "no main menu on KDE Wayland"
repeat_is 1000 30 "KDE Wayland"
expect "KDE Wayland: the X server" "660 40" x get
leave
closing D3R30.KBS H008V016.MSS "Key repeat: KDE settings"
echo "ok: kcminputrc followed the control file, D and R, and each change was announced"
