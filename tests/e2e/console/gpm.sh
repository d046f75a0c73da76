#!/bin/bash
# The mouse test screen on the Linux console: a gpm daemon of the test's own
# reads a FIFO as a bus mouse, and the program under TERM=linux in tmux gets
# gpm's events on a connection of its own. Motion puts the drawn pointer on
# gpm's cell, the connection is closed while the program is stopped and
# opened again when it continues, a click ends the screen, and at the end
# every connection is closed.
#
# gpm has one socket and one pid file for the whole machine (/dev/gpmctl,
# /var/run/gpm.pid) and needs the console (/dev/tty0), so this runs only as
# root, with no other gpm running, one run at a time (a lock in /tmp), and
# ends with 77 otherwise. The console is only read (gpm loads its selection
# word table there at start), and the mouse moves only while the program
# holds the connection, so gpm never draws on the console.
#   gpm.sh TACTIMO
. "$(dirname "$0")/../terminal/lib.sh"
tactimo=$(realpath "$tactimo")   # typed into a shell in another folder

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "gpm needs root"
command -v gpm >/dev/null || skip "gpm is not installed (Debian package gpm)"
# KDGETMODE: only a virtual console answers; gpm sends nothing while it
# shows graphics (an X server in front).
perl -e 'open(my $c, "<", "/dev/tty0") or exit 1; my $m = pack("L", 9);
         ioctl($c, 0x4B3B, $m) or exit 1; exit(unpack("L", $m) == 0 ? 0 : 1)' 2>/dev/null ||
  skip "no virtual console in text mode (/dev/tty0)"
exec 9>/tmp/tactimo-gpm-test.lock
flock 9
if [ -e /dev/gpmctl ] || [ -e /var/run/gpm.pid ] || pgrep -x gpm >/dev/null; then
  skip "a gpm is running (or left /dev/gpmctl or /var/run/gpm.pid behind)"
fi

gpm_pid=
stop_gpm() {
  [ -n "$gpm_pid" ] || return 0
  kill "$gpm_pid" 2>/dev/null || true
  wait "$gpm_pid" 2>/dev/null || true
  # Neither was there before it started.
  rm -f /dev/gpmctl /var/run/gpm.pid
}
trap 'stop_gpm; cleanup' EXIT

mkfifo "$work/mouse"
exec 8<>"$work/mouse"
gpm -D -m "$work/mouse" -t bm >"$work/gpm.log" 2>&1 &
gpm_pid=$!
for _ in $(seq 100); do [ -S /dev/gpmctl ] && break; sleep 0.05; done
[ -S /dev/gpmctl ] || fail "gpm did not start: $(cat "$work/gpm.log")"

connections() { grep -c "Connecting at" "$work/gpm.log" || true; }
closings() { grep -c "Closing" "$work/gpm.log" || true; }
# becomes_count FUNCTION N: the log's count reaches N.
becomes_count() {
  for _ in $(seq 100); do [ "$($1)" = "$2" ] && return 0; sleep 0.05; done
  fail "$1: $($1), not $2"
}
# move DX DY: a bus-mouse packet with no button held (DY up); then the cell
# gpm says the mouse is on, as "ROW COLUMN".
moves() { grep -c "processmouse" "$work/gpm.log" || true; }
move() {
  local before; before=$(moves)
  printf "\\x87\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($2 & 255)))" >&8
  for _ in $(seq 100); do [ "$(moves)" -gt "$before" ] && break; sleep 0.05; done
  grep "processmouse" "$work/gpm.log" | tail -1 | sed 's/.* x: *\([0-9]*\) y: *\([0-9]*\) .*/\2 \1/'
}
button() { printf "\\x$1\\x00\\x00" >&8; }   # 83: left down, 87: all up

# The pointer's colours as TERM=linux gives them: bold black on brown.
pointer_mark=$'\e[1m\e[30m\e[43m'

# An interactive shell, so Ctrl-Z really stops the program and fg brings it back.
dir=$work/desk; mkdir "$dir"
socket="tactimo-gpm-$$"
tm -f /dev/null new-session -d -x 80 -y 25 -c "$dir" "exec bash --norc --noprofile -i"
tm send-keys -t 0 "$(private_command linux)2>'$work/err'" Enter
shows "Press M to test & set Mouse sensitivity" || fail "no mouse choice on the console"
becomes_count connections 1
grep -q "ev FFFF, def 00" "$work/gpm.log" || fail "not every event asked for: $(grep 'ev ' "$work/gpm.log")"
press m 1 " Horizontal: 8"

read -r row column < <(move -30 20)     # left and up
[ "$column" -le 80 ] && [ "$row" -le 24 ] || skip "the console is larger than the PC's screen (gpm at $column,$row)"
pointer_at "$row" "$column"
read -r row2 column2 < <(move 20 -10)   # right and down
pointer_at "$row2" "$column2"
[ "$row2" = "$row" ] || [ "$(pointer_in_row "$row")" = 0 ] || fail "the pointer stayed on row $row"

# Stopped: gpm has the mouse back; on again: the program has it.
tm send-keys -t 0 C-z
becomes_count closings 1
# Stopped with the terminal given back.
shows "Stopped" || fail "not stopped"
[ "$(tm display -p -t 0 'any=#{mouse_any_flag} cursor=#{cursor_flag}')" = "any=0 cursor=1" ] ||
  fail "the terminal was not given back at the stop: $(flags)"
tm send-keys -t 0 "fg" Enter
becomes_count connections 2
shows "Horizontal: 8" || fail "the mouse screen did not come back"
read -r row column < <(move -20 -10)
pointer_at "$row" "$column"

button 83
sleep 0.2
screen | grep -qF "Horizontal" || fail "left the screen before the button came up"
button 87
shows "Press M to test" || fail "the click did not return to the main menu"
sleep 0.2
tm send-keys -t 0 Escape
shows "MSSens: H008V016.MSS" || fail "no closing lines"
# Only now: the program reads the terminal itself while it runs.
tm send-keys -t 0 "echo \$? > '$work/status'" Enter
ended 0
becomes_count closings 2
[ ! -s "$work/err" ] || fail "libgpm wrote: $(cat "$work/err")"
echo "ok: the console's mouse through gpm"
