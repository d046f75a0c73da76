#!/bin/bash
# What a user installs: `cmake --install BUILD --prefix P` puts the program,
# the manual page, the README, the watcher's autostart entry (an example, not
# enabled) and the DOS program where a Linux tool's files go; the manual page renders with no warning; `cpack -G DEB` makes a
# package holding the same files (and Debian's copyright file and
# changelog), whose dependencies are the linked libraries and whose
# recommendations are those loaded at run time, that lintian passes and
# that apt would install here. Nothing is installed on this machine: the
# prefix and the package stay in a temporary directory.
#   install.sh BUILD SOURCE
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "cmake --install"; }
files="bin/tactimo share/man/man1/tactimo.1 share/doc/tactimo/README.md share/doc/tactimo/examples/tactimo-watch.desktop
       share/tactimo/TACTIMO.COM"
for file in $files; do [ -f "$prefix/$file" ] || fail "no $file in the prefix: $(cd "$prefix" && find . -type f)"; done
[ "$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')" = "$(for f in $files; do echo "./$f"; done | sort | tr '\n' ' ')" ] ||
  fail "more files than expected: $(cd "$prefix" && find . -type f)"
[ -x "$prefix/bin/tactimo" ] || fail "bin/tactimo is not executable"
[ "$(env -i PATH="$PATH" HOME="$work" LANG=C.UTF-8 "$prefix/bin/tactimo" --version)" = "tactimo 1.0" ] || fail "the installed program does not run"
cmp -s "$prefix/share/tactimo/TACTIMO.COM" "$build/TACTIMO.COM" || fail "TACTIMO.COM differs from the build's"
cmp -s "$prefix/share/man/man1/tactimo.1" "$source/doc/tactimo.1" || fail "the manual page differs from doc/tactimo.1"
# The watcher's autostart entry is an example: nothing starts it where it is
# installed (no /etc/xdg/autostart, no share/applications).
cmp -s "$prefix/share/doc/tactimo/examples/tactimo-watch.desktop" "$source/doc/tactimo-watch.desktop" ||
  fail "the example autostart entry differs from doc/tactimo-watch.desktop"

# The page renders without a warning, through groff and through man, and
# keeps every section.
page=$prefix/share/man/man1/tactimo.1
groff -man -ww -z "$page" 2>"$work/warnings" || fail "groff failed"
[ ! -s "$work/warnings" ] || fail "groff warns: $(cat "$work/warnings")"
MANWIDTH=80 man --warnings -l "$page" >"$work/page" 2>"$work/warnings" || fail "man -l failed"
[ ! -s "$work/warnings" ] || fail "man warns: $(cat "$work/warnings")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SCREENS AND KEYS" "CONTROL FILES" "APPLYING AT LOGIN" \
               "WHAT CHANGES IN EACH KIND OF SESSION" "EXIT STATUS" FILES EXAMPLES "THE DOS PROGRAM"; do
  grep -qx "$section" "$work/page" || fail "the rendered page has no section $section"
done
# The exit codes --help names are those the page's EXIT STATUS explains.
page_codes=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$work/page" | awk '$1 ~ /^[0-9]+$/ { printf "%s ", $1 }')
help_codes=$(env -i PATH="$PATH" HOME="$work" LANG=C.UTF-8 "$prefix/bin/tactimo" --help | sed -n '/^Exit status:/,/^$/p' |
  tr '\n' ' ' | grep -oE '[:;] [0-9]+ ' | awk '{ printf "%s ", $2 }')
[ -n "$page_codes" ] && [ "$help_codes" = "$page_codes" ] ||
  fail "--help names the exit codes '$help_codes', the page '$page_codes'"

# The Debian package, made in the temporary directory from the build's
# install rules.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
deb=$work/package/tactimo_1.0_$arch.deb
[ -f "$deb" ] || fail "no tactimo_1.0_$arch.deb: $(ls "$work/package")"
# The prefix's files, the manual page compressed as Debian has it, and the
# copyright file and changelog Debian asks for.
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
packaged=$(for f in ${files/tactimo.1/tactimo.1.gz} share/doc/tactimo/copyright share/doc/tactimo/changelog.gz; do
  echo "./usr/$f"; done | sort)
[ "$contents" = "$packaged" ] || fail "the package holds $(echo $contents), not $(echo $packaged)"
# Debian's own checker finds no error and no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "lintian: errors or warnings"; }
  ! grep -E '^[EW]: ' "$work/log" || fail "lintian: errors or warnings"
else
  fail "lintian is needed (Debian package lintian)"
fi
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/tactimo.1.gz | gzip -dc | cmp -s - "$source/doc/tactimo.1" ||
  fail "the package's manual page is not doc/tactimo.1"
field() { dpkg-deb -f "$deb" "$1"; }
# The package names of a relation field, one a line, without versions.
names() { field "$1" | sed 's/ *([^)]*)//g; s/ *| */\n/g; s/, */\n/g'; }
[ "$(field Package) $(field Version) $(field Architecture)" = "tactimo 1.0 $arch" ] ||
  fail "package $(field Package) $(field Version) $(field Architecture)"
for package in libc6 libncursesw6 libtinfo6; do
  names Depends | grep -qxF "$package" || fail "Depends lacks $package: $(field Depends)"
done
# The C++ runtime is linked into the program: no dependency, as long as the
# program needs no shared copy of it.
for package in libstdc++6 libgcc-s1; do
  ! names Depends | grep -qxF "$package" || fail "$package is linked in, yet in Depends: $(field Depends)"
done
! readelf -d "$prefix/bin/tactimo" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)' ||
  fail "the program needs the shared C++ runtime, which Depends leaves out"
for package in libx11-6 libxi6 libglib2.0-0 libgpm2; do
  names Recommends | grep -qxF "$package" || fail "Recommends lacks $package: $(field Recommends)"
  ! names Depends | grep -qxF "$package" || fail "$package is loaded at run time, yet in Depends: $(field Depends)"
done
# apt can install it here: its dependencies resolve. A simulation changes
# nothing, and runs against a copy of dpkg's record of what is installed
# with any tactimo package left out, so one installed on this machine does
# not make it "already the newest version"; and so once more from a record
# that has this very package installed, as on a machine that has it, which
# fails unless that leaving out works.
if command -v apt-get >/dev/null; then
  eval "$(apt-config shell status Dir::State::status/f)"
  status=${status:-/var/lib/dpkg/status}
  { cat "$status"; echo; dpkg-deb -f "$deb" | sed '1a Status: install ok installed'; echo; } >"$work/installed"
  for found in "$status" "$work/installed"; do
    awk -v RS= -v ORS='\n\n' '$0 !~ /(^|\n)Package: tactimo(\n|$)/' "$found" >"$work/status"
    apt-get -o Dir::State::status="$work/status" install --simulate --no-install-recommends "$deb" >"$work/log" 2>&1 ||
      { cat "$work/log" >&2; fail "apt-get cannot install it ($found)"; }
    grep -q "^Inst tactimo " "$work/log" || { cat "$work/log" >&2; fail "apt-get would not install tactimo ($found)"; }
  done
fi
echo "ok: installed files, manual page and package"
