#!/bin/sh
# fatal.sh COM: when DOS refuses to delete the old control file (here on a
# drive DOSBox keeps read-only), Esc ends in the fatal error report: its line
# through the redirection, no wait for a key since the output is not the
# console, exit code 2, and the control files as they were. DOSBox answers
# the refused delete with "file not found" (2), hence error 53; real DOS says
# "access denied" (5) on a read-only file, which gives 75.
COM=$1
. "$(dirname "$0")/lib.sh"

: > "$folder/D2R20.KBS"
: > "$folder/H005V007.MSS"
dos_start vgaonly --read-only
settled_screenshot "$work/menu.ppm" menu
press Escape
dos_wait_end
expect_exit_code 2
expect_file_lines "$folder/TACTIMO.OUT" "Error 53 occurred while deleting D2R20.KBS"
expect_control_files D2R20.KBS H005V007.MSS
note "a refused delete ended in the fatal error report with exit code 2"
