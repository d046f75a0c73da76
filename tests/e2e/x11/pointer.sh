#!/bin/bash
# The Linux program on an X desktop: a mouse control file read at start-up and
# the arrows on the mouse test screen scale the X server's relative pointers,
# each axis on its own, and the scale stays after the program ends; the
# pointer drawn on the test screen stays under the real one. A private Xvfb
# stands in for the desktop, the program runs in tmux, and the server is read
# from outside with xinput and moved with xdotool.
#   pointer.sh TACTIMO XPROBE
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1" "$2" x11-pointer
display=""
saved=""   # "id<TAB>matrix" per device, as found
restore() {
  [ -n "$saved" ] || return 0
  local id values
  while IFS=$'\t' read -r id values; do
    # shellcheck disable=SC2086  # nine separate values
    DISPLAY=$display xinput set-prop "$id" "Coordinate Transformation Matrix" ${values//,/} 2>/dev/null || true
  done <<<"$saved"
}
trap 'restore; x11_cleanup' EXIT

for tool in Xvfb xinput xdotool tmux; do
  command -v "$tool" >/dev/null || fail "$tool is needed (tools/install-deps installs it)"
done
xvfb_start "$work/display"
display=$xvfb_display

x() { DISPLAY=$display "$@"; }
id_of() { x xinput list --id-only "$1"; }
matrix() {   # the matrix of device $1 as xinput prints it
  x xinput list-props "$1" | sed -n 's/^[[:space:]]*Coordinate Transformation Matrix ([0-9]*):[[:space:]]*//p'
}
identity="1.000000, 0.000000, 0.000000, 0.000000, 1.000000, 0.000000, 0.000000, 0.000000, 1.000000"
diagonal() { echo "$1, 0.000000, 0.000000, 0.000000, $2, 0.000000, 0.000000, 0.000000, 1.000000"; }

# Every device's matrix as found, put back at the end whatever happens.
for id in $(x xinput list --id-only); do
  values=$(matrix "$id")
  [ -n "$values" ] && saved+="$id"$'\t'"$values"$'\n'
done
saved=${saved%$'\n'}
xtest=$(id_of "Virtual core XTEST pointer")
mouse=$(id_of "Xvfb mouse")
master=$(id_of "Virtual core pointer")
keyboard=$(id_of "Virtual core XTEST keyboard")
[ "$(matrix "$xtest")" = "$identity" ] || fail "the XTEST pointer does not start at the identity: $(matrix "$xtest")"

# The relative pointers carry the scale; the master pointer and the keyboards
# keep theirs.
expect_scale() {   # SX SY WHAT
  local want; want=$(diagonal "$1" "$2")
  for id in "$xtest" "$mouse"; do
    [ "$(matrix "$id")" = "$want" ] || fail "$3: device $id has $(matrix "$id"), not $want"
  done
  for id in "$master" "$keyboard"; do
    [ "$(matrix "$id")" = "$identity" ] || fail "$3: device $id was touched: $(matrix "$id")"
  done
}
expect_matrices() {   # WHAT: every device as it was before this step
  local now; now=$(for id in "$xtest" "$mouse" "$master" "$keyboard"; do matrix "$id"; done)
  [ "$now" = "$before" ] || fail "$1: the matrices changed: $now"
}
remember() { before=$(for id in "$xtest" "$mouse" "$master" "$keyboard"; do matrix "$id"; done); }

# Nothing but the program's own screen: no library or server message on it.
quiet() {
  if screen | grep -qiE "xlib|xinput|extension|display|error"; then fail "$1: a message on the screen"; fi
}

# A mouse motion report as tmux-256color's X10 encoding has it, at COLUMN,
# ROW counted from 1.
report() { tmux -L "$socket" send-keys -t 0 -H 1b 5b 4d 43 "$(printf %x $((32 + $1)))" "$(printf %x $((32 + $2)))"; }
pointer_in_row() {   # the column of the pointer (the cell with inverted colours) in row $1, or 0
  local text before mark=$'\e[38;5;240m\e[48;5;130m'
  text=$(tmux -L "$socket" capture-pane -p -e -t 0 | sed -n "$1p")
  case $text in
    *"$mark"*) before=$(printf '%s' "${text%%"$mark"*}" | sed 's/\x1b\[[0-9;]*m//g'); echo $((${#before} + 1)) ;;
    *) echo 0 ;;
  esac
}
pointer_at() {   # ROW COLUMN
  for _ in $(seq 100); do [ "$(pointer_in_row "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "the drawn pointer is not at row $1, column $2"
}

# ---- Start-up with H016V032.MSS: half speed on both axes.
desk="$work/desk"; mkdir "$desk"; : > "$desk/H016V032.MSS"
start "$desk" "$display"
shows "Tactimo 1.0" || fail "no main menu"
expect_scale 0.500000 0.500000 "start-up with H016V032.MSS"
press m " Horizontal: 16"
# The terminal reports whole cells and the real pointer already moves at half
# speed, so the drawn pointer goes to the very cell reported.
report 30 10
pointer_at 10 30
report 20 12
pointer_at 12 20

# ---- The arrows: each step reaches the server at once, one axis at a time.
press Up " Vertical  : 33"
expect_scale 0.500000 0.484848 "after Up"
press Right " Horizontal: 17"
expect_scale 0.470588 0.484848 "after Right"
report 45 16
pointer_at 16 45
quiet "on the mouse test screen"
leave "$desk"
[ -e "$desk/H017V033.MSS" ] || fail "no H017V033.MSS: $(ls "$desk")"
expect_scale 0.470588 0.484848 "after the program ended"

# ---- The scale in force: a relative move of the XTEST pointer moves by
# 8/17 across and 16/33 down. Positions are compared across relative moves
# only; a warp followed by a move is transformed as a whole.
location() { x xdotool getmouselocation | sed 's/^x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/'; }
read -r x0 y0 <<<"$(location)"
x xdotool mousemove_relative -- 34 33
read -r x1 y1 <<<"$(location)"
[ "$((x1 - x0)) $((y1 - y0))" = "16 16" ] || fail "a relative move of 34,33 went $((x1 - x0)),$((y1 - y0)), not 16,16"
x xdotool mousemove_relative -- -34 -33
[ "$(location)" = "$x0 $y0" ] || fail "a relative move of -34,-33 went to $(location), not $x0 $y0"

# ---- A hand-made file out of range: the real pointer stays as it is.
odd="$work/odd"; mkdir "$odd"; : > "$odd/H-01V300.MSS"
remember
start "$odd" "$display"
shows "Tactimo 1.0" || fail "no main menu with H-01V300.MSS"
press m " Vertical  : 300"
expect_matrices "start-up with H-01V300.MSS"
quiet "with H-01V300.MSS"
leave "$odd"
expect_matrices "after the run with H-01V300.MSS"

# ---- No server behind DISPLAY: the program runs as ever, with nothing on
# its screens; after its closing lines one line names the server.
unused=$(unused_display)
none="$work/none"; mkdir "$none"; : > "$none/H016V032.MSS"
start "$none" "$unused"
shows "Tactimo 1.0" || fail "no main menu without an X server"
press m " Horizontal: 16"
press Up " Vertical  : 33"
quiet "without an X server"
leave "$none"
shows "X server $unused cannot be reached (DISPLAY)" || fail "without an X server: no line naming it after the exit"
expect_matrices "a run without an X server"

# ---- The module as --apply would use it: where the setting goes, whether it
# got there, and silence when it cannot.
out=$(x "$probe" pointer 8 16 2>"$work/stderr") || fail "the probe did not apply 8,16: $out"
[ "$out" = $'where: X server '"$display"$'\napplied' ] || fail "the probe said: $out"
expect_scale 1.000000 1.000000 "the probe with 8,16"
remember
out=$(x "$probe" pointer -1 300 2>>"$work/stderr") && fail "-1,300 was applied"
[ "$out" = $'where: X server '"$display"$'\nnot applied' ] || fail "the probe with -1,300 said: $out"
out=$(x "$probe" pointer --without-libraries 16 32 2>>"$work/stderr") && fail "applied without the libraries"
[ "$out" = $'where: \nnot applied' ] || fail "the probe without the libraries said: $out"
out=$(DISPLAY=$unused "$probe" pointer 16 32 2>>"$work/stderr") && fail "applied without a server"
[ "$out" = $'where: \nnot applied' ] || fail "the probe without a server said: $out"
expect_matrices "out of range, no libraries, no server"
[ ! -s "$work/stderr" ] || fail "messages on standard error: $(cat "$work/stderr")"

# ---- Put back what the server had, and check it took.
restore
for line in $(cut -f1 <<<"$saved"); do
  want=$(grep "^$line"$'\t' <<<"$saved" | cut -f2)
  [ "$(matrix "$line")" = "$want" ] || fail "device $line not put back: $(matrix "$line")"
done
saved=""
echo "ok: the X pointer followed the control file and the arrows, axis by axis"
