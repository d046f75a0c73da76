#!/bin/bash
# The watcher's figures for tools/bench, on a private Xvfb (-noreset): how
# long a new master's devices wait for the folder's settings (xinput
# create-master, then its XTEST pointer's matrix read until it is set: the
# pointer is the last device the watcher sets), worst and median of 20; its
# wake-ups per second while nothing happens, over 10 s; its memory (VmRSS)
# then, to compare with the full-screen program's.
#   bench/watch.sh TACTIMO
set -euo pipefail
tactimo=$(realpath "$1")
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

now() { date +%s%N; }
half="0.500000, 0.000000, 0.000000, 0.000000, 0.500000"
latencies=()
for n in $(seq 20); do
  start=$(now)
  xinput create-master "bench$n"
  id=$(xinput list --id-only "bench$n XTEST pointer")
  until xinput list-props "$id" | grep -q "Transformation Matrix ([0-9]*):[[:space:]]*$half"; do
    [ $(( ($(now) - start) / 1000000 )) -lt 5000 ] || fail "master bench$n never got the matrix"
  done
  latencies+=($(( ($(now) - start) / 1000 )))
  xinput remove-master "bench$n pointer"
done
sorted=$(printf '%s\n' "${latencies[@]}" | sort -n)

switches() { awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$watcher/status"; }
before=$(switches)
sleep 10
after=$(switches)
resident=$(awk '/^VmRSS:/ { print $2 }' "/proc/$watcher/status")

echo "the watcher (tactimo --apply --watch) on Xvfb                    ms  at most"
printf '  a new master to its pointer'"'"'s matrix, worst of 20 %7.1f  %7.1f\n' \
  "$(tail -n1 <<<"$sorted" | awk '{ print $1 / 1000 }')" 100
printf '  the same, median                                %7.1f\n' "$(sed -n 10p <<<"$sorted" | awk '{ print $1 / 1000 }')"
echo "  (from before xinput create-master starts, polled with xinput: includes both)"
echo "wake-ups while idle, over 10 s"
printf '  per second                                        %7.1f\n' "$(awk -v a="$after" -v b="$before" 'BEGIN { print (a - b) / 10 }')"
echo "memory while idle (VmRSS)                              kB"
printf '  the watcher                                       %7d\n' "$resident"
