# A private X server for the end-to-end tests, sourced by them. Xvfb picks a
# free display itself (-displayfd) and writes its number once it is ready;
# -noreset: without it the server resets when its last client leaves, and
# the key repeat and the pointer's matrix with it, which a desktop with its
# windows open never does. The caller's `fail` reports a server that does
# not start; xvfb_stop, from the caller's cleanup, ends every server started.
xvfb_pids=()

# xvfb_start FILE [WxHxD]: a new server, its number written to FILE, its
# screen 320x240x24 unless given; its name (":N") in $xvfb_display.
xvfb_start() {
  command -v Xvfb >/dev/null || fail "Xvfb is needed (Debian package xvfb)"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${2:-320x240x24}" 3>"$1" >/dev/null 2>&1 &
  xvfb_pids+=($!)
  for _ in $(seq 600); do grep -q . "$1" 2>/dev/null && break; sleep 0.1; done
  xvfb_display=":$(head -n1 "$1")"
  [ "$xvfb_display" != ":" ] || fail "Xvfb did not start"
}

xvfb_stop() {
  local pid
  for pid in ${xvfb_pids[@]+"${xvfb_pids[@]}"}; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  xvfb_pids=()
}

# unused_display: a display number nobody serves, as ":N".
unused_display() {
  local n=5999
  while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n - 1)); done
  echo ":$n"
}
