# Shared steps of the terminal tests: the Linux program in a detached pane of
# a tmux server of our own, keys from send-keys, the screen from
# capture-pane, and what the program leaves behind (files, exit code, the
# lines on the normal screen, the terminal's modes).
#
# A test sources this file with the program's path as $1, then calls start,
# the input and check helpers, and ended.
set -euo pipefail

tactimo=$1
command -v tmux >/dev/null || { echo "FAIL: tmux is needed (Debian package tmux)" >&2; exit 1; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-term.XXXXXX")
# The program sees only a home of its own and TERM (lib/private.sh): D and R
# would set the key repeat of the desktop the tests run on.
. "$(dirname "${BASH_SOURCE[0]}")/../lib/private.sh"
private_env "$work/env"
failed=0
runs=0
socket=

tm() { tmux -L "$socket" "$@"; }

cleanup() {
  [ -n "$socket" ] && { tm kill-server 2>/dev/null || true; }
  if [ "$failed" = 0 ]; then rm -rf "$work"; else echo "kept for inspection: $work" >&2; fi
}
trap cleanup EXIT

fail() {
  failed=1
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  screen >&2 || true
  exit 1
}

# start DIR [TERM [REDIRECTIONS [SHELL]]]: the program in DIR on an 80x25
# pane (80 by $pane_rows when set), with `private` and TERM as its whole
# environment, started by the pane's shell after the commands SHELL (such as
# "trap '' HUP;"). The pane's shell records the
# tty modes before and after, and the exit code, in $work; then it stays, so
# the lines the program printed can be read.
start() {
  local dir=$1 term=${2:-tmux-256color} redirections=${3:-} shell=${4:-} command
  command=$(private_command "$term")
  rm -f "$work/status" "$work/before" "$work/after"
  # A server of its own for each run: a new one on the socket of one that
  # is still shutting down would fail to start.
  [ -n "$socket" ] && { tm kill-server 2>/dev/null || true; }
  runs=$((runs + 1))
  socket="tactimo-term-$$-$runs"
  tm -f /dev/null new-session -d -x 80 -y "${pane_rows:-25}" -c "$dir" \
    "ulimit -c 0; $shell stty -g > '$work/before'; $command$redirections; echo \$? > '$work/status'; stty -g > '$work/after'; exec sleep 600"
}

screen() { tm capture-pane -p -t 0; }
line() { screen | sed -n "${1}p"; }
flags() {
  tm display -p -t 0 'alternate=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag} cursorkeys=#{keypad_cursor_flag} any=#{mouse_any_flag} button=#{mouse_button_flag} standard=#{mouse_standard_flag} sgr=#{mouse_sgr_flag}'
}
# The program itself: the child of the pane's shell.
program_pid() { pgrep -P "$(tm display -p -t 0 '#{pane_pid}')" -x "$(basename "$tactimo")"; }

# Waits for text on the screen; the loop is a guard against a hang (20 s,
# for a machine under load), not a timing check.
shows() {
  for _ in $(seq 400); do screen | grep -qF -- "$1" && return 0; sleep 0.05; done
  return 1
}
# Line N of the screen becomes exactly TEXT (trailing blanks aside).
becomes() {
  for _ in $(seq 400); do [ "$(line "$1" | sed 's/ *$//')" = "$2" ] && return 0; sleep 0.05; done
  return 1
}

# idle: the program has finished what it was doing and waits for input with
# no deadline: blocked in ppoll without a timeout, as /proc shows its system
# call. Within a step (the tick it waits after D, R or a ratio, a tone, an
# errand) its wait has a deadline, and a key that arrives then is thrown
# away with the type-ahead. Where /proc keeps a process's system call to
# those who may trace it (Yama), a pause stands in.
case $(uname -m) in aarch64) ppoll_call=73 ;; *) ppoll_call=271 ;; esac
idle() {
  local pid call timeout
  pid=$(program_pid) || fail "the program is not running"
  for _ in $(seq 1000); do
    if ! read -r call _ _ timeout _ 2>/dev/null < "/proc/$pid/syscall"; then
      [ -d "/proc/$pid" ] || fail "the program ended"
      sleep 0.3
      return 0
    fi
    [ "$call" = "$ppoll_call" ] && [ "$timeout" = 0x0 ] && return 0
    sleep 0.02
  done
  fail "the program never came to wait for input"
}

# press KEY LINE TEXT: one key, then line LINE must read TEXT. The program
# empties the keyboard buffer around each step it takes, so the next key
# waits until the step is over.
press() {
  tm send-keys -t 0 "$1"
  becomes "$2" "$3" || fail "after $1, line $2 is '$(line "$2")', not '$3'"
  idle
}

# ended CODE: the program has ended with exit code CODE.
ended() {
  for _ in $(seq 400); do [ -s "$work/status" ] && break; sleep 0.05; done
  [ "$(cat "$work/status" 2>/dev/null)" = "$1" ] || fail "exit code '$(cat "$work/status" 2>/dev/null)', not $1"
}

# The terminal as the program found it: normal screen, cursor shown, no mouse
# reporting, no keypad modes, the same tty modes.
restored() {
  local found; found=$(flags)
  [ "$found" = "alternate=0 cursor=1 keypad=0 cursorkeys=0 any=0 button=0 standard=0 sgr=0" ] ||
    fail "$1: terminal left as $found"
  cmp -s "$work/before" "$work/after" || fail "$1: tty modes $(cat "$work/after"), were $(cat "$work/before")"
}

# The drawn mouse pointer: the cell under it with its colours inverted,
# bright white on blue (1Fh) becoming dark grey on brown (68h), as the
# terminal shows them in the fixed colours of 256 (a test for other colours
# sets pointer_mark).
pointer_mark=$'\e[38;5;240m\e[48;5;130m'
pointer_in_row() {   # the column of the pointer in row $1, or 0
  local text before
  text=$(tm capture-pane -p -e -t 0 | sed -n "$1p")
  case $text in
    *"$pointer_mark"*) before=$(printf '%s' "${text%%"$pointer_mark"*}" | sed 's/\x1b\[[0-9;]*m//g'); echo $((${#before} + 1)) ;;
    *) echo 0 ;;
  esac
}
pointer_at() {   # ROW COLUMN
  for _ in $(seq 100); do [ "$(pointer_in_row "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "no pointer at row $1, column $2: $(tm capture-pane -p -e -t 0 | sed -n "$1p" | od -c | head)"
}

files() { (cd "$1" && ls -A | tr '\n' ' ' | sed 's/ $//'); }

# The command line that starts the program from a shell in a pane, with
# `private` and TERM (and the VAR=VALUE words in the array `extra`, when
# set) as its whole environment, through the command in the array `through`
# when set (setsid -w): private_command TERM.
private_command() {
  printf '%q ' env -i "${private[@]}" TERM="$1" ${extra+"${extra[@]}"} ${through+"${through[@]}"} "$tactimo"
}
