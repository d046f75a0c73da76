#!/bin/bash
# -C DIR for the full-screen program: started elsewhere, it reads the control
# file in DIR at start-up and writes the new ones there when it leaves, and
# the directory it was started in stays empty. The program runs in tmux.
#   directory.sh TACTIMO
set -euo pipefail
tactimo=$(realpath "$1")
command -v tmux >/dev/null || { echo "FAIL: tmux is needed (Debian package tmux)" >&2; exit 1; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-directory.XXXXXX")
# The keyboard control file would set the repeat of the desktop the tests run
# on: the program sees only a home of its own and TERM (lib/private.sh).
. "$(dirname "${BASH_SOURCE[0]}")/../lib/private.sh"
private_env "$work/env"
socket="tactimo-directory-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
screen() { tmux -L "$socket" capture-pane -p -t 0 2>/dev/null; }
fail() { echo "FAIL: $*" >&2; echo "--- screen:" >&2; screen >&2 || true; exit 1; }
# Waits for text on the screen; a guard against a hang, not a timing check.
shows() { for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done; return 1; }

mkdir "$work/here" "$work/settings dir"
touch "$work/settings dir/D2R20.KBS"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work/here" \
  "$(printf '%q ' env -i "${private[@]}" TERM=tmux-256color "$tactimo" -C "../settings dir"); echo \$? > '$work/status'; exec sleep 600"
shows "Tactimo 1.0" || fail "no main menu"
# The program empties the keyboard buffer before it waits for a key: send
# Esc again until the closing lines show.
for _ in 1 2 3 4 5; do
  tmux -L "$socket" send-keys -t 0 Escape
  shows "New KB & Mouse sensitivity files created" && break
done
shows "KBSens: D2R20.KBS" || fail "the settings were not read from the -C directory"
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
[ -e "$work/settings dir/D2R20.KBS" ] || fail "no D2R20.KBS in the -C directory: $(ls -A "$work/settings dir")"
[ "$(ls -A "$work/here")" = "" ] || fail "files in the starting directory: $(ls -A "$work/here")"
echo "ok: -C DIR read and wrote the control files in DIR"
