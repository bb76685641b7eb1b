#!/usr/bin/env bash
# Several quorvel-server processes on one PostgreSQL database behind nginx, as an operator runs
# the server once one process is outgrown (see gameserver/SCALING.md). Runs in the foreground
# until Ctrl-C or SIGTERM; a server process that dies is started again; stopping ends them all.
#
#   gameserver/scale.sh --db postgres://… [--processes 2] [--bind 127.0.0.1] [--port 8480]
#                       [--tls-port 8443 --cert F --key F] [--content DIR] [--dir RUNDIR]
#                       [--threads N] [--db-pool N] [--proxy-workers N] [--upstream unix|tcp]
#
# nginx listens on --port (and --tls-port, where it ends TLS) and spreads requests over the
# processes, which listen on Unix sockets RUNDIR/server-N.sock (--upstream unix, the default:
# cheaper per request than TCP) or on loopback ports after --port (8481, 8482, …; --upstream
# tcp). Each process's id is in RUNDIR/server-N.pid, its log in RUNDIR/server-N.log. Needs
# nginx (Debian's).
#
# The machine's cores are shared out, not given to each: nginx, the processes and the database
# each spend about a third of a request's time, so nginx gets a quarter of the cores
# (--proxy-workers) and the processes a third between them (--threads each), the rest being
# the database's and the kernel's. Threads beyond their share of the cores mostly sleep, and
# waking them for nearly every request takes the CPU the requests need (measured with two
# processes on 15 cores: 2 threads each and 4 nginx workers serve a quarter more requests per
# second than 7 each and 15, at a third less CPU per request).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
server="${QUORVEL_SERVER_BIN:-$root/build/gameserver/quorvel-server}"
db="" processes=2 bind=127.0.0.1 port=8480 tls_port="" cert="" key="" content="" dir="" extra=()
threads="" proxy_workers="" upstream=unix
while [ $# -gt 0 ]; do
  case "$1" in
    --db) db=$2; shift 2 ;;
    --processes) processes=$2; shift 2 ;;
    --bind) bind=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --tls-port) tls_port=$2; shift 2 ;;
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --content) content=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --proxy-workers) proxy_workers=$2; shift 2 ;;
    --upstream) upstream=$2; shift 2 ;;
    --db-pool) extra+=("$1" "$2"); shift 2 ;;
    -h|--help) sed -n '2,/^set /{/^#/p}' "$0"; exit 0 ;;
    *) echo "scale.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$db" in
  postgres://*|postgresql://*) ;;
  *) echo "scale.sh: --db must be a postgres:// address (SQLite is one process's file; see SCALING.md)" >&2; exit 2 ;;
esac
[[ "$processes" =~ ^[1-9][0-9]?$ ]] || { echo "scale.sh: --processes must be 1 to 99" >&2; exit 2; }
case "$upstream" in unix|tcp) ;; *) echo "scale.sh: --upstream must be unix or tcp" >&2; exit 2 ;; esac
[ -x "$server" ] || { echo "scale.sh: no server at $server (build it first)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "scale.sh: nginx is not installed (apt-get install nginx)" >&2; exit 1; }
if [ -n "$tls_port" ] && { [ -z "$cert" ] || [ -z "$key" ]; }; then
  echo "scale.sh: --tls-port needs --cert and --key" >&2; exit 2
fi
cores=$(nproc)
[ -n "$threads" ] || threads=$((cores / (3 * processes) > 0 ? cores / (3 * processes) : 1))
[ -n "$proxy_workers" ] || proxy_workers=$(((cores + 3) / 4))
[[ "$threads" =~ ^[1-9][0-9]*$ ]] || { echo "scale.sh: --threads must be a positive number" >&2; exit 2; }
[[ "$proxy_workers" =~ ^[1-9][0-9]*$ ]] || { echo "scale.sh: --proxy-workers must be a positive number" >&2; exit 2; }
extra+=(--threads "$threads")
[ -n "$dir" ] || dir="$root/build/scale"
mkdir -p "$dir"/tmp
dir="$(cd "$dir" && pwd)"
# A socket's path must fit a socket address (107 bytes).
if [ "$upstream" = unix ] && [ ${#dir} -gt 90 ]; then
  echo "scale.sh: $dir is too long a path for the processes' sockets; give a shorter --dir or --upstream tcp" >&2
  exit 2
fi
content_args=()
[ -n "$content" ] && content_args=(--content "$content")

# Addresses handed out to the client (news, partner links, asset base) must name nginx, not
# the process that answered: the shared public_base setting says so.
host="$bind"; [ "$host" = 0.0.0.0 ] && host=127.0.0.1
if [ -z "$("$server" admin --db "$db" setting public_base)" ]; then
  "$server" admin --db "$db" setting public_base "http://$host:$port/"
  echo "scale.sh: public_base was empty; set to http://$host:$port/ (admin setting public_base changes it)"
fi

# Where process N listens: its socket, or its port.
socket_of() { echo "$dir/server-$1.sock"; }
address_of() { if [ "$upstream" = unix ]; then echo "unix:$(socket_of "$1")"; else echo "127.0.0.1:$((port + $1))"; fi; }
upstreams=""
for i in $(seq "$processes"); do upstreams+="    server $(address_of "$i") max_fails=1 fail_timeout=2s;"$'\n'; done
tls_server=""
if [ -n "$tls_port" ]; then
  tls_server="  server {
    listen $bind:$tls_port ssl;
    ssl_certificate $(realpath "$cert");
    ssl_certificate_key $(realpath "$key");
    ssl_protocols TLSv1.2 TLSv1.3;
    limit_conn peer 128;
    include $dir/proxy.conf;
  }"
fi
cat >"$dir/proxy.conf" <<EOF
    client_max_body_size 2m;           # the servers answer 413 past their own 64 KiB
    location / {
      proxy_pass http://quorvel;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
      # A process that is down is skipped; a request already sent to one is never sent twice
      # (nginx retries no POST it has passed on), so a spend is not made twice.
      proxy_next_upstream error timeout;
      proxy_connect_timeout 1s;
    }
EOF
cat >"$dir/nginx.conf" <<EOF
# Written by gameserver/scale.sh.
worker_processes $proxy_workers;
pid $dir/nginx.pid;
error_log $dir/nginx-error.log warn;
daemon off;
events { worker_connections 16384; }
http {
  access_log off;
  keepalive_timeout 65;
  keepalive_requests 100000;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  # One peer address is limited here, over all the processes (they see nginx's address only).
  limit_conn_zone \$binary_remote_addr zone=peer:10m;
  limit_conn_status 503;
  upstream quorvel {
    least_conn;
$upstreams    keepalive 64;  # idle ones kept per worker: far below the 4096 each process takes
  }
  server {
    listen $bind:$port;
    limit_conn peer 128;
    include $dir/proxy.conf;
  }
$tls_server
}
EOF
[ "$(id -u)" -eq 0 ] && sed -i '1a user nobody nogroup;' "$dir/nginx.conf" && chown -R nobody "$dir/tmp"

pids=()
nginx_pid=""
start_one() {
  local listen=(--bind 127.0.0.1 --port "$((port + $1))")
  # A socket file left by a killed process is replaced by the server itself.
  [ "$upstream" = unix ] && listen=(--unix "$(socket_of "$1")")
  # Every connection comes from nginx: the per-address limit would cut nginx's own.
  "$server" --db "$db" "${listen[@]}" --max-connections 4096 --max-per-address 4096 \
    "${content_args[@]}" "${extra[@]}" >>"$dir/server-$1.log" 2>&1 &
  pids[$1]=$!
  echo "${pids[$1]}" >"$dir/server-$1.pid"
}
# Waits until process $1 answers (or has ended: it is started again below). nginx's workers
# must be able to write to a socket: as root they run as nobody, so its group gets them in.
wait_one() {
  local to=("http://127.0.0.1:$((port + $1))/api/")
  [ "$upstream" = unix ] && to=(--unix-socket "$(socket_of "$1")" http://localhost/api/)
  for _ in $(seq 100); do
    curl -s -o /dev/null "${to[@]}" && break
    kill -0 "${pids[$1]}" 2>/dev/null || return 0
    sleep 0.1
  done
  if [ "$upstream" = unix ] && [ "$(id -u)" -eq 0 ]; then
    chgrp nogroup "$(socket_of "$1")" && chmod 660 "$(socket_of "$1")"
  fi
  return 0
}
stop_all() {
  trap - INT TERM EXIT
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -f "$dir"/server-*.pid
  echo "scale.sh: stopped"
  exit 0
}
trap stop_all INT TERM EXIT

"$server" admin --db "$db" init >/dev/null  # the schema, once, before the processes start
for i in $(seq "$processes"); do start_one "$i"; done
# nginx starts once the processes answer: a refused first connection would take a process out
# of the rotation for fail_timeout.
for i in $(seq "$processes"); do wait_one "$i"; done
nginx -q -t -p "$dir" -c "$dir/nginx.conf" -e "$dir/nginx-error.log"
nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/nginx-error.log" &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://$host:$port/api/" && break; sleep 0.1; done
echo "scale.sh: $processes processes on one PostgreSQL database behind nginx at http://$host:$port/${tls_port:+ and https://$host:$tls_port/}; logs in $dir"

while true; do
  sleep 1
  kill -0 "$nginx_pid" 2>/dev/null || { echo "scale.sh: nginx ended; see $dir/nginx-error.log" >&2; exit 1; }
  for i in $(seq "$processes"); do
    if ! kill -0 "${pids[$i]}" 2>/dev/null; then
      status=0
      wait "${pids[$i]}" 2>/dev/null || status=$?
      echo "scale.sh: process $i ($(address_of "$i")) ended (status $status); starting it again"
      start_one "$i"
      wait_one "$i"
    fi
  done
done
