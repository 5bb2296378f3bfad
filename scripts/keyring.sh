# Sourced by scripts/run: a session bus and a Secret Service of their own, whose keyring is
# unlocked at once, so the launcher stores its sign-in without a password prompt and never
# touches the desktop's keyring. The keyring's files live in the folder given.
#   start_private_keyring DIR   sets PRIVATE_BUS (the bus address for the launcher), KEYRING_PIDS
#   stop_private_keyring
start_private_keyring() {
  local dir=$1 out
  mkdir -p "$dir/data" "$dir/run"
  chmod 700 "$dir" "$dir/run"
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
  PRIVATE_BUS=$(printf '%s\n' "$out" | sed -n 1p)
  KEYRING_PIDS=$(printf '%s\n' "$out" | sed -n 2p)
  # Its own runtime folder too: a daemon that finds the desktop's would hand it the password.
  printf %s vdh-demo | DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS XDG_RUNTIME_DIR=$dir/run XDG_DATA_HOME=$dir/data \
    HOME=$dir gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  KEYRING_PIDS="$KEYRING_PIDS $!"
  local tries=0
  until DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
      stop_private_keyring
      return 1
    fi
    sleep 0.05
  done
}

stop_private_keyring() {
  local pid
  for pid in ${KEYRING_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
  KEYRING_PIDS=""
}
