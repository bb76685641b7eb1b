#!/usr/bin/env bash
# One copy at a time: a taken port stops the play server (and ./play's check) before it writes
# anything; a second server on the same folder never seeds the database under the first; a
# second client on one data folder is turned away until the first has ended.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
source "$(dirname "$0")/fixtures/world.sh"
root="$QUORVEL_SOURCE_DIR"
dir=$(mktemp -d)
holder="" first=""
trap 'kill $holder $first 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
# The demo content as links (it is shared and read only), so that its world can be changed here.
cp -rs "$(demo_content)" "$dir/content"
content="$dir/content"

# A port someone else listens on.
taken=$(free_port)
python3 -c "import socket
s = socket.socket(); s.bind(('127.0.0.1', $taken)); s.listen()
while True: s.accept()[0].close()" &
holder=$!
wait_port "$taken"

status=0
out=$("$root/gameserver/play-server.sh" --data "$dir/a" --content "$content" --port "$(free_port)" --tls-port "$taken" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "play-server.sh on a taken port: status $status"; echo "$out"; exit 1; }
expect "$out" "port $taken is taken" "play-server.sh"
[ ! -e "$dir/a" ] || { echo "play-server.sh wrote $dir/a before it found the port taken"; exit 1; }
status=0
out=$("$root/scripts/check-ports" ./play "$(free_port)" "$taken" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "./play's port check let a taken port pass"; exit 1; }
expect "$out" "./play: port $taken is taken" "./play"
expect "$out" "QUORVEL_HTTP_PORT" "./play"
"$root/scripts/check-ports" ./play "$(free_port)" || { echo "a free port reads as taken"; exit 1; }

# A running server, and a second one on its folder with ports of its own.
http=$(free_port)
"$root/gameserver/play-server.sh" --data "$dir/b" --content "$content" --port "$http" --tls-port "$(free_port)" \
  >"$dir/first.log" 2>&1 &
first=$!
wait_port "$http" || { cat "$dir/first.log"; exit 1; }
before=$(stat -c %Y.%s "$dir/b/world.db")
# The content changed since the first seeded: a server allowed to go on would seed again.
cp --remove-destination "$(readlink "$content/world.json")" "$content/world.json"
touch -d '+1 minute' "$content/world.json"
status=0
out=$("$root/gameserver/play-server.sh" --data "$dir/b" --content "$content" --port "$(free_port)" \
  --tls-port "$(free_port)" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "a second server on one folder: status $status"; echo "$out"; exit 1; }
expect "$out" "another server runs on $dir/b" "second server"
[ "$(stat -c %Y.%s "$dir/b/world.db")" = "$before" ] || { echo "the second server touched the first one's database"; exit 1; }
kill $first; wait $first 2>/dev/null || true; first=""

# Two clients on one data folder. The first has a (dummy) window, so its wait takes real time.
printf 'wait 4\n' >"$dir/hold.drive"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$QUORVEL_BIN" --data-dir "$dir/data" \
  --log "$dir/first-device.log" --offline --drive "$dir/hold.drive" >/dev/null 2>&1 &
first=$!
for _ in $(seq 50); do grep -qs . "$dir/data/in-use.lock" && break; sleep 0.1; done
printf 'scene\n' >"$dir/look.drive"
status=0
out=$("$QUORVEL_BIN" --headless --offline --data-dir "$dir/data" --log "$dir/second.log" --drive "$dir/look.drive" 2>&1) || status=$?
[ "$status" -eq 2 ] || { echo "a second client on one data folder: status $status"; echo "$out"; exit 1; }
expect "$out" "cannot use the data folder: $dir/data is in use by process $first" "second client"
expect "$out" "--data-dir" "second client"
out=$("$QUORVEL_BIN" --headless --offline --data-dir "$dir/other" --log "$dir/other.log" --drive "$dir/look.drive")
expect "$out" '{"scene":"Init"}' "a client on another folder"
wait $first; first=""
out=$("$QUORVEL_BIN" --headless --offline --data-dir "$dir/data" --log "$dir/third.log" --drive "$dir/look.drive")
expect "$out" '{"scene":"Init"}' "the folder once the first client ended"
echo "one copy at a time: ok"
