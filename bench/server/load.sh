#!/usr/bin/env bash
# Load test of quorvel-server beside the limit of the set-up and the PHP peer, in one run so
# that the ratios compare like with like on a noisy machine. wrk on loopback, 64 connections,
# 4 threads: the balance query for one account and the spend of 1 coin for another, then an
# exactness check. Rows:
#   nginx-const   nginx answering every request with a constant: the limit (balance only)
#   quorvel       one process on SQLite; again with 500 and with 10,000 idle kept-alive
#                 connections open beside the 64 busy ones
#   quorvel-pg2   two processes on one PostgreSQL database behind nginx (gameserver/scale.sh),
#                 PostgreSQL with its durable defaults in a throw-away cluster
#   php-sqlite    the peer (nginx + PHP-FPM) on SQLite, and php-mariadb where MariaDB is installed
# Every row is printed with its ratio to the limit, the PostgreSQL rows also to php-mariadb
# (php-sqlite without MariaDB), with the load average before and after.
#
#   bench/server/load.sh [--no-peer]      Env: DURATION=15s CONNS=64 THREADS=4 RUNS=1
#                                         ROWS="nginx-const quorvel quorvel-pg2 php-sqlite php-mariadb"
# ROWS picks the rows that run (all by default), e.g. ROWS="quorvel-pg2 php-mariadb" for the
# PostgreSQL rows and the peer they are compared with.
#
# Needs wrk and nginx; for the peer php-fpm and php-sqlite3 (mariadb-server php-mysql); for the
# PostgreSQL row postgresql (Debian packages); installs nothing. Uses the server at
# build/gameserver/quorvel-server (or QUORVEL_SERVER_BIN).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# The PostgreSQL rows need a cluster: the whole run goes on inside the test script that starts
# one (with PostgreSQL's own durable settings), which sets QUORVEL_TEST_DB.
if [ -z "${QUORVEL_TEST_DB:-}" ] && [ -z "${LOAD_NO_PG:-}" ] && [[ " ${ROWS:-quorvel-pg2} " == *" quorvel-pg2 "* ]] &&
   { command -v initdb >/dev/null || ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; }; then
  PG_SETTINGS="" exec bash "$root/tests/gameserver/postgres.sh" bash "$0" "$@"
fi
server="${QUORVEL_SERVER_BIN:-$root/build/gameserver/quorvel-server}"
# The peers sit beside the repository (for a worktree: beside the main checkout).
peers="${QUORVEL_PEERS_DIR:-$root/../shared/peers}"
[ -d "$peers" ] || peers="$(cd "$(git -C "$root" rev-parse --git-common-dir)/../.." && pwd)/shared/peers"
peer_src="${QUORVEL_PEER_DIR:-$peers/php}"
DURATION="${DURATION:-15s}" CONNS="${CONNS:-64}" THREADS="${THREADS:-4}" RUNS="${RUNS:-1}"
port="${PORT:-18490}"
ROWS=" ${ROWS:-nginx-const quorvel quorvel-pg2 php-sqlite php-mariadb} "
wanted() { [[ "$ROWS" == *" $1 "* ]]; }
with_peer=1
[ "${1:-}" = "--no-peer" ] && with_peer=0
command -v wrk >/dev/null || { echo "load.sh: wrk is not installed (apt-get install wrk)" >&2; exit 1; }
[ -x "$server" ] || { echo "load.sh: no server at $server" >&2; exit 1; }
command -v nginx >/dev/null || { echo "load.sh: nginx is not installed (apt-get install nginx)" >&2; exit 1; }
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
if [ $with_peer = 1 ] && ! { command -v nginx && command -v php-fpm8.2; } >/dev/null; then
  echo "load.sh: the peer needs nginx php-fpm php-sqlite3; running without it" >&2
  with_peer=0
fi

work="$(mktemp -d)"
chmod 755 "$work"  # the peer's PHP workers run as www-data
pid="" idle_pid="" limit_pid=""
cleanup() {
  for p in $idle_pid $pid; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  [ -n "$limit_pid" ] && kill "$limit_pid" 2>/dev/null
  [ -d "$work/peer" ] && "$work/peer/stop.sh" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
wrk_dir="$peer_src/wrk"

field() { awk -v k="$1" '$1==k {print $2; exit}' "$2"; }
# A free port P whose next $1 ports can be listened on too (scale.sh's processes take P+1 …
# with --upstream tcp). A port that a closed client connection still holds (TIME_WAIT, as the
# 10,000 idle ones leave behind for a minute) cannot be: a server on it would fail for the
# whole row.
free_port() {
  python3 - "${1:-0}" <<'PY'
import socket, sys
def bindable(port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()
while True:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    if port + int(sys.argv[1]) < 65536 and all(bindable(port + i) for i in range(1, int(sys.argv[1]) + 1)):
        print(port)
        break
PY
}
wait_http() { for _ in $(seq 100); do curl -s -o /dev/null "$1" && return 0; sleep 0.1; done; return 1; }

# One balance row: label $1, base URL $2, test name $3.
get_row() {
  local label=$1 url=$2 test=${3:-balance GET} out="$work/$1-$RANDOM.txt"
  wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" --latency -s "$wrk_dir/get.lua" "$url" >"$out" 2>&1
  echo "$label|$test|$(field Requests/sec: "$out")|$(field 50% "$out")|$(field 99% "$out")|$(grep -o 'numeric=[0-9]* other=[0-9]*' "$out")" >>"$work/rows"
}

# Runs the three measurements against base URL $2 (label $1); appends rows to $work/rows.
# $4, for a server that keeps paid credit: prints an account's credit. There a spend that the
# credit covers takes nothing, so the checks count coins moved to the credit instead, and the
# overdraw check races spends with the grants that redeem them.
measure() {
  local label=$1 url=$2 set_balance=$3 credit_of=${4:-} bal
  bal() { curl -s "$url/api/getuser.php?mode=getCoinInfo&uid=$1&service=quorvel"; }
  wrk -t2 -c16 -d2s -s "$wrk_dir/get.lua" "$url" >/dev/null
  for run in $(seq "$RUNS"); do
    get_row "$label" "$url"
    local s0 s1 ok fail other sent c0=0 c1=0
    $set_balance u2 10000000  # enough for any run: a refused spend would spoil the check
    s0=$(bal u2)
    [ -n "$credit_of" ] && c0=$($credit_of u2)
    wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" --latency -s "$wrk_dir/spend.lua" "$url" >"$work/$label-spend.txt" 2>&1
    sleep 1
    s1=$(bal u2)
    [ -n "$credit_of" ] && c1=$($credit_of u2)
    read -r ok fail other sent < <(sed -n 's/^SPEND ok=\([0-9]*\) fail=\([0-9]*\) other=\([0-9]*\) sent=\([0-9]*\)/\1 \2 \3 \4/p' "$work/$label-spend.txt")
    local taken=$((s0 - s1)) verdict=MISMATCH
    if [ -n "$credit_of" ]; then
      if [ "$fail" = 0 ] && [ "$other" = 0 ] && [ "$taken" = $((c1 - c0)) ] && [ "$taken" -le "$ok" ]; then verdict=consistent; fi
    elif [ "$fail" = 0 ] && [ "$other" = 0 ] && [ "$taken" -ge "$ok" ] && [ "$taken" -le $((sent - fail - other)) ]; then verdict=consistent; fi
    echo "$label|spend POST|$(field Requests/sec: "$work/$label-spend.txt")|$(field 50% "$work/$label-spend.txt")|$(field 99% "$work/$label-spend.txt")|ok=$ok taken=$taken credit+$((c1 - c0)) $verdict" >>"$work/rows"
  done
  if [ -n "$credit_of" ]; then
    # 3,000 spends of 12, each followed by the name change it pays for, on 24,000 coins: every
    # coin ends in the balance, the credit or a change, and the balance never goes below zero.
    $set_balance u3 24000
    seq 3000 | xargs -P 64 -I{} sh -c "curl -s -o /dev/null -d 'mode=consume_coin&uid=u3&service=quorvel&coin=12' '$url/api/update_coin.php'; curl -s -w '\n' -d 'mode=changeName&uid=u3&service=quorvel&first_name=n{}&last_name=k' '$url/api/getuser.php'" >"$work/$label-overdraw.txt"
    local changes fin cr ev=MISMATCH
    changes=$(grep -o first_name "$work/$label-overdraw.txt" | wc -l); fin=$(bal u3); cr=$($credit_of u3)
    [ "$fin" -ge 0 ] && [ $((fin + cr + 12 * changes)) = 24000 ] && [ "$changes" -le 2000 ] && ev=exact
    echo "$label|spend+grant 3000 on 24000|-|-|-|changes=$changes final=$fin credit=$cr $ev" >>"$work/rows"
    return
  fi
  $set_balance u3 2000
  seq 3000 | xargs -P 64 -I{} curl -s -w '\n' -d 'mode=consume_coin&uid=u3&service=quorvel&coin=1' "$url/api/update_coin.php" >"$work/$label-overdraw.txt"
  local eok efail efin ev=MISMATCH
  eok=$(grep -o ok "$work/$label-overdraw.txt" | wc -l); efail=$(grep -o fail "$work/$label-overdraw.txt" | wc -l); efin=$(bal u3)
  [ "$eok" = 2000 ] && [ "$efail" = 1000 ] && [ "$efin" = 0 ] && ev=exact
  echo "$label|overdraw 3000x1 on 2000|-|-|-|ok=$eok fail=$efail final=$efin $ev" >>"$work/rows"
}

# The limit: nginx answering a constant on the same loopback set-up.
limit_port=$(free_port)
mkdir -p "$work/limit"
if ! wanted nginx-const; then
  :
elif [ -f "$peers/limit/nginx.conf.in" ]; then
  sed -e "s|@DIR@|$work/limit|g" -e "s|@PORT@|$limit_port|g" "$peers/limit/nginx.conf.in" >"$work/limit/nginx.conf"
  nginx -p "$work/limit" -c "$work/limit/nginx.conf" -e "$work/limit/error.log" -g 'daemon off;' &
  limit_pid=$!
  wait_http "http://127.0.0.1:$limit_port/"
  wrk -t2 -c16 -d2s "http://127.0.0.1:$limit_port/" >/dev/null
  get_row nginx-const "http://127.0.0.1:$limit_port"
  kill "$limit_pid"; wait "$limit_pid" 2>/dev/null || true; limit_pid=""
else
  echo "load.sh: no $peers/limit/nginx.conf.in: no limit row" >&2
fi

# Ours, then: 1,000 accounts with 1,000,000 coins, as the peer seeds them. $1: the database.
seed() {
  "$server" admin --db "$1" init >/dev/null
  "$server" admin --db "$1" account-add --coins 1000000 $(seq -f 'u%g' 1 1000) >/dev/null
}
db="$work/load.db"
ours_balance() {
  local now; now=$(curl -s "$ours_url/api/getuser.php?mode=getCoinInfo&uid=$1&service=quorvel")
  "$server" admin --db "$db" coins "$1" $(($2 - now)) >/dev/null
}
ours_credit() { "$server" admin --db "$db" account "$1" | sed -n 's/.*"credit":\([0-9]*\).*/\1/p'; }

if wanted quorvel; then
  seed "$db"
  port=$(free_port)
  ours_url="http://127.0.0.1:$port"
  # The serving threads get the cores wrk's threads leave free: more threads than that are
  # preempted by wrk mid-request, and the preempted ones' connections make the p99 (~3 ms
  # against ~0.2 ms here, at a lower rate).
  serving_threads=$(( $(nproc) > THREADS + 1 ? $(nproc) - THREADS : 1 ))
  "$server" --db "$db" --port "$port" --threads "$serving_threads" --idle-timeout 3600 --max-connections 20000 \
    --max-per-address 20000 >"$work/server.log" 2>&1 &
  pid=$!
  wait_http "$ours_url/api/"
  echo "quorvel (SQLite): $serving_threads serving threads beside wrk's $THREADS"
  measure quorvel "$ours_url" ours_balance ours_credit
  # Idle kept-alive connections beside the busy ones: they must not slow them.
  for idle in 500 10000; do
    python3 "$root/bench/server/idle.py" "$port" "$idle" >"$work/idle.txt" 2>&1 &
    idle_pid=$!
    for _ in $(seq 600); do grep -q '^ready' "$work/idle.txt" && break; sleep 0.1; done
    grep -q '^ready' "$work/idle.txt" || { cat "$work/idle.txt" >&2; exit 1; }
    get_row quorvel "$ours_url" "balance, $idle idle"
    kill "$idle_pid"; wait "$idle_pid" 2>/dev/null || true; idle_pid=""
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
fi

if [ -n "${QUORVEL_TEST_DB:-}" ] && wanted quorvel-pg2; then
  db="$QUORVEL_TEST_DB"
  seed "$db"
  # The processes are reached over Unix sockets (SCALE_ARGS="--upstream tcp": ports after nginx's).
  port=$(free_port 2)
  ours_url="http://127.0.0.1:$port"
  bash "$root/gameserver/scale.sh" --db "$db" --processes 2 --port "$port" --dir "$work/scale" ${SCALE_ARGS:-} >"$work/scale.log" 2>&1 &
  pid=$!
  wait_http "$ours_url/api/" || { cat "$work/scale.log" >&2; exit 1; }
  measure quorvel-pg2 "$ours_url" ours_balance ours_credit
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
fi

if [ $with_peer = 1 ] && { wanted php-sqlite || wanted php-mariadb; }; then
  cp -r "$peer_src" "$work/peer"
  command -v mariadbd >/dev/null && mariadb=1 || mariadb=0
  (cd "$work/peer" && RESEED=1 MARIADB=$mariadb ./start.sh >/dev/null)
  peer_balance() {
    runuser -u www-data -- php -r '$d=new PDO("sqlite:".$argv[1]); $d->exec("PRAGMA busy_timeout=10000");
      $d->prepare("UPDATE accounts SET coin=? WHERE uid=? AND service=?")->execute([(int)$argv[3],$argv[2],"quorvel"]);' \
      "$work/peer/data/sqlite/accounts.db" "$1" "$2"
  }
  wanted php-sqlite && measure php-sqlite "http://127.0.0.1:18080" peer_balance
  if [ $mariadb = 1 ] && wanted php-mariadb; then
    mariadb_balance() {
      mariadb --defaults-file="$work/peer/run/my.cnf" -uroot game \
        -e "UPDATE accounts SET coin=$2 WHERE uid='$1' AND service='quorvel'"
    }
    measure php-mariadb "http://127.0.0.1:18081" mariadb_balance
  fi
fi

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-12s %-24s %10s %9s %9s %8s  %s\n' server test req/s p50 p99 "/limit" check
peer=php-mariadb
grep -q '^php-mariadb|' "$work/rows" || peer=php-sqlite
awk -F'|' -v peer="$peer" '
  { rows[NR] = $0; label[NR] = $1; test[NR] = $2; rate[NR] = $3 + 0 }
  $1 == "nginx-const" { limit = $3 + 0 }
  $1 == peer && $2 == "balance GET" { peerGet = $3 + 0 }
  $1 == peer && $2 == "spend POST" { peerSpend = $3 + 0 }
  END {
    for (i = 1; i <= NR; i++) {
      split(rows[i], f, "|")
      r = (limit && rate[i]) ? sprintf("%.2fx", rate[i] / limit) : "-"
      printf "%-12s %-24s %10s %9s %9s %8s  %s\n", f[1], f[2], f[3], f[4], f[5], r, f[6]
    }
    for (i = 1; i <= NR; i++) {
      if (label[i] !~ /^quorvel/ || !rate[i]) continue
      if (test[i] == "balance GET" && peerGet) printf "ratio %s / %s, balance: %.1fx\n", label[i], peer, rate[i] / peerGet
      if (test[i] == "spend POST" && peerSpend) printf "ratio %s / %s, spend: %.1fx\n", label[i], peer, rate[i] / peerSpend
    }
  }' "$work/rows"
