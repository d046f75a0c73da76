#!/bin/bash
# The watcher's figures for tools/bench, on a private Xvfb (-noreset): how
# soon a new master's devices have the folder's settings after the server
# announces them (xinput create-master, 20 times; tactimo_watchlatency times
# the keyboard's repeat to about a millisecond and the pointer's matrix,
# which the watcher sets after the keyboards, to the few milliseconds an
# xinput read takes), worst and median; its wake-ups per second while
# nothing happens, over 10 s; its memory (VmRSS) then, to compare with the
# full-screen program's.
#   bench/watch.sh TACTIMO WATCHLATENCY
set -euo pipefail
tactimo=$(realpath "$1") latency=$(realpath "$2")
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-bench-watch.XXXXXX")
. "$repo/tests/e2e/lib/xvfb.sh"
. "$repo/tests/e2e/lib/private.sh"
private_env "$work/env"
watcher=""
cleanup() {
  [ -z "$watcher" ] || { kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true; }
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "bench: $*" >&2; exit 1; }
for tool in Xvfb xinput; do
  command -v "$tool" >/dev/null || { echo "watcher: no figures ($tool is needed: tools/install-deps)"; exit 0; }
done
xvfb_start "$work/display"
export DISPLAY=$xvfb_display
mkdir "$work/desk"
touch "$work/desk/D0R30.KBS" "$work/desk/H016V032.MSS"
(cd "$work/desk" && exec env -i "${private[@]}" DISPLAY="$DISPLAY" "$tactimo" --apply --watch </dev/null >"$work/out" 2>&1) &
watcher=$!
for _ in $(seq 100); do grep -q '^watching ' "$work/out" 2>/dev/null && break; sleep 0.05; done
grep -q '^watching ' "$work/out" || fail "the watcher did not start: $(cat "$work/out")"

runs=$("$latency" 20 250 33 0.500000) || fail "the latency runs failed"
worst() { awk -v c="$1" '$c > w { w = $c } END { printf "%7.1f", w }' <<<"$runs"; }
median() { cut -d' ' -f"$1" <<<"$runs" | sort -n | sed -n 10p | awk '{ printf "%7.1f", $1 }'; }

switches() { awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$watcher/status"; }
before=$(switches)
sleep 10
after=$(switches)
resident=$(awk '/^VmRSS:/ { print $2 }' "/proc/$watcher/status")

echo "the watcher (tactimo --apply --watch) on Xvfb, from the event  worst  median  at most"
echo "  a new master's XTEST keyboard has the repeat (ms) $(worst 1)  $(median 1)    100"
echo "  its XTEST pointer has the matrix (ms)             $(worst 2)  $(median 2)    100"
echo "wake-ups while idle, over 10 s"
printf '  per second                                        %7.1f\n' "$(awk -v a="$after" -v b="$before" 'BEGIN { print (a - b) / 10 }')"
echo "memory while idle (VmRSS)                              kB"
printf '  the watcher                                       %7d\n' "$resident"
