#!/bin/bash
# tactimo --apply on GNOME, with no terminal: the keyboard control file
# reaches GNOME's own settings and the line says so; where GNOME's settings
# are there but do not take the setting (a session bus without dconf's
# service: the write is dropped and the read-back finds the old values), the
# failure is said on standard error and the exit status is 1. Every run has
# its own home, settings folders and bus (desktop/lib.sh).
#   desktop.sh TACTIMO
. "$(dirname "$0")/../desktop/lib.sh"

schema=org.gnome.desktop.peripherals.keyboard
for tool in gsettings dbus-run-session; do
  command -v $tool >/dev/null || fail "$tool is needed (Debian packages libglib2.0-bin, dbus)"
done
env -i PATH="$PATH" gsettings list-keys $schema >/dev/null 2>&1 ||
  fail "the schema $schema is needed (Debian package gsettings-desktop-schemas)"

# apply VAR=VALUE...: tactimo --apply in $desk with `private` and the given
# variables as its whole environment, no controlling terminal and standard
# input from /dev/null; sets $status and fills $work/out and $work/err.
apply() {
  status=0
  (cd "$desk" && env -i "${private[@]}" "$@" setsid -w "$tactimo" --apply </dev/null >"$work/out" 2>"$work/err") ||
    status=$?
}
result() { # STATUS OUT ERR
  [ "$status" = "$1" ] || fail "exit status $status, not $1; err: $(cat "$work/err")"
  [ "$(cat "$work/out")" = "$2" ] || fail "standard output is not '$2': $(cat "$work/out")"
  [ "$(cat "$work/err")" = "$3" ] || fail "standard error is not '$3': $(cat "$work/err")"
}
none="mouse: no *.MSS control file found; nothing changed"

# GNOME's settings through the keyfile backend: delay 3 (1000 ms), speed 30
# (33 ms between repeats).
home keyfile
touch "$desk/D3R30.KBS"
apply XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile
result 0 "keyboard: delay 1000 ms, 30.0 repeats/s: GNOME settings
$none" ""
expect "keyfile: delay" "uint32 1000" env -i "${private[@]}" GSETTINGS_BACKEND=keyfile gsettings get $schema delay
expect "keyfile: repeat-interval" "uint32 33" env -i "${private[@]}" GSETTINGS_BACKEND=keyfile gsettings get $schema repeat-interval

# A bus where dconf's service cannot be started: GNOME's settings are the
# place, and they do not take it.
home refused
touch "$desk/D3R30.KBS"
bare_bus
apply XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=dconf DBUS_SESSION_BUS_ADDRESS="$bus_address"
result 1 "$none" "keyboard: D3R30.KBS: delay 1000 ms, 30.0 repeats/s: GNOME settings did not take it"
# GLib's memory backend (no dconf installed) keeps nothing past the run: the
# X server takes the repeat instead.
home memory
touch "$desk/D3R30.KBS"
xserver
apply XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory DISPLAY="$x_display"
result 0 "keyboard: delay 1000 ms, 30.0 repeats/s: X server $x_display
$none" ""
echo "ok: --apply reached GNOME's settings, and said so when they did not take it; the memory backend is no place"
