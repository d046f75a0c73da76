#!/bin/sh
# fatal.sh COM: when DOS refuses to delete the old control file (here on a
# drive DOSBox keeps read-only), Esc ends in the fatal error report, exit
# code 2, with the control files as they were. DOSBox answers the refused
# delete with "file not found" (2), hence error 53; real DOS says "access
# denied" (5) on a read-only file, which gives 75. The report waits for a key
# only when both standard input and standard output are the console:
#   output to a file: its line there, no wait;
#   output to NUL (a device, but not the console): no wait;
#   input from NUL, output on the screen: no wait;
#   both the console: the report and "Hit any key" on rows 1 and 2, and the
#     program still running until a key is pressed.
COM=$1
. "$(dirname "$0")/lib.sh"

# row_has_text IMAGE ROW: the row is not all one colour.
row_has_text() {
  size=$(identify -format '%w %h' "$1")
  ch=$(( ${size#* } / 25 ))
  [ "$(convert "$1" -crop "${size% *}x$ch+0+$(( ($2 - 1) * ch ))" +repage -format '%k' info:-)" != 1 ]
}
# shows_the_wait IMAGE: the report on row 1, "Hit any key" on row 2, nothing below.
shows_the_wait() {
  row_has_text "$1" 1 && row_has_text "$1" 2 && ! row_has_text "$1" 3
}

run_fatal() { # CASE [DOSBOX-RUN OPTION...]
  case=$1; shift
  rm -f "$folder"/*
  : > "$folder/D2R20.KBS"
  : > "$folder/H005V007.MSS"
  dos_start vgaonly --read-only "$@"
  settled_screenshot "$work/menu.ppm" menu
  press Escape
  if [ "$case" = console ]; then
    await "$work/waiting.ppm" shows_the_wait ||
      fail "no report and key prompt on rows 1 and 2 with both handles on the console; see $work/waiting.ppm"
    kill -0 "$dosbox_pid" 2>/dev/null || fail "the report did not wait for a key on the console"
    press space
  fi
  dos_wait_end
  expect_exit_code 2
  expect_control_files D2R20.KBS H005V007.MSS
  note "$case: the fatal report, exit code 2"
}

run_fatal "output to a file"
expect_file_lines "$folder/TACTIMO.OUT" "Error 53 occurred while deleting D2R20.KBS"
run_fatal "output to NUL" --output NUL
run_fatal "input from NUL" --input NUL --output CON
run_fatal console --output CON
