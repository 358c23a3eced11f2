#!/usr/bin/env bash
# Starts or stops a private MariaDB server on a socket of its own.
#   mariadb-local.sh start DIR [--seed]   data folder DIR/data (created when missing), socket DIR/mysql.sock,
#                                         a free 127.0.0.1 port written to DIR/port
#   mariadb-local.sh stop DIR [--remove]  stops it; --remove empties DIR but for its lock (unless MAVOPDV_KEEP_DB is set)
# With --seed a new data folder gets the database "mavopdv" from db/schema.sql, db/schema.d/*.sql, db/seed.d/*.sql
# and db/seed.sql, and the server keeps every commit on disk (the demo's sales survive a crash of the machine);
# the tests' throw-away servers trade that for speed.
# Several runs may share one server (two ctest runs in one build tree): each start records its holder
# (MAVOPDV_TEST_DB_HOLDER, else the calling process: ctest, or the shell that started it by hand) in
# DIR/holders, and a stop only shuts the server down when no live holder is left.
set -euo pipefail
shopt -s nullglob
cmd=${1:?start|stop}; dir=${2:?folder}; opt=${3:-}
here=$(cd "$(dirname "$0")" && pwd); root=$(cd "$here/../.." && pwd)
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
sock="$dir/mysql.sock"
holders="$dir/holders"
holder=${MAVOPDV_TEST_DB_HOLDER:-$PPID}
# It outlives --remove: a start waiting on it while the folder is emptied must share it with
# every later one.
lock="$dir/.lock"

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; echo "missing: $*" >&2; exit 1; }

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 20000 ))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  echo 0
}

# A process's start time: with its id it names the process even after the id is reused.
started() { [ -r "/proc/$1/stat" ] && sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
# Forgets holders whose process has ended (a run that was killed never stopped).
prune() {
  local f
  for f in "$holders"/*; do [ "$(started "${f##*/}")" = "$(cat "$f" 2>/dev/null)" ] || rm -f "$f"; done
}

# Starts and stops run one at a time per folder.
exec 9>"$lock"
flock 9

# The install gives the server's administrator account to whoever runs it, authenticated by the
# socket: root when run as root, else that user.
dbuser=$(id -un)

case "$cmd" in
start)
  mariadbd=$(find_bin mariadbd mysqld)
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  client=$(find_bin mariadb mysql)
  mkdir -p "$holders"
  started "$holder" >"$holders/$holder" || true
  if [ -S "$sock" ] && "$client" --no-defaults --socket="$sock" -u"$dbuser" -e 'SELECT 1' >/dev/null 2>&1; then
    echo "MariaDB already up: socket $sock"; exit 0
  fi
  # Its own temporary folder, for the install's bootstrap too: internal temporary tables never
  # meet other servers' or programs' files in /tmp.
  mkdir -p "$dir/tmp"
  fresh=0
  if [ ! -d "$dir/data/mysql" ]; then
    fresh=1
    rm -rf "$dir/data"; mkdir -p "$dir/data"
    "$installdb" --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --auth-root-authentication-method=socket \
      --skip-test-db --user="$(id -un)" >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  # Keep the port of earlier runs when it is still free, so saved settings stay valid.
  port=$(cat "$dir/port" 2>/dev/null || true)
  if [ -z "$port" ] || (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then port=$(free_port); fi
  echo "$port" >"$dir/port"
  extra=(); [ "$(id -u)" = 0 ] && extra+=(--user=root)
  if [ "$opt" = "--seed" ]; then
    durable=(--innodb-flush-log-at-trx-commit=1 --innodb-doublewrite=1)
  else
    durable=(--innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0)
  fi
  # A port free when it was chosen may be taken by another program before the server binds it:
  # the server then gives up at once, and starts again on another port.
  for _ in 1 2 3 4 5; do
    "$mariadbd" --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" --bind-address=127.0.0.1 --port="$port" \
      --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --skip-name-resolve \
      --innodb-buffer-pool-size=64M --innodb-log-file-size=16M "${durable[@]}" \
      --sync-binlog=0 --skip-log-bin --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --max-connections=300 --sql-mode=NO_ENGINE_SUBSTITUTION "${extra[@]}" >/dev/null 2>&1 9>&- &
    server=$!
    for _ in $(seq 1 300); do
      "$client" --no-defaults --socket="$sock" -u"$dbuser" -e 'SELECT 1' >/dev/null 2>&1 && break
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    "$client" --no-defaults --socket="$sock" -u"$dbuser" -e 'SELECT 1' >/dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null && break
    tail -n 5 "$dir/error.log" 2>/dev/null | grep -q 'Address already in use' || break
    port=$(free_port)
    echo "$port" >"$dir/port"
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
  rm -f "$holders/$holder"
  prune
  if [ -n "$(ls -A "$holders" 2>/dev/null)" ]; then
    echo "MariaDB kept: still used by $(ls "$holders" | tr '\n' ' ')"; exit 0
  fi
  client=$(find_bin mariadb-admin mysqladmin)
  if [ -S "$sock" ]; then "$client" --no-defaults --socket="$sock" -u"$dbuser" shutdown >/dev/null 2>&1 || true; fi
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(cat "$dir/mysqld.pid" 2>/dev/null || true)
    for _ in $(seq 1 100); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  fi
  if [ "$opt" = "--remove" ] && [ -z "${MAVOPDV_KEEP_DB:-}" ]; then find "$dir" -mindepth 1 -maxdepth 1 ! -name .lock -exec rm -rf {} +; fi
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
