#!/usr/bin/env bash
# The demo's keyring (scripts/keyring.sh): a secret is stored and read back without a prompt,
# it lands in the demo's folder, not in a desktop keyring, and nothing of it outlives
# stop_private_keyring.
set -euo pipefail
. "$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
dir=$(mktemp -d)
trap 'stop_private_keyring; rm -rf "$dir"' EXIT

start_private_keyring "$dir/keyring" || fail "the keyring did not start"
pids=$KEYRING_PIDS
[ "$PRIVATE_BUS" != "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "the desktop's bus"
# A prompt would wait for a person: the time limit turns it into a failure.
printf %s demo-secret | DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS timeout 30 secret-tool store --label=t app vdh-demo-test \
  || fail "storing asked for something"
got=$(DBUS_SESSION_BUS_ADDRESS=$PRIVATE_BUS timeout 30 secret-tool lookup app vdh-demo-test) || fail "lookup failed"
[ "$got" = demo-secret ] || fail "read back '$got'"
[ -s "$dir/keyring/data/keyrings/login.keyring" ] || fail "the secret is not in the demo's folder"

stop_private_keyring
for p in $pids; do
  for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || continue 2; sleep 0.05; done
  fail "process $p outlived the keyring"
done
echo "ok"
