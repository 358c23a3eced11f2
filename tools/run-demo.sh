#!/usr/bin/env bash
# Installs what is missing, builds the program, starts a local MariaDB kept in the data folder
# (created and seeded with a demo shop the first time) and runs the program against it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-debian.sh"
"$root/tools/build.sh" --target mavopdv --target democonfig
build=${MAVOPDV_BUILD_DIR:-$root/build}
home=${MAVOPDV_HOME:-$HOME/.local/share/MavoPDV}
mkdir -p "$home"
"$root/tools/mariadb/mariadb-local.sh" start "$home/mariadb" --seed
port=$(cat "$home/mariadb/port")
trap '"$root/tools/mariadb/mariadb-local.sh" stop "$home/mariadb"' EXIT
# The demo shop's configuration file points at this server (login demo / demo).
MAVOPDV_HOME="$home" "$build/tools/democonfig/democonfig" 127.0.0.1 "$port" mavopdv mavopdv mavopdv
MAVOPDV_HOME="$home" "$build/mavopdv" "$@"
