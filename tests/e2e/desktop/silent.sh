#!/bin/bash
# Another program that never answers: an X server that accepts connections
# and is stopped (kill -STOP), a session bus that is stopped, and a Plasma
# config writer that never returns. --apply ends, names the one that did
# not answer in one line ("X server :N does not answer") and exits 1; the
# full-screen program ends on Ctrl-C (and SIGTERM, SIGHUP) while it waits
# at start-up, with the terminal restored, and after an Esc names the silent
# one after its closing lines. And an X server that goes away in the middle
# of a request: the program goes on without it. Hang checks: every wait
# here is a generous guard against a run that never ends, not a timing
# check.
#   silent.sh TACTIMO
. "$(dirname "$0")/lib.sh"

stopped=()   # processes stopped by the test, continued on every way out
dying_socket= made_x11_unix=
trap 'for pid in ${stopped[@]+"${stopped[@]}"}; do kill -CONT "$pid" 2>/dev/null || true; done
      cleanup
      [ -z "$dying_socket" ] || rm -f "$dying_socket"
      [ -z "$made_x11_unix" ] || rmdir /tmp/.X11-unix 2>/dev/null || true' EXIT
stop() { kill -STOP "$1"; stopped+=("$1"); }

# apply VAR=VALUE...: --apply in $desk with `private` and the variables as
# its environment and no terminal; $status, $work/out and $work/err.
apply() {
  status=0
  (cd "$desk" && timeout -s KILL 60 env -i "${private[@]}" "$@" setsid -w "$tactimo" --apply \
    </dev/null >"$work/out" 2>"$work/err") || status=$?
  [ "$status" != 137 ] || fail "--apply never ended with $*"
}
# silent WHO WHAT: the last --apply failed, naming WHO as the one that did
# not answer, on a line of its own, once.
silent() {
  [ "$status" = 1 ] || fail "$2: --apply exit status $status, not 1 ($(cat "$work/err"))"
  [ "$(grep -cxF "$1 does not answer" "$work/err")" = 1 ] ||
    fail "$2: standard error does not name '$1' once: $(cat "$work/err")"
}

# program VAR=VALUE...: the full-screen program in $desk on an 80x25 pane,
# as the terminal tests start it (the tty modes recorded before and after),
# with `private` and the variables as its environment. The pane's shell
# outlives a Ctrl-C (its trap), so the exit code is recorded.
program() {
  local command
  command=$(printf '%q ' env -i "${private[@]}" TERM=tmux-256color "$@" "$tactimo")
  rm -f "$work/status" "$work/before" "$work/after"
  [ -n "$socket" ] && { tm kill-server 2>/dev/null || true; }
  runs=$((runs + 1))
  socket="tactimo-silent-$$-$runs"
  tm -f /dev/null new-session -d -x 80 -y 25 -c "$desk" \
    "trap : INT; stty -g > '$work/before'; $command 2>'$work/err'; echo \$? > '$work/status'; stty -g > '$work/after'; exec sleep 600"
}
# interrupted WHAT [SIGNAL] -- VAR=VALUE...: Ctrl-C (or SIGNAL sent to it)
# as soon as the program has taken the screen (it is waiting on the silent
# one then) ends it as that signal does, with the terminal as it was.
interrupted() {
  local what=$1 signal=INT; shift
  [ "$1" = -- ] || { signal=$1; shift; }
  shift
  program "$@"
  for _ in $(seq 200); do [ "$(tm display -p -t 0 '#{alternate_on}')" = 1 ] && break; sleep 0.05; done
  if [ "$signal" = INT ]; then tm send-keys -t 0 C-c; else kill -s "$signal" "$(program_pid)"; fi
  ended $((128 + $(kill -l "$signal")))
  restored "$what: SIG$signal"
}

# ---- An X server that does not answer: every run waits on it at start-up.
home x11
touch "$desk/D0R30.KBS" "$desk/H016V032.MSS"
xserver
stop "${xvfb_pids[-1]}"
apply DISPLAY="$x_display"
silent "X server $x_display" "a stopped X server"
grep -qxF "keyboard: D0R30.KBS: delay 250 ms, 30.0 repeats/s: X server $x_display did not take it" "$work/err" ||
  fail "a stopped X server: no line for the keyboard: $(cat "$work/err")"
for signal in INT TERM HUP; do interrupted "a stopped X server" $signal -- DISPLAY="$x_display"; done
# Once it has been waited on, the program runs without it and says so at the end.
program DISPLAY="$x_display"
shows "Tactimo 1.0" || fail "a stopped X server: no main menu"
press K 1 " Delay: 0"
press D 1 " Delay: 1"
back
leave
[ "$(cat "$work/err")" = "X server $x_display does not answer" ] ||
  fail "a stopped X server: standard error after the exit: $(cat "$work/err")"
restored "a stopped X server: the exit"

# ---- An X server that goes away in the middle of each request: the program
# goes on without it, and the terminal is the program's to give back.
home dying
touch "$desk/D0R30.KBS"
[ -d /tmp/.X11-unix ] || { mkdir -m 1777 /tmp/.X11-unix; made_x11_unix=1; }
perl "$(dirname "$0")/dying-x.pl" /tmp/.X11-unix "$work/dying-ready" 2>"$work/dying.log" &
pids+=($!)
for _ in $(seq 200); do [ -e "$work/dying-ready" ] && break; sleep 0.05; done
dying=$(cat "$work/dying-ready" 2>/dev/null) || fail "the X server that goes away did not start: $(cat "$work/dying.log")"
dying_socket=/tmp/.X11-unix/X${dying#:}
apply DISPLAY="$dying"
[ "$status" = 0 ] || fail "an X server that goes away: --apply exit status $status ($(cat "$work/err"))"
[ "$(cat "$work/out")" = "keyboard: D0R30.KBS: nothing in this session can take it
mouse: no *.MSS control file found; nothing changed" ] || fail "an X server that goes away: the report is $(cat "$work/out")"
program DISPLAY="$dying"
shows "Tactimo 1.0" || fail "an X server that goes away: no main menu"
press K 1 " Delay: 0"
press D 1 " Delay: 1"
back
leave
restored "an X server that goes away"

# ---- A session bus that does not answer, with GNOME's settings in dconf.
home bus
touch "$desk/D0R30.KBS"
bus
daemon=$(pgrep -P "${buses[-1]}" -x dbus-daemon) || fail "no dbus-daemon under the private bus"
stop "$daemon"
gnome=(XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=dconf DBUS_SESSION_BUS_ADDRESS="$bus_address")
apply "${gnome[@]}"
silent "the session bus" "GNOME with a stopped bus"
interrupted "GNOME with a stopped bus" -- "${gnome[@]}"
if command -v kwriteconfig5 >/dev/null; then
  apply XDG_CURRENT_DESKTOP=KDE DBUS_SESSION_BUS_ADDRESS="$bus_address"
  silent "the session bus" "KDE with a stopped bus"
fi

# ---- A Plasma config writer that never returns (found first on PATH).
home writer
touch "$desk/D3R30.KBS"
mkdir -p "$work/bin"
never="sleep 6$$"   # a command line of this run's own
printf '#!/bin/sh\nexec %s\n' "$never" > "$work/bin/kwriteconfig6"
chmod +x "$work/bin/kwriteconfig6"
kde=(XDG_CURRENT_DESKTOP=KDE DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" PATH="$work/bin:$PATH")
apply "${kde[@]}"
silent kwriteconfig6 "a writer that never returns"
interrupted "a writer that never returns" -- "${kde[@]}"
! pgrep -xf "$never" >/dev/null || fail "the writer that never returns was left running"
echo "ok: a silent X server, a stopped bus and a writer that never returns are given up"
