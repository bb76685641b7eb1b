#!/usr/bin/env bash
# Load test of quorvel-server beside the PHP peer (nginx + PHP-FPM + SQLite), in one run so
# that the ratios compare like with like on a noisy machine. wrk on loopback, 64 connections,
# 4 threads: the balance query for one account and the spend of 1 coin for another, then an
# exactness check (3,000 spends of 1 coin at 64-way concurrency on a balance of 2,000).
#
#   bench/server/load.sh [--no-peer]      Env: DURATION=15s CONNS=64 THREADS=4 RUNS=1
#
# Needs wrk, and for the peer nginx, php-fpm and php-sqlite3 (Debian packages); installs
# nothing. Uses the release server at build/gameserver/quorvel-server (or QUORVEL_SERVER_BIN).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
server="${QUORVEL_SERVER_BIN:-$root/build/gameserver/quorvel-server}"
peer_src="${QUORVEL_PEER_DIR:-$root/../shared/peers/php}"
DURATION="${DURATION:-15s}" CONNS="${CONNS:-64}" THREADS="${THREADS:-4}" RUNS="${RUNS:-1}"
port="${PORT:-18490}"
with_peer=1
[ "${1:-}" = "--no-peer" ] && with_peer=0
command -v wrk >/dev/null || { echo "load.sh: wrk is not installed (apt-get install wrk)" >&2; exit 1; }
[ -x "$server" ] || { echo "load.sh: no server at $server" >&2; exit 1; }
if [ $with_peer = 1 ] && ! { command -v nginx && command -v php-fpm8.2; } >/dev/null; then
  echo "load.sh: the peer needs nginx php-fpm php-sqlite3; running without it" >&2
  with_peer=0
fi

work="$(mktemp -d)"
chmod 755 "$work"  # the peer's PHP workers run as www-data
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -d "$work/peer" ] && "$work/peer/stop.sh" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
wrk_dir="$peer_src/wrk"

field() { awk -v k="$1" '$1==k {print $2; exit}' "$2"; }

# Runs the three measurements against base URL $2 (label $1); appends rows to $work/rows.
# $4, for a server that keeps paid credit: prints an account's credit. There a spend that the
# credit covers takes nothing, so the checks count coins moved to the credit instead, and the
# overdraw check races spends with the grants that redeem them.
measure() {
  local label=$1 url=$2 set_balance=$3 credit_of=${4:-} bal
  bal() { curl -s "$url/api/getuser.php?mode=getCoinInfo&uid=$1&service=quorvel"; }
  wrk -t2 -c16 -d2s -s "$wrk_dir/get.lua" "$url" >/dev/null
  for run in $(seq "$RUNS"); do
    wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" --latency -s "$wrk_dir/get.lua" "$url" >"$work/$label-get.txt" 2>&1
    echo "$label|balance GET|$(field Requests/sec: "$work/$label-get.txt")|$(field 50% "$work/$label-get.txt")|$(field 99% "$work/$label-get.txt")|$(grep -o 'numeric=[0-9]* other=[0-9]*' "$work/$label-get.txt")" >>"$work/rows"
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

# Ours: 1,000 accounts with 1,000,000 coins, as the peer seeds them.
"$server" admin --db "$work/load.db" init >/dev/null
"$server" admin --db "$work/load.db" account-add --coins 1000000 $(seq -f 'u%g' 1 1000) >/dev/null
"$server" --db "$work/load.db" --port "$port" >"$work/server.log" 2>&1 &
pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/api/" && break; sleep 0.1; done
ours_balance() {
  local now; now=$(curl -s "http://127.0.0.1:$port/api/getuser.php?mode=getCoinInfo&uid=$1&service=quorvel")
  "$server" admin --db "$work/load.db" coins "$1" $(($2 - now)) >/dev/null
}
ours_credit() { "$server" admin --db "$work/load.db" account "$1" | sed -n 's/.*"credit":\([0-9]*\).*/\1/p'; }
measure quorvel "http://127.0.0.1:$port" ours_balance ours_credit
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

if [ $with_peer = 1 ]; then
  cp -r "$peer_src" "$work/peer"
  (cd "$work/peer" && RESEED=1 MARIADB=0 ./start.sh >/dev/null)
  peer_balance() {
    runuser -u www-data -- php -r '$d=new PDO("sqlite:".$argv[1]); $d->exec("PRAGMA busy_timeout=10000");
      $d->prepare("UPDATE accounts SET coin=? WHERE uid=? AND service=?")->execute([(int)$argv[3],$argv[2],"quorvel"]);' \
      "$work/peer/data/sqlite/accounts.db" "$1" "$2"
  }
  measure php-sqlite "http://127.0.0.1:18080" peer_balance
fi

printf '%-11s %-24s %10s %9s %9s  %s\n' server test req/s p50 p99 check
while IFS='|' read -r a b c d e f; do printf '%-11s %-24s %10s %9s %9s  %s\n' "$a" "$b" "$c" "$d" "$e" "$f"; done <"$work/rows"
if [ $with_peer = 1 ]; then
  ratio() { awk -F'|' -v t="$1" '$2==t && $1=="quorvel" {q+=$3; nq++} $2==t && $1=="php-sqlite" {p+=$3; np++}
                                 END {if (np && p) printf "%.1f", (q/nq)/(p/np); else print "-"}' "$work/rows"; }
  echo "ratio quorvel / php-sqlite: balance $(ratio 'balance GET')x, spend $(ratio 'spend POST')x"
fi
