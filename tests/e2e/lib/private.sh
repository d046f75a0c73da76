# The program's whole environment for the end-to-end tests, sourced by them:
# a home and XDG folders of the test's own, and nothing of the session the
# tests run in (its desktop, session type, Wayland display, session bus), so
# no setting ever reaches the desktop of whoever runs them. A run adds only
# what it needs (TERM, the DISPLAY of a private X server, a private bus) and
# starts the program through `env -i "${private[@]}" VAR=VALUE... PROGRAM`.

# private_env DIR: fresh folders under DIR; the environment in the array
# `private`.
private_env() {
  local h=$1
  mkdir -p "$h/home" "$h/config" "$h/cache" "$h/data" "$h/run"
  chmod 700 "$h/run"
  private=(PATH="$PATH" HOME="$h/home" LANG=C.UTF-8 XDG_CONFIG_HOME="$h/config" XDG_CACHE_HOME="$h/cache"
           XDG_DATA_HOME="$h/data" XDG_RUNTIME_DIR="$h/run")
}

# in_private VAR=VALUE... COMMAND...: COMMAND with `private` and the given
# variables as its whole environment.
in_private() { env -i "${private[@]}" "$@"; }
