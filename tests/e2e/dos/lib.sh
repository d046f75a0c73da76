# Shared steps of the DOSBox tests: a private X server, TACTIMO.COM started
# through tools/dosbox-run in a fresh folder, keys and clicks from xdotool,
# screenshots read cell by cell, and the results the program leaves behind
# (files, redirected output, exit code).
#
# A test sources this file with COM set to the program, then calls
# dos_start, the input and check helpers, and dos_wait_end.

set -eu

repo=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-dos.XXXXXX")
folder=$work/c
mkdir "$folder"
xvfb_pid=
dosbox_pid=
window=
failed=0

dos_cleanup() {
  [ -n "$dosbox_pid" ] && kill -- "-$dosbox_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ "$failed" = 0 ]; then
    rm -rf "$work"
  else
    echo "kept for inspection: $work" >&2
  fi
}
trap dos_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failed=1
  exit 1
}

note() { echo "  $*"; }

# An X server of our own on a free display. -noreset: without it DOSBox
# often fails to open its window on the server's first client reset. -s 0:
# no screen saver, whose blank screen would be all a screenshot shows.
dos_start_x() {
  for _ in 1 2 3; do
    Xvfb -displayfd 3 -noreset -s 0 -nolisten tcp -screen 0 1024x768x24 \
      3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -s "$work/display" ] && break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      DISPLAY=:$(cat "$work/display")
      export DISPLAY
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
  done
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# dos_launch MACHINE [OPTION...]: tools/dosbox-run in a process group of its
# own, so that DOSBox goes with it when the test stops it. DOSBox sees only
# the private X server and a home of its own (its configuration goes
# there): no desktop, Wayland session or session bus of whoever runs the
# tests.
dos_launch() {
  [ -z "$xvfb_pid" ] && dos_start_x
  rm -f "$folder/TACTIMO.OUT" "$folder/TACTIMO.RC"
  machine=$1; shift
  mkdir -p "$work/home/.config" "$work/run"
  chmod 700 "$work/run"
  setsid env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/run" DISPLAY="$DISPLAY" "$repo/tools/dosbox-run" --record --machine "$machine" --com "$COM" "$@" "$folder" \
    >"$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
}

dos_stop() {
  kill -- "-$dosbox_pid" 2>/dev/null || true
  wait "$dosbox_pid" 2>/dev/null || true
  dosbox_pid=
}

# dos_start MACHINE [OPTION...]: DOSBox with the program running in $folder;
# returns once the window title names the program. Keys sent before that are
# lost, and so are keys sent before the program waits for one (it flushes
# them), so a test waits for the screen it expects before each key. A DOSBox
# that shows no such window in time is started again.
dos_start() {
  for attempt in 1 2 3; do
    dos_launch "$@"
    for _ in $(seq 200); do
      window=$(xdotool search --name 'Program: *TACTIMO' 2>/dev/null | head -n 1 || true)
      [ -n "$window" ] && return 0
      kill -0 "$dosbox_pid" 2>/dev/null || break
      sleep 0.1
    done
    note "no DOSBox window naming TACTIMO (attempt $attempt)"
    dos_stop
  done
  fail "DOSBox never showed the program running: $(cat "$work/dosbox.log")"
}

# dos_wait_end: DOSBox closes by itself once the program has ended.
dos_wait_end() {
  for _ in $(seq 300); do
    if ! kill -0 "$dosbox_pid" 2>/dev/null; then
      wait "$dosbox_pid" 2>/dev/null || true
      dosbox_pid=
      [ -f "$folder/TACTIMO.RC" ] || fail "DOSBox closed without recording an exit code"
      return 0
    fi
    sleep 0.1
  done
  shot "$work/at-timeout.ppm"
  fail "the program did not end within 30 s (last screen: $work/at-timeout.ppm)"
}

# dos_run MACHINE: a run that needs no input, from start to end; started
# again when DOSBox closes without having run the program.
dos_run() {
  for attempt in 1 2 3; do
    dos_launch "$1"
    for _ in $(seq 300); do
      kill -0 "$dosbox_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$dosbox_pid" 2>/dev/null && fail "the program did not end within 30 s"
    wait "$dosbox_pid" 2>/dev/null || true
    dosbox_pid=
    [ -f "$folder/TACTIMO.RC" ] && return 0
    note "DOSBox closed without running the program (attempt $attempt)"
  done
  fail "DOSBox never ran the program: $(cat "$work/dosbox.log")"
}

# Keys go to the focused DOSBox window through XTEST, one at a time with a
# pause, since the program flushes keys that arrive while it is busy.
press() {
  for key in "$@"; do
    xdotool windowfocus "$window" 2>>"$work/xdotool.log" || true
    xdotool key --clearmodifiers "$key" 2>>"$work/xdotool.log"
    sleep 0.4
  done
}

# press_seen KEY...: each key must change the screen (a value shown anew)
# before the next is sent, however slowly DOSBox runs.
press_seen() {
  for key in "$@"; do
    shot "$work/before.ppm"
    press "$key"
    for _ in $(seq 50); do
      shot "$work/after.ppm"
      cmp -s "$work/before.ppm" "$work/after.ppm" || break
      sleep 0.1
    done
    cmp -s "$work/before.ppm" "$work/after.ppm" && fail "key $key changed nothing on the screen"
    sleep 0.2
  done
}

# marker_column IMAGE: the column of the one cell in rows 3 to 24 that is not
# plain blue: the mouse pointer on the mouse test screen, the "K" test cursor
# on the keyboard test screen.
marker_column() {
  size=$(identify -format '%w %h' "$1")
  cw=$(( ${size% *} / 80 ))
  ch=$(( ${size#* } / 25 ))
  x=$(convert "$1" -crop "${size% *}x$((22 * ch))+0+$((2 * ch))" +repage -fuzz 10% -trim \
    -format '%X' info:- 2>/dev/null | tr -d +)
  case $x in
    ''|-*) return 1 ;;   # nothing but blue: no marker
  esac
  echo $((x / cw + 1))
}

# hold KEY SECONDS: the key held down for that long, then released.
hold() {
  xdotool keydown "$1" 2>>"$work/xdotool.log"
  sleep "$2"
  xdotool keyup "$1" 2>>"$work/xdotool.log"
  sleep 0.3
}

# A click of the left button. The first one also locks the mouse to DOSBox,
# after which motion reaches the emulated mouse as relative motion.
click() {
  xdotool mousemove --window "$window" 320 160 2>>"$work/xdotool.log"
  sleep 0.2
  xdotool click 1 2>>"$work/xdotool.log"
  sleep 0.4
}

# move DX: relative motion of the locked mouse, DX pixels to the right.
move() {
  xdotool mousemove_relative -- "$1" 0 2>>"$work/xdotool.log"
  sleep 0.5
}

# Screenshots are PPM: pixels only, so equal screens give equal files.
shot() {
  import -window "$window" "$1"
}

# cell_colours IMAGE ROW COLUMN: the distinct colours of one text cell (rows
# and columns from 1), as #RRGGBB words in the CGA's 16 colours: each channel
# is rounded to 00, 55, AA or FF, since the VGA's DAC gives 6-bit values
# (A8h for AAh). Cell size follows the picture: DOSBox shows 80 x 25 cells
# whatever the adapter's font.
cell_colours() {
  size=$(identify -format '%w %h' "$1")
  cw=$(( ${size% *} / 80 ))
  ch=$(( ${size#* } / 25 ))
  convert "$1" -crop "${cw}x${ch}+$(( ($3 - 1) * cw ))+$(( ($2 - 1) * ch ))" +repage \
    -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | sort -u |
  while read -r rgb; do
    for channel in 1 3 5; do
      value=$(printf '%d' "0x$(echo "$rgb" | cut -c$channel-$((channel + 1)))")
      if [ "$value" -lt 43 ]; then printf 00
      elif [ "$value" -lt 128 ]; then printf 55
      elif [ "$value" -lt 213 ]; then printf AA
      else printf FF
      fi
    done
    echo
  done | sort -u | sed 's/^/#/' | tr '\n' ' ' | sed 's/ $//'
}

# settled_screenshot IMAGE [menu]: a screenshot of a finished screen, taken
# again until two agree (a CGA draws slowly, waiting for the retrace at every
# cell). With "menu", only shots where row 1, column 1 shows the menu's shaded
# background in two colours count: where blinking stays on (DOSBox's EGA),
# the shade has a dark phase without its characters, and under load the
# shots can fall into alternate phases many times over.
settled_screenshot() {
  previous=$work/previous.ppm
  rm -f "$previous"
  for _ in $(seq 60); do
    shot "$1"
    if [ "${2:-}" != menu ] || [ "$(cell_colours "$1" 1 1 | wc -w)" = 2 ]; then
      cmp -s "$1" "$previous" && return 0
      cp "$1" "$previous"
    fi
    sleep 0.2
  done
  fail "the screen did not settle${2:+ on the menu}; see $1"
}

# await IMAGE TEST...: settled screenshots into IMAGE until "TEST... IMAGE"
# succeeds, for up to about 10 s; fails otherwise.
await() {
  image=$1; shift
  for _ in $(seq 20); do
    settled_screenshot "$image"
    "$@" "$image" && return 0
    sleep 0.3
  done
  return 1
}

# The test screens, told apart by their red label bars on row 1: the
# keyboard screen's end at column 11, the mouse screen's at column 19.
is_keyboard_screen() {
  [ "$(cell_colours "$1" 1 11)" = '#AA0000' ] && [ "$(cell_colours "$1" 1 12)" = '#0000AA' ]
}
is_mouse_screen() {
  [ "$(cell_colours "$1" 1 19)" = '#AA0000' ] && [ "$(cell_colours "$1" 1 20)" = '#0000AA' ]
}

# moved_from COLUMN IMAGE: the marker (see marker_column) is elsewhere now.
moved_from() {
  now=$(marker_column "$2") && [ "$now" != "$1" ]
}

# expect_file_lines FILE LINE...: FILE holds exactly these lines, each ended
# by CR LF.
expect_file_lines() {
  file=$1; shift
  [ -f "$file" ] || fail "no file $(basename "$file")"
  expected=$(for line in "$@"; do printf '%s\r\n' "$line"; done | od -c)
  actual=$(od -c < "$file")
  if [ "$expected" != "$actual" ]; then
    echo "expected:" >&2; for line in "$@"; do echo "  $line" >&2; done
    echo "found:" >&2; sed 's/^/  /' "$file" >&2
    fail "$(basename "$file") differs"
  fi
}

expect_exit_code() {
  code=$(tr -d ' \r\n' < "$folder/TACTIMO.RC")
  [ "$code" = "$1" ] || fail "exit code $code, expected $1"
}

# expect_control_files NAME...: the folder holds exactly these control files
# (besides the recorded output), each empty.
expect_control_files() {
  actual=$(cd "$folder" && ls | grep -v -x -e TACTIMO.OUT -e TACTIMO.RC | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$actual" = "$expected" ] || fail "files after the run: $actual; expected: $expected"
  for name in "$@"; do
    [ -s "$folder/$name" ] && fail "$name is not empty"
  done
  return 0
}
