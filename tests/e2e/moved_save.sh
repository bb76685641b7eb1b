#!/usr/bin/env bash
# A save that survives a script edit: a new game of the demo content played to line 30 of the
# prologue and saved into slot 1 through the in-story menu; the world seeded again with five
# lines inserted before that line; the restore from the main screen shows the same line on its
# stage, the cursor on its new index, with the text line after it next.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_PACK_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/fixtures/world.sh"
dir=$(mktemp -d)
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
trap 'stop_server; [ -n "${KEEP:-}" ] && echo "kept $dir" || rm -rf "$dir"' EXIT
uid=e2e-moved-save
episode=prologue

# The demo content with a scripts folder of its own, so the script can be edited.
demo=$(demo_content)
content="$dir/content"
mkdir -p "$content/scripts" "$dir/data"
for f in "$demo"/*; do [ "$(basename "$f")" = scripts ] || ln -s "$f" "$content/"; done
cp "$demo"/scripts/* "$content/scripts/"
script="$content/scripts/$episode.txt"
start_world "$content" "$dir" "$uid"

# Line 30, the text line after it, and the taps from the first text line to line 30; text as
# the text box shows it (the speaker goes to the name plate; the script has no carriage returns).
read -r taps after < <(python3 - "$script" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
command = re.compile(r"^(캐릭터|장소|배경|조연|이미지|효과음|사운드|배경음악|질문|답|질문끝|일러스트|체포|의상|스토리|엔딩)@")
text = [i for i, l in enumerate(lines) if not command.match(l)]
assert 29 in text, "line 30 is not a text line"
print(text.index(29), next(i for i in text if i > 29) + 1)
PY
)
shown() { sed -n "$1p" "$script" | sed 's/^\[[^]]*\]//'; }
saved=$(shown 30)
next=$(shown "$after")

# A new game to line 30, saved into slot 1 through the menu.
out=$({ new_game_steps; cat <<'DRIVE'
wait 2
DRIVE
  for _ in $(seq "$taps"); do printf 'press TouchButton\nwait 2\n'; done
  echo "print ScriptText"
  menu_save_steps 1
} | "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/save.log" \
  --device-id "$uid" --drive -) || { echo "$out"; tail -30 "$dir/save.log"; exit 1; }
no_refusal "$out" "the save"
python3 - "$out" "$saved" <<'PY' || { echo "$out"; exit 1; }
import json, sys
shown = [json.loads(l)["text"] for l in sys.argv[1].splitlines() if '"node":"ScriptText"' in l]
if shown != [sys.argv[2]]: sys.exit(f"line 30 before the save: {shown} instead of {sys.argv[2]!r}")
PY
record=$(curl -sf "http://127.0.0.1:$port/api/set_proceed.php?mode=getStoryInfo&uid=$uid&slotIndex=1")
expect "$record" '"location":"30"' "the saved record"

# The author inserts five lines before line 30 (after line 19) and seeds again.
stop_server
python3 - "$script" <<'PY'
import sys
path = sys.argv[1]
lines = open(path, encoding="utf-8").read().split("\n")
added = ["연습실 창문으로 햇살이 들어왔다.", "[리나]코치님, 잠깐만요!", "[나]응?",
         "[리나]아니에요, 그냥 불러 봤어요.", "누군가 작게 웃었다."]
open(path, "w", encoding="utf-8").write("\n".join(lines[:19] + added + lines[19:]))
PY
start_world "$content" "$dir"
moved=$("$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" saves-moved "$episode")
expect "$moved" "$episode: 1 saves, 0 unchanged, 1 moved, 0 moved to an earlier line" "saves-moved"

out=$("$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/restore.log" \
  --device-id "$uid" --drive - <<'DRIVE'
until IntroMovie shown 60
press IntroMovie
until new shown 10
press load
wait 0.5
print slotObj1/name
print slotObj1/script
press slotObj1
press popup2Yes
until lodintUI1 hidden 60
until lodintUI2 hidden 60
wait 1
scene
print bg
print placeText
print E
print Progressbar
press TouchButton
wait 3
print ScriptText
press TouchButton
wait 3
print ScriptText
DRIVE
) || { echo "$out"; tail -30 "$dir/restore.log"; exit 1; }
no_refusal "$out" "restore"

python3 - "$out" "$saved" "$next" "$dir" "$port" "$uid" <<'PY'
import json, sys, urllib.request
out, saved, next_line, d, port, uid = sys.argv[1:]
log = f"{d}/restore.log"
got = [json.loads(l) for l in out.splitlines() if l.strip()]
def fail(why):
    print(why); print(out); print("".join(open(log, encoding="utf-8", errors="replace").readlines()[-30:])); sys.exit(1)
want = [("name", {"text": "프롤로그 - 새 코치의 첫날"}),
        ("script", {"text": saved}),            # the slot list shows the moved line's text
        (None, {"scene": "Story"}),
        ("bg", {"sprite": "practice_room", "shown": True}),
        ("placeText", {"text": "제2 연습실", "shown": True}),
        ("E", {"shown": True}),                 # the character of line 29
        ("Progressbar", {"value": 34.0}),       # line 30 is line 35 now
        ("ScriptText", {"text": saved}),        # the saved line again
        ("ScriptText", {"text": next_line})]    # and the text line that followed it
if len(got) != len(want): fail(f"{len(got)} answers instead of {len(want)}")
for i, ((node, members), g) in enumerate(zip(want, got)):
    if node is not None and g.get("node") != node: fail(f"answer {i}: {g.get('node')} instead of {node}")
    for k, v in members.items():
        if g.get(k) != v: fail(f"answer {i} ({node}).{k}: {g.get(k)!r} instead of {v!r}")
url = f"http://127.0.0.1:{port}/api/set_proceed.php?mode=getStoryInfo&uid={uid}&slotIndex=1"
record = json.loads(urllib.request.urlopen(url).read())["data"][0]
if (record["location"], record["curScript"]) != ("35", saved): fail(f"the stored record: {record}")
for run in ("save", "restore"):
    errors = [l for l in open(f"{d}/{run}.log", encoding="utf-8", errors="replace") if " E " in l]
    if errors: fail(f"the {run} run's device log shows errors: {errors[:3]}")
# "99" marks a hidden sub-image in a save; the restore looks no picture up by it.
if any("sub-image 99" in l for l in open(log, encoding="utf-8", errors="replace")): fail("the restore looked up sub-image 99")
PY
moved=$("$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" saves-moved "$episode")
expect "$moved" "$episode: 1 saves, 1 unchanged, 0 moved, 0 moved to an earlier line" "saves-moved after the restore"
echo "moved save: line 30 restored as line 35 on its stage: ok"
