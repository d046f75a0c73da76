# Shared steps of the X server tests: a private Xvfb (lib/xvfb.sh), the
# program in a detached tmux pane of a server of our own, keys from
# send-keys and the screen from capture-pane.
#
# A test sources this file with the program's and the probe's paths as $1
# and $2, and a name for its temporary folder and tmux servers as $3; its
# own cleanup calls x11_cleanup.
set -euo pipefail
tactimo=$(realpath "$1") probe=$(realpath "$2")
export LANG=C.UTF-8 LC_ALL=C.UTF-8
name=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-$name.XXXXXX")
socket=""
runs=0
. "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
# Only the private X server: no desktop, Wayland session or session bus of
# whoever runs the tests (lib/private.sh).
. "$(dirname "${BASH_SOURCE[0]}")/../lib/private.sh"
private_env "$work/env"

x11_cleanup() {
  [ -n "$socket" ] && { tmux -L "$socket" kill-server 2>/dev/null || true; }
  xvfb_stop
  rm -rf "$work"
}

screen() { tmux -L "$socket" capture-pane -p -t 0 2>/dev/null; }
fail() { echo "FAIL: $*" >&2; echo "--- screen:" >&2; screen >&2 || true; exit 1; }

# start DIR DISPLAY: the program in a detached 80x25 pane, in directory DIR,
# with `private`, DISPLAY and TERM as its whole environment; its closing
# lines land in DIR.out, its exit code in DIR.status, its standard error
# stays on the pane.
start() {
  local command
  command=$(printf '%q ' env -i "${private[@]}" DISPLAY="$2" TERM=tmux-256color "$tactimo")
  rm -f "$1.status" "$1.out"
  # A server of its own for each run: a new one on the socket of one that is
  # still shutting down would fail to start.
  [ -n "$socket" ] && { tmux -L "$socket" kill-server 2>/dev/null || true; }
  runs=$((runs + 1))
  socket="tactimo-$name-$$-$runs"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$1" \
    "$command> '$1.out'; echo \$? > '$1.status'; exec sleep 600"
}
# Waits for text on the screen; a guard against a hang, not a timing check.
shows() { for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done; return 1; }
# press KEY TEXT: the program empties the keyboard buffer around each step,
# so a key sent while it was busy can be dropped: send again until the
# screen shows what the key leads to.
press() {
  sleep 0.3
  for _ in 1 2 3 4 5; do
    tmux -L "$socket" send-keys -t 0 "$1"
    shows "$2" && return 0
  done
  fail "no \"$2\" after $1"
}
ends() {
  for _ in $(seq 100); do [ -s "$1.status" ] && break; sleep 0.1; done
  [ "$(cat "$1.status" 2>/dev/null)" = 0 ] || fail "exit code '$(cat "$1.status" 2>/dev/null)', not 0"
}
leave() {   # DIR: Esc to the main menu, Esc to end
  press Escape "Tactimo 1.0"
  sleep 0.3
  tmux -L "$socket" send-keys -t 0 Escape
  ends "$1"
}
