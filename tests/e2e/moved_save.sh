#!/usr/bin/env bash
# A save that survives a script edit: slot 1 holds line 30 of the first episode of the demo
# content (as the story's save panel writes it), the world is seeded again with five lines
# inserted before that line, and the restore from the main screen shows the same line on its
# stage, the cursor on its new index, with the line after it next.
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
episode=m-1-1

# The demo content with a scripts folder of its own, so the script can be edited.
demo=$(demo_content)
content="$dir/content"
mkdir -p "$content/scripts" "$dir/data"
for f in "$demo"/*; do [ "$(basename "$f")" = scripts ] || ln -s "$f" "$content/"; done
cp "$demo"/scripts/* "$content/scripts/"
script="$content/scripts/$episode.txt"
start_world "$content" "$dir" "$uid"

# Line 30 and the one after it as the text box shows them (the speaker goes to the name
# plate; the script has no carriage returns).
shown() { sed -n "$1p" "$script" | sed 's/^\[[^]]*\]//'; }
saved=$(shown 30)
next=$(shown 31)

# Slot 1 on line 30: the cursor after it, its text, the stage at that line.
python3 - "$port" "$uid" "$episode" "$saved" <<'PY'
import sys, urllib.parse, urllib.request
port, uid, episode, saved = sys.argv[1:]
_, ch, ep = episode.split("-")
form = {"mode": "insert", "uid": uid, "story": "main", "ch": ch, "ep": ep, "title": "한밤의 연습실",
        "location": "30", "slotIndex": "1", "chName": "하나", "curPlace": "제2 연습실",
        "curScript": saved, "curBg": "101", "curSound": "practice_beat", "curSub": "99", "curCh": "A_1"}
for k in ["curClothes"] + ["curClothes%d" % i for i in range(2, 8)]:
    form[k] = "A_1" if k == "curClothes" else "1"
answer = urllib.request.urlopen(f"http://127.0.0.1:{port}/api/set_proceed.php",
                                urllib.parse.urlencode(form).encode()).read().decode().strip()
if answer != "ok":
    sys.exit("saving the slot: " + answer)
PY

# The author inserts five lines before line 30 (after line 19) and seeds again.
stop_server
python3 - "$script" <<'PY'
import sys
path = sys.argv[1]
lines = open(path, encoding="utf-8").read().split("\n")
added = ["[하나]잠깐만요, 물 좀 마시고요.", "하나가 물병을 단숨에 비웠다.", "[나]천천히 마셔.",
         "[하나]네에.", "창밖으로 마지막 버스가 지나갔다."]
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
print A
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

python3 - "$out" "$saved" "$next" "$dir/restore.log" "$port" "$uid" <<'PY'
import json, sys, urllib.request
out, saved, next_line, log, port, uid = sys.argv[1:]
got = [json.loads(l) for l in out.splitlines() if l.strip()]
def fail(why):
    print(why); print(out); print("".join(open(log, encoding="utf-8", errors="replace").readlines()[-30:])); sys.exit(1)
want = [("name", {"text": "하나 - 한밤의 연습실"}),
        ("script", {"text": saved}),            # the slot list shows the moved line's text
        (None, {"scene": "Story"}),
        ("bg", {"sprite": "101", "shown": True}),
        ("placeText", {"text": "제2 연습실", "shown": True}),
        ("A", {"shown": True}),
        ("Progressbar", {"value": 34.0}),       # line 30 is line 35 now
        ("ScriptText", {"text": saved}),        # the saved line again
        ("ScriptText", {"text": next_line})]    # and the line that followed it
if len(got) != len(want): fail(f"{len(got)} answers instead of {len(want)}")
for i, ((node, members), g) in enumerate(zip(want, got)):
    if node is not None and g.get("node") != node: fail(f"answer {i}: {g.get('node')} instead of {node}")
    for k, v in members.items():
        if g.get(k) != v: fail(f"answer {i} ({node}).{k}: {g.get(k)!r} instead of {v!r}")
url = f"http://127.0.0.1:{port}/api/set_proceed.php?mode=getStoryInfo&uid={uid}&slotIndex=1"
record = json.loads(urllib.request.urlopen(url).read())["data"][0]
if (record["location"], record["curScript"]) != ("35", saved): fail(f"the stored record: {record}")
errors = [l for l in open(log, encoding="utf-8", errors="replace") if " E " in l]
if errors: fail(f"the device log shows errors: {errors[:3]}")
# "99" marks a hidden sub-image in a save; the restore looks no picture up by it.
if any("sub-image 99" in l for l in open(log, encoding="utf-8", errors="replace")): fail("the restore looked up sub-image 99")
PY
moved=$("$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" saves-moved "$episode")
expect "$moved" "$episode: 1 saves, 1 unchanged, 0 moved, 0 moved to an earlier line" "saves-moved after the restore"
echo "moved save: line 30 restored as line 35 on its stage: ok"
