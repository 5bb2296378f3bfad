#!/bin/sh
# Runs a command against a private Secret Service: its own D-Bus session bus, a fresh
# gnome-keyring whose login keyring is unlocked with a throw-away password, and HOME and the
# XDG folders in a temporary folder that is removed afterwards.
set -eu
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vdh-keyring-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export VDH_KEYRING_SANDBOX=keyring
unset DBUS_SESSION_BUS_ADDRESS DISPLAY

status=0
dbus-run-session -- sh -c '
  printf "%s" "vdh-test-password" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  # Wait for the daemon to own the Secret Service name on this bus.
  tries=0
  until dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$keyring" 2>/dev/null; then
      echo "with_keyring: gnome-keyring-daemon did not start" >&2
      kill "$keyring" 2>/dev/null || true
      exit 1
    fi
    sleep 0.05
  done
  rc=0
  "$@" || rc=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit "$rc"
' with-keyring "$@" 2> "$tmp/stderr" || status=$?
# dbus-daemon complains about fd limits it cannot raise in containers; keep the rest.
grep -v "Failed to set fd limit" "$tmp/stderr" >&2 || true
exit "$status"
