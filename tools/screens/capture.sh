#!/usr/bin/env bash
# Takes the story-scene screenshots in docs/screens/ from the demo content: a spoken line
# with its name plate (a signed-up player's new game), a character model in an outfit, a question with its answers, the
# backlog and the ending screen. Headless (off-screen drawing), against the local server.
#   tools/screens/capture.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/screens"
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$out"

"$build/tools/quorvel-content" "$root/content" "$work/content" >/dev/null
# The ending screen: the prologue's first scene closed by an ending title.
cp -r "$work/content" "$work/ending"
{ head -n 22 "$work/content/scripts/prologue.txt"; echo "엔딩@첫날 ― 끝"; } >"$work/ending/scripts/prologue.txt"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

play() {  # content drive-script
  local content=$1 drive=$2 http tls
  http=$(port); tls=$(port)
  rm -f "$work/world.db"*
  "$build/gameserver/quorvel-server" admin --db "$work/world.db" seed --content "$content" >/dev/null
  # A signed-up player, so the name plate and the coin label show what a player sees.
  "$build/gameserver/quorvel-server" admin --db "$work/world.db" account-add --coins 60 --name 티티 김 screens >/dev/null
  "$build/gameserver/quorvel-server" --port "$http" --tls-port "$tls" --cert "$work/cert.pem" --key "$work/key.pem" \
    --db "$work/world.db" --content "$content" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$http/cdn/" && break; sleep 0.1; done
  printf '{"api_base":"https://127.0.0.1:%s/api/","asset_base":"http://127.0.0.1:%s/cdn/","ca_file":"%s"}' \
    "$tls" "$http" "$work/cert.pem" >"$work/settings.json"
  "$build/app/quorvel" --headless --config "$work/settings.json" --data-dir "$work/data" --log "$work/device.log" \
    --device-id screens --drive - <<<"$start$drive" | grep refused || true
  kill $server; wait $server 2>/dev/null || true; server=""
}

# The way a player comes in: past the intro, a new game from the main screen.
start=$'until IntroMovie shown 60\npress IntroMovie\nuntil new shown 10\npress new\n'
taps() { for _ in $(seq "$1"); do printf 'press TouchButton\nwait 0.4\n'; done; }

play "$work/content" "until ScriptText shown 30
wait 2
$(taps 5)
wait 2
shot $out/spoken-line.png
$(taps 15)
wait 2
shot $out/character-outfit.png
$(taps 30)
until SelectBox shown 10
wait 1
shot $out/question.png
press AnswerBox0
wait 3
press logBtn
wait 1
shot $out/backlog.png"

play "$work/ending" "until ScriptText shown 30
wait 2
$(taps 25)
until EndingCavas shown 20
wait 2
shot $out/ending.png"

if grep -E ' E ' "$work/device.log"; then echo "the device log shows errors"; exit 1; fi
ls "$out"
