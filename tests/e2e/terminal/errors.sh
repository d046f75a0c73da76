#!/bin/bash
# The fatal report's causes that only a real directory under a running
# program shows: the directory made unreadable, removed, or made immutable
# while the program runs. Each gives its number on the normal screen, the
# host's reason on standard error, exit code 2, and leaves the old file.
#   errors.sh TACTIMO
. "$(dirname "$0")/lib.sh"

# Permissions do not stop root: run the program as nobody there.
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  # A copy nobody can run: the build folder may be under a home that only
  # root may enter (/root/...).
  cp "$tactimo" "$work/tactimo"; chmod 755 "$work/tactimo"; tactimo=$work/tactimo
  private_command() { printf '%q ' setpriv --reuid=65534 --regid=65534 --clear-groups env -i "${private[@]}" TERM="$1" "$tactimo"; }
fi

# report DIR CHANGE LINE ERR: the program in DIR at its main menu, CHANGE
# done to DIR, then Esc; the report's line and standard error.
report() {
  local dir=$1 change=$2 expected=$3 err=$4
  start "$dir" tmux-256color "2>'$work/err'"
  shows "Press <Esc> to exit/save" || fail "no main menu"
  eval "$change"
  tm send-keys -t 0 Escape
  ended 2
  [ "$(line 1)" = "$expected" ] || fail "line 1: '$(line 1)', not '$expected'"
  [ "$(cat "$work/err")" = "$err" ] || fail "standard error: '$(cat "$work/err")', not '$err'"
  restored "after $expected"
}

dir=$work/unreadable; mkdir "$dir"; chmod 777 "$dir"; touch "$dir/D1R10.KBS"
report "$dir" "chmod 311 '$dir'" "Error 57 occurred while searching for *.KBS" \
  "tactimo: cannot read the directory: permission denied"
chmod 755 "$dir"
[ "$(files "$dir")" = "D1R10.KBS" ] || fail "files: $(files "$dir")"

dir=$work/removed; mkdir "$dir"; chmod 777 "$dir"
report "$dir" "rmdir '$dir'" "Error 76 occurred while searching for *.KBS" "tactimo: the directory has been removed"

dir=$work/immutable; mkdir "$dir"; chmod 777 "$dir"; touch "$dir/D1R10.KBS"; chmod 666 "$dir/D1R10.KBS"
if chattr +i "$dir" 2>/dev/null && chattr -i "$dir"; then
  report "$dir" "chattr +i '$dir'" "Error 75 occurred while deleting D1R10.KBS" \
    "tactimo: cannot delete D1R10.KBS: operation not permitted"
  chattr -i "$dir"
  [ "$(files "$dir")" = "D1R10.KBS" ] || fail "files: $(files "$dir")"
else
  echo "no immutable directory here (needs root and a file system that has it)"
fi
echo "ok: an unreadable, a removed and an immutable directory give 57, 76 and 75"
