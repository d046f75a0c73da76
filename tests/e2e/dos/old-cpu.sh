#!/bin/sh
# old-cpu.sh COM FOLDER: TACTIMO.COM on the processors DOSBox cannot be: in
# DOSBox-X (js-dos's WebAssembly build, run by node), an 8086 and a 286 get
# the one line "Tactimo needs a 386 or later processor." and exit code 3;
# a 386 runs the program (which here stops at once, with exit code 1, on two
# keyboard control files). The emulator is installed with npm from
# dosbox-x/package-lock.json into FOLDER (under the build folder), once; the
# test is skipped only when npm cannot reach its registry.
set -eu
com=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdir -p "$2"
folder=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null ||
  fail "node and npm are not installed (tools/install-deps installs them)"

# npm keeps its cache beside the install, not in the home of whoever runs this.
npm_config_cache=$folder/npm-cache
npm_config_update_notifier=false
export npm_config_cache npm_config_update_notifier
if ! cmp -s "$here/dosbox-x/package-lock.json" "$folder/package-lock.json" ||
   [ ! -f "$folder/node_modules/emulators/package.json" ]; then
  rm -rf "$folder/node_modules" "$folder/package-lock.json"
  cp "$here/dosbox-x/package.json" "$here/dosbox-x/package-lock.json" "$folder/"
  if ! (cd "$folder" && timeout 300 npm ci --no-audit --no-fund >"$folder/npm.log" 2>&1); then
    if ! (cd "$folder" && timeout 60 npm ping >>"$folder/npm.log" 2>&1); then
      echo "SKIP: npm cannot reach its registry to install DOSBox-X (see $folder/npm.log)"
      exit 77
    fi
    fail "npm ci failed although its registry answers: $(tail -n 20 "$folder/npm.log")"
  fi
fi

while IFS='|' read -r cpu lines code; do
  expected=$(printf '%s\nexit code %s' "$lines" "$code")
  # Under load DOSBox-X's WebAssembly build sometimes dies of its own
  # "null function or function signature mismatch" (about one start in 15,
  # whatever the processor), or stops before its shell has run the batch
  # file (its first lines never come; seen on the 8086 and the 386 alike);
  # such a start is tried again, as the DOSBox tests start DOSBox again when
  # it shows no window. A program that hangs hangs at every start, and fails.
  # The emulator's exceptions come with a line of its minified source: lines
  # are cut short.
  for attempt in 1 2 3; do
    actual=$(cd "$folder" && node "$here/dosbox-x.js" "$cpu" "$com" D1R10.KBS D2R20.KBS </dev/null 2>&1 |
      tr -d '\r' | cut -c1-300)
    case $actual in
      *'dosbox-x.js: uncaught: RuntimeError'*) echo "  DOSBox-X died on cputype=$cpu (attempt $attempt)" ;;
      *'dosbox-x.js: the batch file did not end'*) echo "  DOSBox-X stopped on cputype=$cpu (attempt $attempt)" ;;
      *) break ;;
    esac
  done
  [ "$actual" = "$expected" ] ||
    fail "cputype=$cpu gave:
$actual
expected:
$expected"
  echo "  cputype=$cpu: $lines, exit code $code"
done <<'CASES'
8086|Tactimo needs a 386 or later processor.|3
286|Tactimo needs a 386 or later processor.|3
386|More than one control file found: *.KBS|1
CASES
