#!/usr/bin/env bash
# Installs what is missing, builds the program, starts a local MariaDB kept in the data folder
# (created and seeded with a demo shop the first time) and runs the program against it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-debian.sh"
"$root/tools/build.sh" --target mavopdv
build=${MAVOPDV_BUILD_DIR:-$root/build}
home=${MAVOPDV_HOME:-$HOME/.local/share/MavoPDV}
mkdir -p "$home"
"$root/tools/mariadb/mariadb-local.sh" start "$home/mariadb" --seed
port=$(cat "$home/mariadb/port")
trap '"$root/tools/mariadb/mariadb-local.sh" stop "$home/mariadb"' EXIT
MAVOPDV_HOME="$home" MAVOPDV_DEMO_DB_PORT="$port" MAVOPDV_DEMO_DB_SOCKET="$home/mariadb/mysql.sock" "$build/mavopdv" "$@"
