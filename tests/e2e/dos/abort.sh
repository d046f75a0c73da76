#!/bin/sh
# abort.sh COM: two control files of one kind stop the program at start-up
# with its message, exit code 1, and every file left as it was. The keyboard
# pattern is tested first, then the mouse pattern.
COM=$1
. "$(dirname "$0")/lib.sh"

run_abort() { # EXPECTED-PATTERN FILE...
  pattern=$1; shift
  rm -f "$folder"/*
  for name in "$@"; do : > "$folder/$name"; done
  dos_run vgaonly
  expect_exit_code 1
  expect_file_lines "$folder/TACTIMO.OUT" "More than one control file found: $pattern"
  expect_control_files "$@"
  note "$* : aborted on $pattern"
}

run_abort '*.KBS' D1R10.KBS D2R20.KBS
run_abort '*.KBS' D1R10.KBS D2R20.KBS H001V001.MSS H002V002.MSS
run_abort '*.MSS' D1R10.KBS H001V001.MSS H002V002.MSS
