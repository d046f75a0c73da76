#!/bin/bash
# Small changes (the test cursor's steps, a value, the mouse pointer's moves)
# leave every cell as a full redraw paints it: each screen is compared, cell
# by cell, before and after SIGCONT, which makes the program repaint the
# whole screen. Leaving a test screen after small changes is checked the same
# way, since what ncurses sends then rests on its record of the small ones.
#   updates.sh TACTIMO TERM [truecolor]
# truecolor: COLORTERM=truecolor, where every cell is sent in the CGA's own
# colours by the program itself.
. "$(dirname "$0")/lib.sh"
term=$2
if [ "${3:-}" = truecolor ]; then
  extra=(COLORTERM=truecolor)
  pointer_mark=$'\e[38;2;85;85;85m\e[48;2;170;85;0m'
fi

# The pane as cells, a row a line: character, foreground, background and
# attributes as tmux holds them. Left out where tmux keeps what does not
# show: a blank's foreground (the one it was written or erased with) and the
# blanks that end a row (erased on a cleared row, tmux keeps none).
cells() {
  tm capture-pane -p -e -N -t 0 | perl -CS -ne '
    BEGIN { our ($fg, $bg, %on) = ("d", "d") }
    our ($fg, $bg, %on); chomp; my @row;
    while (length) {
      if (s/^\e\[([0-9;:]*)m//) {
        my @p = split /[;:]/, $1; @p = (0) unless @p;
        while (@p) {
          my $n = shift @p;
          if ($n == 0) { ($fg, $bg, %on) = ("d", "d") }
          elsif ($n == 38 || $n == 48) {
            my $k = shift @p; my $v = $k == 5 ? shift @p : join ",", splice @p, 0, 3;
            if ($n == 38) { $fg = "x$v" } else { $bg = "x$v" }
          }
          elsif ($n == 39) { $fg = "d" } elsif ($n == 49) { $bg = "d" }
          elsif ($n >= 30 && $n <= 37 || $n >= 90 && $n <= 97) { $fg = $n }
          elsif ($n >= 40 && $n <= 47 || $n >= 100 && $n <= 107) { $bg = $n }
          elsif ($n >= 21 && $n <= 29) { delete $on{$n - 20}; delete $on{1} if $n == 22 }
          else { $on{$n} = 1 }
        }
        next;
      }
      next if s/^\e[^a-zA-Z]*[a-zA-Z]//;
      s/^(.)//s;
      my $a = join ",", sort keys %on;
      push @row, $1 eq " " ? " /$bg/$a" : "$1$fg/$bg/$a";
    }
    pop @row while @row && $row[-1] =~ /^ /;
    print join("|", @row), "\n";'
}

# repainted WHAT: the pane, cell by cell, is what the program paints when it
# repaints everything. The pane is wiped first, so only a repaint brings the
# screen back (the loop is a guard against one still coming).
repainted() {
  local before after
  before=$(cells)
  printf '\033[m\033[H\033[2J' > "$(tm display -p -t 0 '#{pane_tty}')"
  kill -CONT "$(program_pid)"
  for _ in $(seq 100); do
    sleep 0.05
    after=$(cells)
    [ "$after" = "$before" ] && return 0
  done
  diff <(printf '%s\n' "$before" | tr '|' '\n') <(printf '%s\n' "$after" | tr '|' '\n') | head -20 >&2
  fail "$1 under TERM=$term: the screen differs from its repaint"
}

# As in mouse.sh: a report in the encoding the program asked for.
report() {
  local button=$1 column=$2 row=$3
  if [ "$(tm display -p -t 0 '#{mouse_sgr_flag}')" = 1 ]; then
    tm send-keys -t 0 -l "$(printf '\033[<%d;%d;%dM' "$button" "$column" "$row")"
  else
    tm send-keys -t 0 -H 1b 5b 4d $(printf "%x %x %x" $((32 + button)) $((32 + column)) $((32 + row)))
  fi
}

dir=$work/desk; mkdir "$dir"
start "$dir" "$term"
shows "exit/save" || fail "no main menu"
press k 1 " Delay: 1"
# A value, the repaint, the value again: after the repaint the colours in
# force are ncurses' own, not those the first value left.
press d 1 " Delay: 2"
repainted "a value"
press d 1 " Delay: 3"
repainted "a value right after a repaint"
press Right 3 " K"
press Right 3 "  K"
press Down 4 "  K"
press Down 5 "  K"
press Left 5 " K"
press r 2 " Rate : 11"
press d 1 " Delay: 0"
press Up 4 " K"
repainted "the test cursor's steps and two values"
# On to the last column, which ncurses sends, moving from where it last
# left the cursor: the screen must have put the cursor back there first.
column() { local text; text=$(line 4); text=${text%%K*}; echo $((${#text} + 1)); }
for _ in $(seq 200); do
  at=$(column)
  [ "$at" -ge 80 ] && break
  tm send-keys -t 0 Right
  for _ in $(seq 100); do [ "$(column)" != "$at" ] && break; sleep 0.01; done
done
[ "$(column)" = 80 ] || fail "the test cursor did not reach column 80: '$(line 4)'"
sleep 0.3
press Up 3 "$(printf '%79sK' '')"
repainted "the test cursor in the last column"
press Escape 6 "$(printf '\u2592%.0s' $(seq 16))  Tactimo 1.0                                  $(printf '\u2592%.0s' $(seq 17))"
repainted "the main menu after them"

press m 1 " Horizontal: 8"
for column in 30 31 32 33 34; do
  report 35 "$column" 10
  pointer_at 10 "$column"
done
report 35 34 11
pointer_at 11 34
press Up 2 " Vertical  : 17"
repainted "the pointer's moves and a ratio"
# Onto the help line's arrows and off again (glyphs that ncurses sends),
# then to where the main menu has the same blank as this screen.
for at in "2 25" "3 25" "3 24" "30 5"; do
  report 35 $at
  sleep 0.1
done
pointer_at 5 30
tm send-keys -t 0 Escape
shows "exit/save" || fail "no way back to the menu"
sleep 0.3
repainted "the main menu after them"
tm send-keys -t 0 Escape
ended 0
restored "after the exit"
echo "ok: small changes as their repaint under $term"
