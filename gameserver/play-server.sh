#!/usr/bin/env bash
# Starts quorvel-server on loopback with a world, for playing: the API over HTTPS (8443) and
# HTTP, content files over HTTP (8480). Loads the content folder's world on every start
# (players' records stay) and makes a self-signed certificate when none is given.
#
#   gameserver/play-server.sh [--content DIR] [--db FILE] [--cert FILE --key FILE]
#                             [--port N] [--tls-port N] [--data DIR]
#
# Defaults: --content $QUORVEL_CONTENT or gameserver/demo, --data build/play (database,
# certificate and key live there), --port 8480, --tls-port 8443. The client trusts the
# certificate through its ca_file setting: DATA/cert.pem. Runs in the foreground.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
server="${QUORVEL_SERVER_BIN:-$root/build/gameserver/quorvel-server}"
content="${QUORVEL_CONTENT:-$root/gameserver/demo}"
data="$root/build/play"
db="" cert="" key="" port=8480 tls_port=8443
while [ $# -gt 0 ]; do
  case "$1" in
    --content) content="$2"; shift 2 ;;
    --db) db="$2"; shift 2 ;;
    --cert) cert="$2"; shift 2 ;;
    --key) key="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --tls-port) tls_port="$2"; shift 2 ;;
    --data) data="$2"; shift 2 ;;
    *) echo "play-server.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$server" ] || { echo "play-server.sh: no server at $server (build it first)" >&2; exit 1; }
mkdir -p "$data"
db="${db:-$data/quorvel.db}"
if [ -z "$cert" ]; then
  cert="$data/cert.pem" key="$data/key.pem"
  if [ ! -s "$cert" ] || [ ! -s "$key" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj /CN=127.0.0.1 \
      -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -keyout "$key" -out "$cert" >/dev/null 2>&1
  fi
fi
"$server" admin --db "$db" seed --content "$content"
exec "$server" --db "$db" --content "$content" --port "$port" --tls-port "$tls_port" --cert "$cert" --key "$key"
