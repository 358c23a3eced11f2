#!/usr/bin/env bash
# Starts or stops a three-node MariaDB Galera cluster on loopback, for trying the program on a
# replicated server.
#   galera-local.sh start DIR   nodes DIR/node1..3: data folder DIR/nodeN/data, socket DIR/nodeN/mysql.sock,
#                               SQL port in DIR/nodeN/port; node 1 founds the cluster, 2 and 3 join it
#                               by a full state transfer (rsync)
#   galera-local.sh stop DIR    stops the three nodes and empties DIR (unless MAVOPDV_KEEP_DB is set)
# The program logs in over TCP on any node as 'mavopdv'@'127.0.0.1' (password mavopdv).
# Run as root, the nodes run as the server's own system account (mysql): the state transfer
# refuses to run as root.
set -euo pipefail
cmd=${1:?start|stop}; dir=${2:?folder}
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; echo "missing: $*" >&2; exit 1; }

# Distinct free ports: one taken earlier in this run counts as used even before its server listens.
taken=" "
free_port() {
  local p
  for _ in $(seq 1 500); do
    p=$(( 20000 + RANDOM % 20000 ))
    case "$taken" in *" $p "*) continue ;; esac
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue
    taken+="$p "; echo "$p"; return
  done
  echo "no free port" >&2; exit 1
}

dbuser=$(id -un)
runas=(); owner=$dbuser
if [ "$(id -u)" = 0 ]; then
  id mysql >/dev/null 2>&1 || { echo "the system account mysql is missing (mariadb-server installs it)" >&2; exit 1; }
  owner=mysql; runas=(--user=mysql)
fi

up() { "$client" --no-defaults --socket="$dir/node$1/mysql.sock" -u"$dbuser" -e 'SELECT 1' >/dev/null 2>&1; }
# The node is a synced member of the primary component.
synced() {
  [ "$("$client" --no-defaults --socket="$dir/node$1/mysql.sock" -u"$dbuser" -N -B \
       -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)" = Synced ]
}

start_node() {
  local n=$1 nd="$dir/node$1" extra=()
  [ "$n" = 1 ] && extra+=(--wsrep-new-cluster)
  "$mariadbd" --no-defaults --datadir="$nd/data" --tmpdir="$nd/tmp" --socket="$nd/mysql.sock" \
    --bind-address=127.0.0.1 --port="$(cat "$nd/port")" --pid-file="$nd/mysqld.pid" --log-error="$nd/error.log" \
    --skip-name-resolve --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=2 \
    --innodb-doublewrite=0 --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --max-connections=300 --sql-mode=NO_ENGINE_SUBSTITUTION \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=mavopdv \
    --wsrep-cluster-address="gcomm://$members" --wsrep-node-name="node$n" --wsrep-node-address=127.0.0.1 \
    --wsrep-provider-options="base_host=127.0.0.1;base_port=$(cat "$nd/gcomm_port");gmcast.listen_addr=tcp://127.0.0.1:$(cat "$nd/gcomm_port");ist.recv_addr=127.0.0.1:$(cat "$nd/ist_port");gcache.size=32M;evs.suspect_timeout=PT5S;evs.inactive_timeout=PT10S" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$(cat "$nd/sst_port")" \
    --wsrep-slave-threads=4 "${runas[@]}" "${extra[@]}" </dev/null >/dev/null 2>&1 &
}

wait_node() {
  local n=$1
  # A joiner copies the founder's data first: allow a minute.
  for _ in $(seq 1 600); do up "$n" && synced "$n" && return 0; sleep 0.1; done
  echo "node $n did not join the cluster:" >&2; tail -n 40 "$dir/node$n/error.log" >&2 || true
  return 1
}

case "$cmd" in
start)
  mariadbd=$(find_bin mariadbd mysqld)
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  client=$(find_bin mariadb mysql)
  provider=${MAVOPDV_GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}
  [ -r "$provider" ] || { echo "Galera library missing: $provider (package galera-4)" >&2; exit 1; }
  if up 1 && up 2 && up 3; then echo "Galera cluster already up in $dir"; exit 0; fi
  # The account of the nodes must reach its folders.
  chmod 755 "$dir"
  members=""
  for n in 1 2 3; do
    nd="$dir/node$n"
    rm -rf "$nd"; mkdir -p "$nd/tmp"
    for k in port gcomm_port ist_port sst_port; do free_port >"$nd/$k"; done
    members+="${members:+,}127.0.0.1:$(cat "$nd/gcomm_port")"
  done
  mkdir -p "$dir/node2/data" "$dir/node3/data"
  [ "$owner" = "$dbuser" ] || chown -R "$owner:" "$dir"/node*
  # Only the founder is installed: the others receive its data by the state transfer.
  "$installdb" --no-defaults --datadir="$dir/node1/data" --tmpdir="$dir/node1/tmp" --auth-root-authentication-method=socket \
    --skip-test-db --user="$owner" >"$dir/node1/install.log" 2>&1 || { cat "$dir/node1/install.log" >&2; exit 1; }
  start_node 1
  wait_node 1
  # The install gives the administrator account to root by socket; a node started by another
  # user is administered by that one too.
  "$client" --no-defaults --socket="$dir/node1/mysql.sock" -u"$dbuser" -e \
    "CREATE USER IF NOT EXISTS 'mavopdv'@'127.0.0.1' IDENTIFIED BY 'mavopdv'; GRANT ALL ON *.* TO 'mavopdv'@'127.0.0.1';"
  start_node 2
  wait_node 2
  start_node 3
  wait_node 3
  size=$("$client" --no-defaults --socket="$dir/node1/mysql.sock" -u"$dbuser" -N -B -e "SHOW STATUS LIKE 'wsrep_cluster_size'" | cut -f2)
  [ "$size" = 3 ] || { echo "the cluster has $size nodes, not 3" >&2; exit 1; }
  echo "Galera cluster up: ports $(cat "$dir"/node1/port) $(cat "$dir"/node2/port) $(cat "$dir"/node3/port)"
  ;;
stop)
  admin=$(find_bin mariadb-admin mysqladmin)
  # The joiners first, the founder last: each leaves a cluster that is still there.
  for n in 3 2 1; do
    s="$dir/node$n/mysql.sock"
    [ -S "$s" ] && "$admin" --no-defaults --socket="$s" -u"$dbuser" shutdown >/dev/null 2>&1 || true
  done
  for n in 3 2 1; do
    f="$dir/node$n/mysqld.pid"
    [ -f "$f" ] || continue
    pid=$(cat "$f" 2>/dev/null || true)
    for _ in $(seq 1 150); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  done
  if [ -z "${MAVOPDV_KEEP_DB:-}" ]; then find "$dir" -mindepth 1 -maxdepth 1 -exec rm -rf {} +; fi
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
