#!/usr/bin/env bash
# The episode flow over the reference server: the prologue to its end with an answer, the
# chosen character's first episode previewed and opened with coins (3 fewer, the episode
# recorded, slot 0 written), that episode to its end, "save and leave" answered yes and a
# save into slot 1; then a second run continues slot 1 and shows the saved stage again.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_PACK_BIN:?}"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/fixtures/progress"
. "$here/fixtures/world.sh"
. "$here/fixtures/assets.sh"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  [ -n "${KEEP:-}" ] && echo "kept $dir" || rm -rf "$dir"
}
trap cleanup EXIT

content="$dir/content"
mkdir -p "$content/scripts" "$dir/data"
cp "$fixtures"/*.txt "$content/scripts/"
make_stage_assets "$dir/src" "$content" prologue m-2-1
python3 - "$content" <<'PY'
import json, os, sys
world = {"settings": {"model_version": "1"},
         "episodes": [{"story": "prologue", "title": "새 코치", "preview": ""},
                      {"story": "main", "ch": 2, "ep": 1, "title": "무대 뒤의 노래", "preview": "서윤이 먼저 노래한다."},
                      {"story": "main", "ch": 2, "ep": 2, "title": "두 번째 노래", "preview": "다음 무대."}]}
with open(os.path.join(sys.argv[1], "world.json"), "w", encoding="utf-8") as f: json.dump(world, f, ensure_ascii=False)
PY
start_world "$content" "$dir" e2e-progress

taps() { for _ in $(seq "$1"); do printf 'press TouchButton\nwait 1\n'; done; }
{
  echo "until ScriptText shown 30"
  echo "wait 2"
  taps 3
  echo "until SelectBox shown 10"
  echo "press AnswerBox1"
  taps 6
  echo "until NextStoryCanvas shown 20"
  echo "print EpNext"
  echo "print NextButtonText"
  echo "print B(Clone)"
  echo "press NextBtn"
  echo "wait 2"
  echo "until lodintUI1 hidden 20"
  echo "wait 2"
  taps 1
  echo "wait 2"
  echo "print ScriptText"
  echo "print bg"
  echo "print Backsound_Load"
  echo "param B B_3_p"
  taps 3
  echo "until NextStoryCanvas shown 20"
  echo "press previewMenuBtn"
  echo "press previewHomeBtn"
  echo "press Popup2Ok"
  echo "until SavePanel shown 5"
  echo "wait 1"
  echo "press slotObj1"
  echo "until SavePopup shown 5"
  echo "print SaveScript"
  echo "press SaveOk"
  echo "until Popup shown 10"
  echo "wait 1"
  echo "print slotObj1/name"
  echo "print slotObj0/name"
  echo "print slotObj3"
} >"$dir/play.drive"
{
  echo "until NextStoryCanvas shown 30"
  echo "wait 2"
  echo "print EpNext"
  echo "press previewMenuBtn"
  echo "press previewHomeBtn"
  echo "press Popup2Ok"
  echo "until SavePanel shown 5"
  echo "wait 1"
  echo "print bg"
  echo "print Backsound_Load"
  echo "print B"
  echo "param B B_3_p"
  echo "print placeText"
  echo "print Progressbar"
  echo "print slotObj1/script"
} >"$dir/resume.drive"

run() {
  local name=$1
  shift
  set +e
  "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/$name.log" \
    --device-id e2e-progress "$@" --drive "$dir/$name.drive" | grep -v '"refused":"press TouchButton"' >"$dir/$name.out"
  local status=${PIPESTATUS[0]}
  set -e
  cat "$dir/$name.out"
  if [ "$status" -ne 0 ]; then echo "quorvel ended with status $status"; tail -30 "$dir/$name.log"; exit 1; fi
}
run play --scene Story
"$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" account e2e-progress >"$dir/account.json"
run resume --slot 1

PYTHONPATH="$here/fixtures" python3 - "$dir" "$port" <<'PY'
import json, sys, urllib.request
d, port = sys.argv[1], sys.argv[2]
from drive_answers import Run
run = Run(d)
check, fail = run.check, run.fail
check("play", [
    ("EpNext", {"text": "Ep.1 무대 뒤의 노래", "shown": True}),
    ("NextButtonText", {"text": "스토리 진행 3coin"}),
    ("B(Clone)", {"shown": True}),
    ("ScriptText", {"text": "끝까지 들어 줘."}),
    ("bg", {"sprite": "stage1"}),
    ("Backsound_Load", {"clip": "calm", "playing": True}),
    ("B", {"param": "B_3_p", "value": 1.0}),
    ("SaveScript", {"text": "", "shown": True}),  # the end of the episode emptied the text box
    ("name", {"text": "서윤 - 무대 뒤의 노래"}),
    ("name", {"text": "1화 (자동저장)"}),
    ("slotObj3", {"interactable": False, "sprite": "slot_lock"}),
])
check("resume", [
    ("EpNext", {"text": "Ep.2 두 번째 노래", "shown": True}),  # saved at the end: the end is offered again
    ("bg", {"sprite": "stage1", "shown": True}),
    ("Backsound_Load", {"clip": "calm", "playing": True}),
    ("B", {"shown": True}),
    ("B", {"param": "B_3_p", "value": 1.0}),
    ("placeText", {"text": "무대 뒤", "shown": True}),
    ("Progressbar", {"value": 6.0}),  # the cursor is back on the saved line "끝까지 들어 줘."
    ("script", {"text": ""}),
])
account = json.load(open(f"{d}/account.json"))
if account["coin"] != 57 or account["credit"] != 0: fail(f"the account after opening: {account}", "play")
def info(slot):
    url = f"http://127.0.0.1:{port}/api/set_proceed.php?mode=getStoryInfo&uid=e2e-progress&slotIndex={slot}"
    return json.loads(urllib.request.urlopen(url).read())["data"][0]
auto, saved = info(0), info(1)
if (auto["story"], auto["ch"], auto["ep"], auto["location"], auto["curScript"]) != ("main", "2", "1", "0", "Click!"):
    fail(f"slot 0: {auto}", "play")
if (saved["ep"], saved["location"], saved["curCh"], saved["curClothes2"], saved["curBg"]) != ("1", "7", "B_2", "B_3", "stage1"):
    fail(f"slot 1: {saved}", "play")
opened = urllib.request.urlopen(f"http://127.0.0.1:{port}/api/getuser.php?mode=getOpenStory&uid=e2e-progress&story=main&ch=2&ep=1").read()
if opened.strip() != b"true": fail(f"episode 1 not recorded: {opened!r}", "play")
run.no_errors("play", "resume")
print("progress flow: ok")
PY
