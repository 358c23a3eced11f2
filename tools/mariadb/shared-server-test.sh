#!/usr/bin/env bash
# Two runs sharing one server: the first run's stop leaves it up for the second, a run that died
# without stopping holds it no more, and the last stop shuts it down and removes its data.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script="$here/mariadb-local.sh"
base=/dev/shm; [ -d "$base" ] || base=${TMPDIR:-/tmp}
dir=$(mktemp -d "$base/mavopdv-shared-XXXXXX")
client=$(command -v mariadb || command -v mysql)
sleep 600 & a=$!
sleep 600 & b=$!
sleep 600 & c=$!
finish() {
  kill "$a" "$b" "$c" 2>/dev/null || true
  wait 2>/dev/null || true
  MAVOPDV_TEST_DB_HOLDER=$$ "$script" stop "$dir" --remove >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap finish EXIT
run() { local who=$1; shift; MAVOPDV_TEST_DB_HOLDER=$who "$script" "$@" >/dev/null; }
up() { "$client" --no-defaults --socket="$dir/mysql.sock" -u"$(id -un)" -e 'SELECT 1' >/dev/null 2>&1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

run "$a" start "$dir"
run "$b" start "$dir"
up || fail "the server did not start"
run "$a" stop "$dir" --remove
up || fail "the first run's stop took the server from the second"

kill "$b"; wait "$b" 2>/dev/null || true
run "$c" start "$dir"
run "$c" stop "$dir" --remove
! up || fail "the last live holder's stop left the server running"
[ ! -e "$dir/data" ] || fail "the last stop kept the data"
echo "shared server: ok"
