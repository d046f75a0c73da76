#!/bin/bash
# Input and output the program must survive: a cut-off mouse report (Esc
# and one signal still act at once), invalid UTF-8 (the next key acts),
# Ctrl-S (no flow control), a terminal too small (keys ignored until it is
# big enough; Esc leaves with nothing saved), and standard output that cannot be
# written (a message and a non-zero exit code).
#   hardening.sh TACTIMO
. "$(dirname "$0")/lib.sh"

dir=$work/desk; mkdir "$dir"
closing() {
  [ "$(line 1)" = "KBSens: $1" ] || fail "$2: line 1 after the exit: '$(line 1)'"
  [ "$(line 3)" = "New KB & Mouse sensitivity files created" ] || fail "$2: line 3 after the exit: '$(line 3)'"
}

# The start of xterm's SGR mouse report, cut off: Esc still ends the menu.
start "$dir" xterm-256color
shows "Press <Esc> to exit/save" || fail "no main menu"
tm send-keys -t 0 -l $'\e[<'
tm send-keys -t 0 Escape
ended 0
closing D1R10.KBS "Esc after a cut-off report"
restored "Esc after a cut-off report"
# ...and one SIGTERM ends the program.
start "$dir" xterm-256color
shows "Press <Esc> to exit/save" || fail "no main menu"
tm send-keys -t 0 -l $'\e[<35;'
sleep 0.2
kill -TERM "$(program_pid)"
ended 143
restored "SIGTERM after a cut-off report"

# Invalid UTF-8 bytes are dropped alone: the key right after each acts.
start "$dir" xterm-256color
shows "Press <Esc> to exit/save" || fail "no main menu"
tm send-keys -t 0 -H ff 6b      # FFh k
becomes 1 " Delay: 1" || fail "k after FFh did not open the keyboard test screen"
idle
tm send-keys -t 0 -H 85 64      # a lone continuation byte, d
becomes 1 " Delay: 2" || fail "d after 85h was lost"
idle
tm send-keys -t 0 -H e9 64      # a lead byte with nothing after it, d
becomes 1 " Delay: 3" || fail "d after E9h was lost"
idle
tm send-keys -t 0 -H e2 96 72   # a three-byte character cut off, r
becomes 2 " Rate : 11" || fail "r after a cut-off character was lost"
idle
# Ctrl-S stops nothing: the next key still acts and is drawn.
tm send-keys -t 0 C-s
press d 1 " Delay: 0"
tm send-keys -t 0 C-q
press Escape 18 "$(printf '\u2592%.0s' $(seq 16))           Press <Esc> to exit/save            $(printf '\u2592%.0s' $(seq 17))"
tm send-keys -t 0 Escape
ended 0
closing D0R11.KBS "after invalid UTF-8 and Ctrl-S"
restored "after invalid UTF-8 and Ctrl-S"

# Too small: the message says how to go on, and k r r d do nothing at all
# until the pane is big enough again; the terminal is asked to grow once
# for the size, not again at each key.
rm -f "$dir"/*
start "$dir" tmux-256color
shows "Press <Esc> to exit/save" || fail "no main menu"
idle
tm pipe-pane -o -t 0 "cat > '$work/bytes.part'; mv '$work/bytes.part' '$work/bytes'"
tm resize-window -t 0 -x 80 -y 24
shows "Tactimo needs at least 80x25; the terminal is 80x24." || fail "no size message"
[ "$(line 2)" = "Enlarge the window to go on, or press Esc to leave without saving." ] ||
  fail "the size message does not say how to go on: '$(line 2)'"
for key in k r r d; do tm send-keys -t 0 "$key"; sleep 0.2; done
sleep 0.5
idle   # every key read while still too small
tm pipe-pane -t 0
for _ in $(seq 200); do [ -e "$work/bytes" ] && break; sleep 0.05; done
asked=$(grep -o $'\e\\[8;[0-9]*;[0-9]*t' "$work/bytes" | tr -d '\033' | tr '\n' ' ') || true
[ "$asked" = "[8;25;80t " ] || fail "requests to grow while too small: '$asked'"
[ ! -s "$work/status" ] || fail "the program ended while too small"
[ "$(files "$dir")" = "" ] || fail "files saved while too small: $(files "$dir")"
tm resize-window -t 0 -x 80 -y 25
shows "Press <Esc> to exit/save" || fail "no main menu once big enough"
idle
press k 1 " Delay: 1"
[ "$(line 2 | sed 's/ *$//')" = " Rate : 10" ] || fail "keys typed while too small reached the program: '$(line 2)'"
press Escape 18 "$(printf '\u2592%.0s' $(seq 16))           Press <Esc> to exit/save            $(printf '\u2592%.0s' $(seq 17))"
tm send-keys -t 0 Escape
ended 0
closing D1R10.KBS "after the pause"

# Started too small (tmux takes no request to resize): Esc leaves at once,
# with nothing saved, the control files untouched and exit code 75.
rm -f "$dir"/*
touch "$dir/D2R20.KBS" "$dir/H010V020.MSS"
pane_rows=24 start "$dir" tmux-256color
shows "Tactimo needs at least 80x25; the terminal is 80x24." || fail "no size message at start-up"
tm send-keys -t 0 Escape
ended 75
[ "$(line 1)" = "Nothing saved: the terminal was 80x24, smaller than 80x25." ] ||
  fail "closing line after Esc while too small: '$(line 1)'"
[ "$(files "$dir")" = "D2R20.KBS H010V020.MSS" ] || fail "control files after Esc while too small: $(files "$dir")"
restored "Esc while too small"

# Standard output that cannot take the closing lines. On a full disk a
# message and exit code 74 say the record of what was saved is lost; an exit
# code of the program's own (too small: 75, the fatal report: 2) stays.
# A pipe whose reader has gone ends the program by SIGPIPE, as any writer
# to a pipe ends, once the terminal is restored and the files saved.
mkfifo "$work/pipe"
full=">/dev/full 2>'$work/err'"
while read -r what code before keys files; do
  rm -rf "${dir:?}"/*
  case $before in
    small) rows=24 ;;
    fatal) rows=25; mkdir "$dir/D1R10.KBS" ;;
    *) rows=25 ;;
  esac
  if [ "$what" = pipe ]; then
    # Opens the reading end and closes it at once (given up if the program never comes).
    timeout 60 sh -c ': < "$1"' sh "$work/pipe" &
    pane_rows=$rows start "$dir" tmux-256color " >'$work/pipe' 2>'$work/err'"
  else
    pane_rows=$rows start "$dir" tmux-256color "$full"
  fi
  [ "$before" = small ] || shows "Press <Esc> to exit/save" || fail "$what: no main menu"
  [ "$before" != small ] || shows "Tactimo needs at least" || fail "$what: no size message"
  for key in ${keys//,/ }; do
    case $key in
      k) press k 1 " Delay: 1" ;;
      r) press r 2 " Rate : 11" ;;
      Esc1) press Escape 18 "$(printf '\u2592%.0s' $(seq 16))           Press <Esc> to exit/save            $(printf '\u2592%.0s' $(seq 17))" ;;
      Esc) tm send-keys -t 0 Escape ;;
    esac
  done
  ended "$code"
  files=${files//,/ }; [ "$files" != - ] || files=
  [ "$(files "$dir")" = "$files" ] || fail "$what: files '$(files "$dir")', not '$files'"
  case $what in
    full) grep -qxF "tactimo: cannot write to standard output: No space left on device" "$work/err" ||
            fail "$what: message on standard error: $(cat "$work/err")" ;;
    pipe) [ ! -s "$work/err" ] || fail "$what: standard error: $(cat "$work/err")" ;;
  esac
  restored "standard output: $what, $before"
done <<'CASES'
full 74 menu Esc D1R10.KBS,H008V016.MSS
full 75 small Esc -
full 2 fatal Esc D1R10.KBS
pipe 141 menu k,r,Esc1,Esc D1R11.KBS,H008V016.MSS
CASES
echo "ok: cut-off reports, invalid UTF-8, Ctrl-S, too small and Esc, output failure, a closed pipe"
