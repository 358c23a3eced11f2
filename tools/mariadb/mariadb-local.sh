#!/usr/bin/env bash
# Starts or stops a private MariaDB server on a socket of its own.
#   mariadb-local.sh start DIR [--seed]   data folder DIR/data (created when missing), socket DIR/mysql.sock,
#                                         a free 127.0.0.1 port written to DIR/port
#   mariadb-local.sh stop DIR [--remove]  stops it; --remove deletes DIR (unless MAVOPDV_KEEP_DB is set)
# With --seed a new data folder gets the database "mavopdv" from db/schema.sql, db/schema.d/*.sql and db/seed.sql.
set -euo pipefail
shopt -s nullglob
cmd=${1:?start|stop}; dir=${2:?folder}; opt=${3:-}
here=$(cd "$(dirname "$0")" && pwd); root=$(cd "$here/../.." && pwd)
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
sock="$dir/mysql.sock"

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; echo "missing: $*" >&2; exit 1; }

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 20000 ))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  echo 0
}

# The install gives the server's administrator account to whoever runs it, authenticated by the
# socket: root when run as root, else that user.
dbuser=$(id -un)

case "$cmd" in
start)
  mariadbd=$(find_bin mariadbd mysqld)
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  client=$(find_bin mariadb mysql)
  if [ -S "$sock" ] && "$client" --no-defaults --socket="$sock" -u"$dbuser" -e 'SELECT 1' >/dev/null 2>&1; then
    echo "MariaDB already up: socket $sock"; exit 0
  fi
  fresh=0
  if [ ! -d "$dir/data/mysql" ]; then
    fresh=1
    rm -rf "$dir/data"; mkdir -p "$dir/data"
    "$installdb" --no-defaults --datadir="$dir/data" --auth-root-authentication-method=socket \
      --skip-test-db --user="$(id -un)" >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  # Keep the port of earlier runs when it is still free, so saved settings stay valid.
  port=$(cat "$dir/port" 2>/dev/null || true)
  if [ -z "$port" ] || (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then port=$(free_port); fi
  echo "$port" >"$dir/port"
  extra=(); [ "$(id -u)" = 0 ] && extra+=(--user=root)
  # Its own temporary folder: internal temporary tables never meet other programs' files in /tmp.
  mkdir -p "$dir/tmp"
  "$mariadbd" --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" --bind-address=127.0.0.1 --port="$port" \
    --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --skip-name-resolve \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 \
    --sync-binlog=0 --skip-log-bin --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --max-connections=300 --sql-mode=NO_ENGINE_SUBSTITUTION "${extra[@]}" >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    "$client" --no-defaults --socket="$sock" -u"$dbuser" -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  "$client" --no-defaults --socket="$sock" -u"$dbuser" -e 'SELECT 1' >/dev/null || { cat "$dir/error.log" >&2; exit 1; }
  if [ "$opt" = "--seed" ] && [ "$fresh" = 1 ]; then
    "$client" --no-defaults --socket="$sock" -u"$dbuser" -e 'CREATE DATABASE mavopdv CHARACTER SET utf8mb4'
    cat "$root/db/schema.sql" "$root"/db/schema.d/*.sql "$root"/db/seed.d/*.sql "$root/db/seed.sql" 2>/dev/null \
      | "$client" --no-defaults --socket="$sock" -u"$dbuser" mavopdv
    # The program logs in over TCP with a password of its own.
    "$client" --no-defaults --socket="$sock" -u"$dbuser" -e \
      "CREATE USER IF NOT EXISTS 'mavopdv'@'127.0.0.1' IDENTIFIED BY 'mavopdv'; GRANT ALL ON *.* TO 'mavopdv'@'127.0.0.1'; FLUSH PRIVILEGES;"
  fi
  echo "MariaDB up: socket $sock port $port"
  ;;
stop)
  client=$(find_bin mariadb-admin mysqladmin)
  if [ -S "$sock" ]; then "$client" --no-defaults --socket="$sock" -u"$dbuser" shutdown >/dev/null 2>&1 || true; fi
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(cat "$dir/mysqld.pid" 2>/dev/null || true)
    for _ in $(seq 1 100); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  fi
  if [ "$opt" = "--remove" ] && [ -z "${MAVOPDV_KEEP_DB:-}" ]; then rm -rf "$dir"; fi
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
