#!/usr/bin/env bash
# Starts quorvel-server on loopback with a world, for playing: the API over HTTPS (8443) and
# HTTP, content files over HTTP (8480). ./play starts the server through this script too, so
# both keep one database and one rule for it.
#
#   gameserver/play-server.sh [--content DIR] [--db FILE] [--cert FILE --key FILE]
#                             [--port N] [--tls-port N] [--data DIR]
#
# Defaults: --data build/play (its world.db, cert.pem and key.pem), --port $QUORVEL_HTTP_PORT
# or 8480, --tls-port $QUORVEL_TLS_PORT or 8443, --content $QUORVEL_CONTENT or the demo
# content build DATA/content, made here from content/ by the content builder of the build.
# The rule for the database: the players' records stay; the world (episodes, catalogue,
# calendar, …) is seeded into a new database, and again when the content changed since.
# Stops with a sentence, before touching anything, when a port is taken or another server
# runs on the same folder. The client trusts the certificate through ca_file: DATA/cert.pem.
# Runs in the foreground.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
server="${QUORVEL_SERVER_BIN:-$root/build/gameserver/quorvel-server}"
builder="${QUORVEL_CONTENT_BIN:-$root/build/tools/quorvel-content}"
content="${QUORVEL_CONTENT:-}"
data="$root/build/play"
db="" cert="" key="" port=${QUORVEL_HTTP_PORT:-8480} tls_port=${QUORVEL_TLS_PORT:-8443}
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
[ -x "$server" ] || { echo "play-server.sh: no server at $server: build the project first (./play does)" >&2; exit 1; }
"$root/scripts/check-ports" play-server.sh "$port" "$tls_port"
mkdir -p "$data"
# One server per folder, held while it runs (the lock passes to the server below).
exec 9>"$data/server.lock"
if ! flock -n 9; then
  echo "play-server.sh: another server runs on $data (its database would be seeded under it)." \
       "Stop it first, or give this one another --data DIR." >&2
  exit 1
fi

if [ -z "$content" ]; then
  content="$data/content"
  built="$data/content.built"
  if [ -x "$builder" ]; then
    # Built again when the sources or the builder changed since.
    if [ ! -f "$content/world.json" ] || [ ! -f "$built" ] ||
       [ -n "$(find "$root/content" "$builder" -newer "$built" -print -quit)" ]; then
      "$builder" "$root/content" "$content" >"$data/content.log"
      touch "$built"
    fi
  elif [ ! -f "$content/world.json" ]; then
    echo "play-server.sh: no content at $content, and no content builder at $builder to make it:" \
         "build the project first (./play does), or give --content DIR" >&2
    exit 1
  fi
fi
[ -f "$content/world.json" ] || { echo "play-server.sh: $content has no world.json: not a content folder" >&2; exit 1; }

db="${db:-$data/world.db}"
if [ -z "$cert" ]; then
  cert="$data/cert.pem" key="$data/key.pem"
  if [ ! -s "$cert" ] || [ ! -s "$key" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj /CN=127.0.0.1 \
      -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -keyout "$key" -out "$cert" >/dev/null 2>&1
  fi
fi
seeded="$db.seeded"
if [ ! -f "$db" ] || [ ! -f "$seeded" ] || [ -n "$(find "$content" -newer "$seeded" -print -quit)" ]; then
  "$server" admin --db "$db" seed --content "$content"
  touch "$seeded"
fi
exec "$server" --db "$db" --content "$content" --port "$port" --tls-port "$tls_port" --cert "$cert" --key "$key"
