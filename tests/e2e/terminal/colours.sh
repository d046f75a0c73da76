#!/bin/bash
# Every cell of the main menu, the keyboard test screen and the mouse test
# screen, its character and its colours as tmux holds them, under one terminal
# type, against the screens kept in screens/ for that type. What the program
# sends to get there may change; what the screen holds may not. (tmux keeps
# the foreground of a blank too, so a blank erased where it was written as a
# space shows here.)
#   colours.sh TACTIMO TERM [truecolor|nocolour] [--record]
# truecolor: COLORTERM=truecolor (the CGA's own RGB values); nocolour:
# NO_COLOR=1 (as the monochrome adapter shows the attributes). --record
# writes the screens instead of checking them.
. "$(dirname "$0")/lib.sh"
term=$2 variant=${3:-} record=${4:-}
case $variant in
  truecolor) extra=(COLORTERM=truecolor) ;;
  nocolour) extra=(NO_COLOR=1) ;;
  --record) variant= record=--record ;;
esac
[ -z "$variant" ] || term_name=$term.$variant
kept=$(cd "$(dirname "$0")" && pwd)/screens

# same NAME: the pane, with its colours, is the kept screen NAME (the loop is
# a guard against a screen still being drawn, not a timing check).
same() {
  local file="$kept/$1.${term_name:-$term}.txt" got
  if [ -n "$record" ]; then sleep 0.5; tm capture-pane -p -e -t 0 > "$file"; return; fi
  for _ in $(seq 100); do
    got=$(tm capture-pane -p -e -t 0)
    [ "$got" = "$(cat "$file")" ] && return 0
    sleep 0.05
  done
  diff <(printf '%s\n' "$got") "$file" | cat -v | head -20 >&2
  fail "the $1 screen under TERM=$term ${variant:+($variant) }is not, cell for cell, $file"
}

dir=$work/desk; mkdir "$dir"
start "$dir" "$term"
shows "exit/save" || fail "no main menu under $term"
same menu
# visit KEY TEXT NAME: KEY on the menu leads to the NAME test screen (it
# shows TEXT), which must be the kept one; Esc leads back.
visit() {
  tm send-keys -t 0 "$1"
  shows "$2" || fail "no $3 test screen under $term"
  same "$3"
  tm send-keys -t 0 Escape
  shows "exit/save" || fail "no way back to the menu under $term"
  sleep 0.3
}
visit k "Use arrows" keyboard
visit m "Roll mouse" mouse
tm send-keys -t 0 Escape
ended 0
restored "after the exit"
echo "ok: every cell of three screens under $term${variant:+ ($variant)}"
