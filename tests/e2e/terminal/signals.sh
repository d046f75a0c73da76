#!/bin/bash
# Signals: the signals that end a process and a crash end the program without
# saving and leave the terminal as it was found; SIGTSTP leaves full-screen
# mode and SIGCONT brings the program back, redrawn.
#   signals.sh TACTIMO
. "$(dirname "$0")/lib.sh"

dir=$work/desk; mkdir "$dir"
touch "$dir/D3R30.KBS"

for signal in TERM INT HUP QUIT SEGV USR1 USR2 ALRM PIPE; do
  start "$dir"
  shows "Tactimo 1.0" || fail "SIG$signal: no main menu"
  press k 2 " Rate : 30"
  press r 2 " Rate : 2"
  pid=$(program_pid) || fail "SIG$signal: no program running"
  number=$(kill -l "$signal")
  kill -s "$signal" "$pid"
  ended $((128 + number))
  restored "SIG$signal"
  [ "$(files "$dir")" = "D3R30.KBS" ] || fail "SIG$signal: files $(files "$dir")"
  # The shell may say what the signal was; the program itself says nothing.
  ! screen | grep -q "Sens\|created\|More than" || fail "SIG$signal: the program printed something"
done

# Started with SIGHUP ignored (nohup, trap '' HUP), the program keeps it
# ignored: a SIGHUP changes nothing, and Esc then saves.
rm -f "$dir"/*; touch "$dir/D3R30.KBS"
start "$dir" tmux-256color "" "trap '' HUP;"
shows "Tactimo 1.0" || fail "HUP ignored: no main menu"
press k 2 " Rate : 30"
press r 2 " Rate : 2"
kill -s HUP "$(program_pid)"
press d 1 " Delay: 0"   # still running, and still taking keys
press Escape 6 "$(printf '\u2592%.0s' $(seq 16))  Tactimo 1.0                                  $(printf '\u2592%.0s' $(seq 17))"
tm send-keys -t 0 Escape
ended 0
[ "$(files "$dir")" = "D0R02.KBS H008V016.MSS" ] || fail "HUP ignored: files after the exit: $(files "$dir")"
restored "HUP ignored"
rm -f "$dir"/*; touch "$dir/D3R30.KBS"

# Ctrl-Z and fg at an interactive shell with job control: the normal screen
# and the shell's prompt while stopped, the full screen again, redrawn, after.
tm kill-server
socket="$socket-shell"
tm -f /dev/null new-session -d -x 80 -y 25 -c "$dir" "exec bash --norc --noprofile -i"
type() { tm send-keys -t 0 -l "$1"; tm send-keys -t 0 Enter; }
type "PS1='$ '; stty -g > '$work/before'"
type "$(private_command tmux-256color)"
shows "Tactimo 1.0" || fail "no main menu"
press k 1 " Delay: 3"
tm send-keys -t 0 C-z
shows "Stopped" || fail "Ctrl-Z did not stop the program"
[ "$(flags)" = "alternate=0 cursor=1 keypad=0 cursorkeys=0 any=0 button=0 standard=0 sgr=0" ] ||
  fail "stopped: terminal left as $(flags)"
type "fg"
shows " Delay: 3" || fail "not redrawn after fg"
for _ in $(seq 100); do [ "$(tm display -p -t 0 '#{mouse_any_flag}')" = 1 ] && break; sleep 0.05; done
[ "$(tm display -p -t 0 '#{alternate_on} #{mouse_any_flag}')" = "1 1" ] || fail "continued: $(flags)"
press Right 3 " K"      # the keypad mode is back: arrows still arrive as arrows
press d 1 " Delay: 0"
press Escape 6 "$(printf '\u2592%.0s' $(seq 16))  Tactimo 1.0                                  $(printf '\u2592%.0s' $(seq 17))"
tm send-keys -t 0 Escape
shows "New KB & Mouse sensitivity files created" || fail "no exit sequence"
type "echo \$? > '$work/status'; stty -g > '$work/after'"
ended 0
[ "$(files "$dir")" = "D0R30.KBS H008V016.MSS" ] || fail "files after the exit: $(files "$dir")"
restored "after a stop and the exit sequence"
echo "ok: signals restore the terminal"
