#!/usr/bin/env bash
# The main screen against the reference server seeded with the demo content: a new player
# signs up and lands on it, "new" starts the prologue; with a slot saved on the server, a
# second run lands on it again, continues slot 1, and the story resumes on the saved stage with
# the saved line next.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
dir=$(mktemp -d)
[ -n "${KEEP:-}" ] && echo "kept: $dir"
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$dir"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"

start_demo_world "$dir"
uid=e2e-main-screen

run() {  # run NAME < drive script
  "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/$1.log" \
    --device-id "$uid" --drive -
}

out=$({ signup_steps 하늘 김; cat <<'DRIVE'
until IntroMovie shown 60
press IntroMovie
until new shown 10
scene
print CoinText
press new
until ScriptText shown 60
scene
DRIVE
} | run first)
no_refusal "$out" "first run"
expect "$out" '{"scene":"Main"}' "first run"
expect "$out" '"node":"CoinText","shown":true,"interactable":null,"text":"' "first run"
expect "$out" '{"scene":"Story"}' "first run"

# Slot 1 as the story's save panel writes it: line 10 of the prologue, in the hallway.
python3 - "$port" "$uid" <<'PY'
import sys, urllib.parse, urllib.request
port, uid = sys.argv[1], sys.argv[2]
form = {"mode": "insert", "uid": uid, "story": "prologue", "ch": "0", "ep": "0", "title": "연습 첫날",
        "location": "10", "slotIndex": "1", "chName": "프롤로그", "curPlace": "본관 3층 복도",
        "curScript": "[나]안녕하세요, 선생님.", "curBg": "hallway", "curSound": "theme_calm", "curSub": "teacher",
        "curCh": "99"}
for k in ["curClothes"] + ["curClothes%d" % i for i in range(2, 8)]:
    form[k] = "1"
data = urllib.parse.urlencode(form).encode()
answer = urllib.request.urlopen("http://127.0.0.1:%s/api/set_proceed.php" % port, data).read().decode().strip()
if answer != "ok":
    sys.exit("saving the slot: " + answer)
PY

out=$(run second <<'DRIVE'
until IntroMovie shown 60
press IntroMovie
until new shown 10
press load
wait 0.5
print slotObj1/name
press slotObj1
press popup2Yes
until lodintUI1 hidden 60
until lodintUI2 hidden 60
wait 1
scene
print bg
press TouchButton
wait 3
print ScriptText
DRIVE
)
no_refusal "$out" "second run"
expect "$out" '"text":"프롤로그 - 연습 첫날"' "the slot list"
expect "$out" '{"scene":"Story"}' "second run"
expect "$out" '"sprite":"hallway"' "the restored stage"
line=$(grep -F '"node":"ScriptText"' <<<"$out")
if python3 - "$line" "$QUORVEL_SOURCE_DIR/content/scripts/prologue.txt" <<'PY'
import json, sys
text = json.loads(sys.argv[1])["text"]
lines = open(sys.argv[2], encoding="utf-8").read().split("\n")
if not text or not any(text in l.replace("김티티", "김하늘") or l.endswith(text) for l in lines):
    sys.exit("the story shows no line of the prologue: %r" % text)
PY
then :; else echo "$out"; exit 1; fi
echo "main screen: sign-up, new game, continuing a saved slot: ok"
