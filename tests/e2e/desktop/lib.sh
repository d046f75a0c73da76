# Shared steps of the desktop tests: the terminal tests' steps (the program
# in a tmux server of our own, keys, the screen), with the program told it
# runs on GNOME or KDE and given a home, settings folders and a session bus
# of the test's own, so the desktop of whoever runs the tests is never
# touched. The program sees only the environment a run gives it (env -i).
#
# A test sources this file with the program's path as $1, then makes a home,
# maybe a bus or an X server, starts the program, drives it and reads back
# what the desktop's own tools see.
. "$(dirname "${BASH_SOURCE[0]}")/../terminal/lib.sh" "$(realpath "$1")"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/private.sh"

buses=()      # the dbus-run-session of each private bus
pids=()       # other helpers: bus monitors

cleanup() {
  [ -n "$socket" ] && { tm kill-server 2>/dev/null || true; }
  local pid
  for pid in ${pids[@]+"${pids[@]}"}; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  xvfb_stop
  # Each bus ends with the command it runs, which waits for this file.
  touch "$work/buses-done"
  for pid in ${buses[@]+"${buses[@]}"}; do wait "$pid" 2>/dev/null || true; done
  if [ "$failed" = 0 ]; then rm -rf "$work"; else echo "kept for inspection: $work" >&2; fi
}

# home NAME: a fresh home with its own XDG folders (lib/private.sh); the
# run's environment in the array `private` (the desktop and the backend are
# added per run).
home() {
  private_env "$work/$1"
  desk=$work/$1/desk
  mkdir -p "$desk"
}

# bus [CONFIG]: a session bus of the test's own, started with the current
# `private` environment (so services it starts, dconf's among them, write
# into the test's folders); its address in $bus_address.
bus() {
  local n=${#buses[@]}
  env -i "${private[@]}" dbus-run-session ${1:+--config-file="$1"} -- sh -c '
    echo "$DBUS_SESSION_BUS_ADDRESS" > "$1"
    i=0; while [ ! -e "$2" ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i + 1)); done' \
    sh "$work/bus$n" "$work/buses-done" 2>>"$work/bus$n.log" &
  buses+=($!)
  for _ in $(seq 300); do [ -s "$work/bus$n" ] && break; sleep 0.1; done
  bus_address=$(cat "$work/bus$n" 2>/dev/null) || true
  [ -n "$bus_address" ] || fail "the private session bus did not start: $(cat "$work/bus$n.log")"
}

# bus_config FILE ADDRESS [services]: a session bus configuration that
# listens on ADDRESS and lets every client talk to every other; "services"
# also lets it start the session's standard services (dconf's among them).
bus_config() {
  {
    printf '<busconfig>\n  <type>session</type>\n  <listen>%s</listen>\n  <auth>EXTERNAL</auth>\n' "$2"
    [ "${3:-}" = services ] && printf '  <standard_session_servicedirs/>\n'
    cat <<'EOF'
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  } > "$1"
}

# bare_bus: a private session bus that starts no services, dconf's among
# them: GLib drops each write to dconf with only a warning.
bare_bus() {
  bus_config "$work/bare-bus.conf" "unix:tmpdir=$work"
  bus "$work/bare-bus.conf"
}

# xserver: an Xvfb of the test's own (lib/xvfb.sh); its name in $x_display.
xserver() {
  xvfb_start "$work/x${#xvfb_pids[@]}"
  x_display=$xvfb_display
}

# start VAR=VALUE...: the program in $desk on an 80x25 pane, with `private`
# and the given variables as its whole environment (in place of the
# terminal tests' start). Its exit code lands in $work/status; the pane then
# stays, so its closing lines can be read.
start() {
  local command
  command=$(printf '%q ' env -i "${private[@]}" TERM=tmux-256color "$@" "$tactimo")
  rm -f "$work/status"
  [ -n "$socket" ] && { tm kill-server 2>/dev/null || true; }
  runs=$((runs + 1))
  socket="tactimo-desktop-$$-$runs"
  tm -f /dev/null new-session -d -x 80 -y 25 -c "$desk" \
    "$command; echo \$? > '$work/status'; exec sleep 600"
}

# back: Esc on a test screen, then the main menu.
back() {
  tm send-keys -t 0 Escape
  shows "Press <Esc> to exit/save" || fail "Esc did not lead back to the main menu"
  sleep 0.3
}

# leave: Esc on the main menu, then exit code 0.
leave() {
  shows "Press <Esc> to exit/save" || fail "not on the main menu"
  tm send-keys -t 0 Escape
  ended 0
}

# closing KBS MSS LAST: the screen after the exit is the program's three
# closing lines, then LAST, and nothing else.
closing() {
  local expected
  expected=$(printf 'KBSens: %s\nMSSens: %s\nNew KB & Mouse sensitivity files created\n%s' "$1" "$2" "$3")
  [ "$(screen | sed 's/ *$//' | awk 'NF { last = NR } { l[NR] = $0 } END { for (i = 1; i <= last; i++) print l[i] }')" = "$expected" ] ||
    fail "closing lines are not the three and '$3': $(screen)"
}

# expect WHAT EXPECTED COMMAND...: COMMAND comes to print EXPECTED; the loop
# is a guard for a writer that finishes just after the screen changed.
expect() {
  local what=$1 expected=$2 found=""; shift 2
  for _ in $(seq 100); do
    found=$("$@" 2>&1) || true
    [ "$found" = "$expected" ] && return 0
    sleep 0.05
  done
  fail "$what: '$found', not '$expected'"
}
