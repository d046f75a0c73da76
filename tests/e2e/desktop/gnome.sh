#!/bin/bash
# The Linux program on GNOME: the keyboard control file read at start-up, and
# D and R on the keyboard test screen, reach GNOME's own keyboard settings,
# as GNOME's tools read them back: through the keyfile backend, through dconf
# on a session bus; with no bus, or a bus that cannot store them, nothing
# changes and nothing but the program's own lines shows. Another desktop is
# never written to. On GNOME X11 the X server is set as well; on GNOME
# Wayland it is left to the compositor.
#   gnome.sh TACTIMO XKBREPEAT
. "$(dirname "$0")/lib.sh"
probe=$(realpath "$2")

schema=org.gnome.desktop.peripherals.keyboard
for tool in gsettings dconf dbus-run-session; do
  command -v $tool >/dev/null || fail "$tool is needed (Debian packages libglib2.0-bin, dconf-cli, dbus)"
done
env -i PATH="$PATH" gsettings list-keys $schema >/dev/null 2>&1 ||
  fail "the schema $schema is needed (Debian package gsettings-desktop-schemas)"

keyfile() { env -i "${private[@]}" GSETTINGS_BACKEND=keyfile gsettings get $schema "$1"; }
dconfdb() { env -i "${private[@]}" dconf read "/org/gnome/desktop/peripherals/keyboard/$1"; }

# repeat_is READER DELAY INTERVAL WHEN: GNOME's settings as READER sees them.
repeat_is() {
  expect "$4: delay" "uint32 $2" "$1" delay
  expect "$4: repeat-interval" "uint32 $3" "$1" repeat-interval
  expect "$4: repeat" true "$1" repeat
}

# steps READER: from D3R30.KBS, start-up sets 1000 ms and 33 ms (speed level
# 30); D wraps the delay to 0 (250 ms), R the speed level to 2 (rate code 28,
# 400 ms); the settings stay after the exit.
steps() {
  shows "Tactimo 1.0" || fail "no main menu"
  repeat_is "$1" 1000 33 "start-up with D3R30.KBS"
  press K 1 " Delay: 3"
  press D 1 " Delay: 0"
  repeat_is "$1" 250 33 "after D"
  press R 2 " Rate : 2"
  repeat_is "$1" 250 400 "after R"
  back
  leave
  repeat_is "$1" 250 400 "after the program ended"
}

# The keyfile backend, no bus: the file GSettings keeps in XDG_CONFIG_HOME.
# Repeat switched off beforehand, so switching it on is seen.
home keyfile
touch "$desk/D3R30.KBS"
env -i "${private[@]}" GSETTINGS_BACKEND=keyfile gsettings set $schema repeat false
expect "beforehand: repeat" false keyfile repeat
start XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile
steps keyfile
closing D0R02.KBS H008V016.MSS "Key repeat: GNOME settings"

# dconf on a session bus of the test's own, as on a GNOME desktop; the
# desktop named as Ubuntu names it.
home dconf
touch "$desk/D3R30.KBS"
bus
start XDG_CURRENT_DESKTOP=ubuntu:GNOME GSETTINGS_BACKEND=dconf DBUS_SESSION_BUS_ADDRESS="$bus_address"
steps dconfdb
closing D0R02.KBS H008V016.MSS "Key repeat: GNOME settings"

# No bus at all: dconf cannot take a write, so the program carries on as on a
# session without a desktop, and no word of GLib's reaches the screen.
home nobus
touch "$desk/D3R30.KBS"
start XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=dconf
shows "Tactimo 1.0" || fail "no main menu without a bus"
press K 1 " Delay: 3"
press D 1 " Delay: 0"
press R 2 " Rate : 2"
expect "no bus: delay" "" dconfdb delay
if screen | grep -iE "glib|dconf|warning|critical" >/dev/null; then fail "GLib's text on the screen"; fi
back
leave
closing D0R02.KBS H008V016.MSS "Key repeat: nothing in this session can take it"
expect "no bus, after the exit: delay" "" dconfdb delay

# A bus where dconf's service cannot be started: GLib drops each write with
# only a warning; the read-back finds the old values, and the closing line
# says the change was refused.
home refused
touch "$desk/D3R30.KBS"
bare_bus
start XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=dconf DBUS_SESSION_BUS_ADDRESS="$bus_address"
shows "Tactimo 1.0" || fail "no main menu on a bus without dconf"
press K 1 " Delay: 3"
press D 1 " Delay: 0"
back
leave
closing D0R30.KBS H008V016.MSS "Key repeat: GNOME settings (the last change was refused)"
expect "refused: delay" "" dconfdb delay

# Where GNOME's settings cannot keep a value, or are not the desktop's, the
# program runs as on a session without them and writes nothing: another
# desktop with GNOME's schema installed all the same, GLib's memory backend
# (dconf not installed), no schema at all (creating the settings would end
# the process).
cases=(
  "other XDG_CURRENT_DESKTOP=X-Cinnamon GSETTINGS_BACKEND=keyfile"
  "memory XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory"
  "noschema XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile XDG_DATA_DIRS=$work/no-schemas"
)
for case in "${cases[@]}"; do
  read -r name variables <<<"$case"
  home "$name"
  touch "$desk/D3R30.KBS"
  # shellcheck disable=SC2086 # one word per variable
  start $variables
  shows "Tactimo 1.0" || fail "$name: no main menu"
  leave
  closing D3R30.KBS H008V016.MSS "Key repeat: nothing in this session can take it"
  [ ! -e "$work/$name/config/glib-2.0" ] || fail "$name: GNOME's settings written"
done

# GNOME on X11: the X server follows at once, beside GNOME's settings.
xserver
x() { DISPLAY=$x_display "$probe" "$@"; }
x set 660 40 || fail "cannot set the private X server's repeat"
home x11
touch "$desk/D3R30.KBS"
start XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11 GSETTINGS_BACKEND=keyfile DISPLAY="$x_display"
shows "Tactimo 1.0" || fail "no main menu on GNOME X11"
expect "GNOME X11: the X server" "1000 33" x get
repeat_is keyfile 1000 33 "GNOME X11"
leave
closing D3R30.KBS H008V016.MSS "Key repeat: GNOME settings and X server $x_display"

# GNOME on Wayland, XWayland behind DISPLAY: only GNOME's settings.
x set 660 40 || fail "cannot set the private X server's repeat"
home wayland
touch "$desk/D3R30.KBS"
start XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-tactimo-none \
  GSETTINGS_BACKEND=keyfile DISPLAY="$x_display"
shows "Tactimo 1.0" || fail "no main menu on GNOME Wayland"
repeat_is keyfile 1000 33 "GNOME Wayland"
expect "GNOME Wayland: the X server" "660 40" x get
leave
closing D3R30.KBS H008V016.MSS "Key repeat: GNOME settings"
echo "ok: GNOME's keyboard settings followed the control file, D and R; nothing else was touched"
