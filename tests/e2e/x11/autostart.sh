#!/bin/bash
# The watcher's autostart entry (doc/tactimo-watch.desktop) works as
# written: launched the way a desktop launches the entries of
# ~/.config/autostart (GLib's `gio launch`, which parses Exec as the
# desktop-entry rules have it), with tactimo on PATH, it starts a watcher
# for ~/.config/tactimo on the session's X server, which gives a new
# keyboard the folder's repeat; the watcher ends when the server goes away.
# A private Xvfb, home and runtime folder.
#   autostart.sh TACTIMO XPROBE
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1" "$2" x11-autostart
entry=$(dirname "${BASH_SOURCE[0]}")/../../../doc/tactimo-watch.desktop
watcher=""
trap '[ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true; x11_cleanup' EXIT
for tool in Xvfb xinput gio; do
  command -v "$tool" >/dev/null || fail "$tool is needed (tools/install-deps installs it)"
done
xvfb_start "$work/display"
display=$xvfb_display
home=$work/env/home runtime=$work/env/run
mkdir -p "$home/.config/tactimo" "$work/bin"
touch "$home/.config/tactimo/D0R30.KBS"
ln -s "$tactimo" "$work/bin/tactimo"

env -i "${private[@]}" PATH="$work/bin:$PATH" DISPLAY="$display" gio launch "$entry" </dev/null >"$work/out" 2>&1 ||
  fail "gio launch: $(cat "$work/out")"
# The watcher's process id is the first line of its lock file.
for _ in $(seq 100); do
  lock=$(ls "$runtime"/tactimo-watch-*.lock 2>/dev/null | head -n1)
  [ -n "$lock" ] && watcher=$(head -n1 "$lock") && [ -n "$watcher" ] && grep -q '^watching ' "$work/out" && break
  sleep 0.05
done
[ -n "$watcher" ] && grep -q '^watching ' "$work/out" || fail "no watcher started: $(cat "$work/out")"
grep -qx "watching X server $display for new keyboards and pointers and directory '$home/.config/tactimo' for changes" "$work/out" ||
  fail "the watcher does not watch ~/.config/tactimo: $(cat "$work/out")"

DISPLAY=$display xinput create-master late
repeat() { DISPLAY=$display "$probe" get "$(DISPLAY=$display xinput list --id-only "late keyboard")"; }
for _ in $(seq 100); do [ "$(repeat)" = "250 33" ] && break; sleep 0.05; done
[ "$(repeat)" = "250 33" ] || fail "a new keyboard repeats at $(repeat), not 250 33"

xvfb_stop
for _ in $(seq 100); do kill -0 "$watcher" 2>/dev/null || break; sleep 0.05; done
! kill -0 "$watcher" 2>/dev/null || fail "the watcher did not end with the X server"
watcher=""
echo "ok: the autostart entry starts a watcher for ~/.config/tactimo"
