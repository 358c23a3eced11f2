#!/usr/bin/env bash
# Installs what is missing, builds the program, starts a local MariaDB kept in the data folder
# (created and seeded with a demo shop the first time) and runs the program as the demo station
# (tools/democonfig): the tax authority, receipt printer, card network, scale and SAT device are
# local stand-ins, started here and stopped with the program.
#   run-demo.sh [--sat|--mfe] [program arguments...]
#   --sat: a CF-e station on the SAT stand-in; --mfe: on the Integrador stand-in (default: NFC-e)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
estacao=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sat|--mfe) estacao=("$1"); shift ;;
    *) break ;;
  esac
done
"$root/tools/setup-debian.sh"
"$root/tools/build.sh" --target democonfig
build=${MAVOPDV_BUILD_DIR:-$root/build}
programas="$build/demo-programas.txt"
democonfig=$(sed -n 's/^democonfig=//p' "$programas" 2>/dev/null || true)
[ -x "$democonfig" ] || { echo "run-demo: programa democonfig não encontrado em $build" >&2; exit 1; }
home=${MAVOPDV_HOME:-$HOME/.local/share/MavoPDV}
mkdir -p "$home"
export MAVOPDV_HOME="$home"
trap '"$root/tools/mariadb/mariadb-local.sh" stop "$home/mariadb"' EXIT
"$root/tools/mariadb/mariadb-local.sh" start "$home/mariadb" --seed
"$democonfig" "$programas" "$(cat "$home/mariadb/port")" "${estacao[@]}" -- "$@"
