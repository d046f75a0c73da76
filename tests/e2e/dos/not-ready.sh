#!/bin/sh
# not-ready.sh COM NOTREADY: on a drive whose every directory search raises
# INT 24h (NOTREADY.COM loaded first, see notready.S), the program's own
# handler takes the critical error: no DOS prompt, the searches at start-up
# find nothing (the menu comes up on the defaults), and at Esc the search for
# the old keyboard control file ends in the fatal report "Error 57 occurred
# while searching for *.KBS", exit code 2, nothing deleted or created. Were
# the failure not recorded, the search would seem to have found no old file
# after DOS ignored the error, and a second control file would be created.
COM=$1
notready=$2
. "$(dirname "$0")/lib.sh"

: > "$folder/D3R20.KBS"
: > "$folder/H005V007.MSS"
dos_start vgaonly --load "$notready"
settled_screenshot "$work/menu.ppm" menu
press Escape
dos_wait_end
expect_exit_code 2
expect_file_lines "$folder/TACTIMO.OUT" "Error 57 occurred while searching for *.KBS"
expect_control_files D3R20.KBS H005V007.MSS
note "a search that raised INT 24h ended in the fatal report with exit code 2"
