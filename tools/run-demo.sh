#!/usr/bin/env bash
# Installs what is missing, builds the program, starts a local MariaDB kept in the data folder
# (created and seeded with a demo shop the first time) and the update service's stand-in on
# loopback, and runs the program against them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-debian.sh"
"$root/tools/build.sh" --target mavopdv --target democonfig --target updateservice_standin_server
build=${MAVOPDV_BUILD_DIR:-$root/build}
# The build names the files of its programs, wherever it put them.
declare -A prog=()
while IFS='=' read -r nome arquivo; do prog[$nome]=$arquivo; done <"$build/demo-programas.txt"
for nome in mavopdv democonfig atualizacao; do
  [ -x "${prog[$nome]:-}" ] || { echo "run-demo: programa $nome não encontrado em $build" >&2; exit 1; }
done
home=${MAVOPDV_HOME:-$HOME/.local/share/MavoPDV}
mkdir -p "$home"
run=$(mktemp -d)
pid_atualizacao=""
parar() {
  [ -z "$pid_atualizacao" ] || kill "$pid_atualizacao" 2>/dev/null || true
  "$root/tools/mariadb/mariadb-local.sh" stop "$home/mariadb"
  rm -rf "$run"
}
trap parar EXIT
"$root/tools/mariadb/mariadb-local.sh" start "$home/mariadb" --seed
port=$(cat "$home/mariadb/port")
"${prog[atualizacao]}" "$run/atualizacao.url" &
pid_atualizacao=$!
for _ in $(seq 1 100); do [ -s "$run/atualizacao.url" ] || ! kill -0 "$pid_atualizacao" 2>/dev/null && break; sleep 0.1; done
[ -s "$run/atualizacao.url" ] || { echo "run-demo: o serviço de atualização de demonstração não iniciou" >&2; exit 1; }
# The demo shop's configuration file points at this server (login demo / demo), its update check at the stand-in.
MAVOPDV_HOME="$home" "${prog[democonfig]}" 127.0.0.1 "$port" mavopdv mavopdv mavopdv "$(cat "$run/atualizacao.url")"
MAVOPDV_HOME="$home" "${prog[mavopdv]}" "$@"
