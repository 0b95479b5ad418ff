#!/bin/sh
# Runs one test program inside a private D-Bus session whose only keyring is a
# fresh, unlocked gnome-keyring, so the test never touches the user's own keyring.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/data" "$scratch/runtime"
export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
export KORVANE_KEYRING_SESSION=1
dbus-run-session -- sh -c 'eval "$(printf %s pw | gnome-keyring-daemon --unlock --components=secrets)"; exec "$0" "$@"' "$@"
