#!/bin/sh
# menu.sh COM MACHINE: on DOSBox's MACHINE adapter, TACTIMO.COM detects the
# display and draws the main menu's boxes at their cells in their colours;
# Esc then clears the whole screen (DOSBox's pause line after the program is
# all that row 1 may show; rows 2 to 25 are blank), writes the default
# control files in the current directory, prints the three exit lines through
# DOS (so they reach the redirection) and exits 0.
COM=$1
machine=$2
. "$(dirname "$0")/lib.sh"

# The colours of a blank cell of each box. With blinking off the choice boxes
# have a bright (light cyan) background; DOSBox's EGA BIOS ignores the blink
# switch, so there the background stays cyan. Hercules shows no colours: its
# boxes need only stand out, as blank cells of one shade, from the shaded
# background around them.
case $machine in
  vgaonly|cga) title='#0000AA'; choice='#55FFFF' ;;
  ega) title='#0000AA'; choice='#00AAAA' ;;
  hercules) title=any; choice=any ;;
  *) fail "no colours known for machine $machine" ;;
esac

dos_start "$machine" --pause

menu=$work/menu.ppm
settled_screenshot "$menu" menu
background=$(cell_colours "$menu" 1 1)

problems=
check_cell() { # ROW COLUMN EXPECTED (a colour, "any" colour, or "background")
  found=$(cell_colours "$menu" "$1" "$2")
  case $3 in
    background) [ "$found" = "$background" ] ;;
    any) [ "$(echo "$found" | wc -w)" = 1 ] && [ "$found" != "$background" ] ;;
    *) [ "$found" = "$3" ] ;;
  esac || problems="$problems
  row $1, column $2: $found, expected $3"
}

# Each box by its corner cells and the background just outside it.
for box in "5 7 $title" "9 11 $choice" "13 15 $choice" "17 19 $choice"; do
  set -- $box
  top=$1 bottom=$2 colour=$3
  check_cell "$top" 17 "$colour"
  check_cell "$top" 63 "$colour"
  check_cell "$bottom" 17 "$colour"
  check_cell "$bottom" 63 "$colour"
  check_cell "$top" 16 background
  check_cell "$bottom" 64 background
  check_cell $((top - 1)) 40 background
  check_cell $((bottom + 1)) 40 background
done
# The title starts at column 19 of row 6, white on the title box.
check_cell 6 18 "$title"
case $(cell_colours "$menu" 6 19) in
  *'#FFFFFF'*) ;;
  *) problems="$problems
  row 6, column 19: no bright white title text" ;;
esac
[ -z "$problems" ] || fail "the menu on $machine is not as drawn:$problems
see $menu"
note "menu boxes at their cells on $machine"

# blank_below_row_1 IMAGE: rows 2 to 25 are one black area. (Row 1 holds
# the pause line and its blinking cursor, so the screen never settles.)
blank_below_row_1() {
  size=$(identify -format '%w %h' "$1")
  ch=$(( ${size#* } / 25 ))
  [ "$(convert "$1" -crop "${size% *}x$((24 * ch))+0+$ch" +repage -format '%k %[fx:maxima]' info:-)" = '1 0' ]
}
press Escape
cleared=no
for _ in $(seq 50); do
  shot "$work/closed.ppm"
  if blank_below_row_1 "$work/closed.ppm"; then cleared=yes; break; fi
  sleep 0.2
done
[ $cleared = yes ] || fail "the screen was not cleared down to row 25 at the end; see $work/closed.ppm"
press space
dos_wait_end
expect_exit_code 0
expect_file_lines "$folder/TACTIMO.OUT" \
  "KBSens: D1R10.KBS" "MSSens: H008V016.MSS" "New KB & Mouse sensitivity files created"
expect_control_files D1R10.KBS H008V016.MSS
note "Esc wrote D1R10.KBS and H008V016.MSS and the three lines"
