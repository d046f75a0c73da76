#!/bin/sh
# One end-to-end run of tactimo.exe under Wine: the driver (driver.cpp) in a
# terminal of its own (script(1)'s pseudo-terminal, COLUMNS x ROWS), whose
# console tactimo.exe shares, following the steps in STEPS, in a fresh folder
# that holds the Linux tests' kept screens under screens/. @TACTIMO@ in the
# steps is the program; "# before: COMMAND" and "# after: COMMAND" lines are
# run in the folder before and after the run.
#   run.sh DRIVER TACTIMO STEPS [COLUMNS ROWS]   (TACTIMO_WINE set, as for tools/wine)
set -eu
driver=$1 tactimo=$2 steps=$3 columns=${4:-80} rows=${5:-25}
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/../../../tools/wine
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-windows.XXXXXX")
# A steps file may leave its folder immutable or read-only when it fails.
trap '{ chattr -R -i "$work"; chmod -R u+w "$work"; } 2>/dev/null || :; rm -rf "$work"' EXIT
mkdir "$work/desk" "$work/desk/screens"
cp "$here"/../terminal/screens/*.xterm-256color.txt "$work/desk/screens/"
# Wine's drive Z: is the Unix root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
sed "s|@TACTIMO@|$(windows_path "$tactimo" | sed 's/\\/\\\\/g')|g" "$steps" > "$work/steps"
sed -n 's/^# before: //p' "$steps" > "$work/before"
sed -n 's/^# after: //p' "$steps" > "$work/after"
(cd "$work/desk" && sh -e "$work/before")

status=0
# script(1) hands the terminal an end-of-file character once its own input
# ends, which the console would take for a key (Ctrl+@): its input is a pipe
# kept open until the run is over.
mkfifo "$work/input"
exec 3<>"$work/input"
(cd "$work/desk" && timeout -k 5 120 script -qec \
  "stty rows $rows cols $columns; exec '$wine' '$driver' '$(windows_path "$work/steps")' '$(windows_path "$work/log")'" \
  /dev/null <"$work/input" >"$work/terminal" 2>&1) || status=$?
exec 3>&-
if [ "$status" = 0 ]; then
  (cd "$work/desk" && sh -e "$work/after") || { echo "FAIL: a check after the run" >&2; status=1; }
fi
if [ "$status" != 0 ] || ! tail -1 "$work/log" 2>/dev/null | grep -q '^ok'; then
  echo "FAIL: $(basename "$steps") (status $status)" >&2
  cat "$work/log" >&2 2>/dev/null || echo "(no log: the driver did not start)" >&2
  exit 1
fi
echo "ok: $(basename "$steps" .steps)"
