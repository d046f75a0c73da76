#!/bin/sh
# The zip cpack makes, read back: the program and the two texts, which are
# the Windows ones, with Windows' line ends, at most 80 columns, no
# hyphenation mark (U+2010) and no Linux path.
#   zip.sh BUILD-WINDOWS CPACK CMAKE
set -eu
build=$1 cpack=$2 cmake=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$build"
rm -f tactimo-1.0-windows-x64.zip
"$cpack" -G ZIP >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$cmake" -E tar xf "$build/tactimo-1.0-windows-x64.zip")
dir=$work/tactimo-1.0-windows-x64
[ "$(cd "$dir" && ls | sort | tr '\n' ' ')" = "README-WINDOWS.TXT TACTIMO.TXT tactimo.exe " ] ||
  fail "the zip holds: $(cd "$dir" && ls | tr '\n' ' ')"
head -1 "$dir/README-WINDOWS.TXT" | grep -q '^Tactimo on Windows' || fail "README-WINDOWS.TXT is not the Windows README"
head -1 "$dir/TACTIMO.TXT" | grep -q '^TACTIMO FOR WINDOWS' || fail "TACTIMO.TXT is not the Windows manual"
for text in "$dir/README-WINDOWS.TXT" "$dir/TACTIMO.TXT"; do
  name=$(basename "$text")
  # Every line ends in CR LF.
  [ "$(grep -c "$(printf '\r')\$" "$text")" = "$(wc -l < "$text")" ] || fail "$name has lines without CR LF"
  tr -d '\r' < "$text" > "$work/lf"
  width=$(LC_ALL=C.UTF-8 wc -L < "$work/lf")
  [ "$width" -le 80 ] || fail "$name has a line of $width columns"
  ! grep -n "$(printf '\342\200\220')" "$work/lf" || fail "$name has hyphenation marks (U+2010)"
  ! grep -nE '/usr/|~/|\.config/|man tactimo|tactimo\(1\)|cmake|apt-get|```' "$work/lf" || fail "$name speaks of Linux or of building"
done
# The README makes the folder before it runs the program in it.
tr -d '\r' < "$dir/README-WINDOWS.TXT" > "$work/lf"
mkdir=$(grep -n 'mkdir %USERPROFILE%\\tactimo$' "$work/lf" | head -1 | cut -d: -f1)
run=$(grep -n 'tactimo -C %USERPROFILE%\\tactimo' "$work/lf" | head -1 | cut -d: -f1)
[ -n "$mkdir" ] && [ -n "$run" ] && [ "$mkdir" -lt "$run" ] || fail "README-WINDOWS.TXT does not make the folder first"
echo "ok: the zip"
