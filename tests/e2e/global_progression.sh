#!/usr/bin/env bash
# The story in Japanese over the reference server (a world with "ko" and "jp"): the first start
# asks for a language and "jp" is chosen; a new game to the end of the prologue offers the
# chosen character's first episode for 3 coins, which opens it at once (3 coins fewer, recorded
# for "jp", no automatic slot) and plays its global script; a save into slot 1 at its end keeps
# the whole stage. A second run lands on the main screen in "jp", continues slot 1 from the load
# list, and the story comes back with its place and costume.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_PACK_BIN:?}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/fixtures/world.sh"
. "$here/fixtures/assets.sh"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  [ -n "${KEEP:-}" ] && echo "kept $dir" || rm -rf "$dir"
}
trap cleanup EXIT
uid=e2e-global

content="$dir/content"
mkdir -p "$content/scripts" "$content/cdn/lang" "$dir/data"
cp "$here"/fixtures/progress/*.txt "$content/scripts/"
# The first episode's Japanese script: the same stage, its own lines.
printf '%s\n' "배경음악@calm" "배경@stage1" "장소@舞台裏" "의상@B_3" "캐릭터@B_2" \
  "[ソユン]今日は私が先に歌うね。" "[ソユン]最後まで聞いてね。" >"$content/scripts/m-2-1.global.txt"
make_stage_assets "$dir/src" "$content" prologue m-2-1
python3 - "$content" <<'PY'
import json, os, struct, sys, zlib
content = sys.argv[1]
def png(path, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * 8 for _ in range(4))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 4, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
png(os.path.join(content, "cdn/lang/ko.png"), (200, 60, 60))
png(os.path.join(content, "cdn/lang/jp.png"), (240, 240, 240))
world = {"settings": {"model_version": "1"},
         "languages": [{"state": "ko", "img": "lang/ko.png"}, {"state": "jp", "img": "lang/jp.png"}],
         "episodes": [{"story": "prologue", "title": "새 코치", "preview": "",
                       "global": {"title": "新しいコーチ", "preview": ""}},
                      {"story": "main", "ch": 2, "ep": 1, "title": "무대 뒤의 노래", "preview": "서윤이 먼저 노래한다.",
                       "global": {"title": "舞台裏の歌", "preview": "ソユンが先に歌う。"}},
                      {"story": "main", "ch": 2, "ep": 2, "title": "두 번째 노래", "preview": "다음 무대.",
                       "global": {"title": "二つ目の歌", "preview": "次の舞台。"}}]}
with open(os.path.join(content, "world.json"), "w", encoding="utf-8") as f: json.dump(world, f, ensure_ascii=False)
PY
start_world "$content" "$dir" "$uid"
"$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" account "$uid" >"$dir/before.json"

taps() { for _ in $(seq "$1"); do printf 'press TouchButton\nwait 1\n'; done; }
{
  echo "until IntroMovie shown 60"
  echo "press IntroMovie"
  echo "until LangPanel shown 20"
  echo "until jp shown 10"
  echo "press jp"
  echo "pref lang"
  echo "press new"
  echo "until ScriptText shown 60"
  echo "wait 2"
  taps 3
  echo "until SelectBox shown 10"
  echo "press AnswerBox1"
  taps 6
  echo "until NextStoryCanvas shown 20"
  echo "print EpNext"
  echo "print NextButtonText"
  echo "press NextBtn"
  echo "wait 2"
  echo "until lodintUI1 hidden 20"
  echo "wait 2"
  taps 1
  echo "wait 2"
  echo "print ScriptText"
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
  echo "press SaveOk"
  echo "until Popup shown 10"
  echo "wait 1"
  echo "print slotObj1/name"
  echo "print slotObj0/name"
} >"$dir/play.drive"
{
  echo "until IntroMovie shown 60"
  echo "press IntroMovie"
  echo "until new shown 10"
  echo "wait 1"
  echo "print LangPanel"
  echo "press load"
  echo "wait 1"
  echo "print slotObj1/name"
  echo "press slotObj1"
  echo "press popup2Yes"
  echo "until NextStoryCanvas shown 60"
  echo "wait 2"
  echo "print EpNext"
  echo "press previewMenuBtn"
  echo "press previewHomeBtn"
  echo "press Popup2Ok"
  echo "until SavePanel shown 5"
  echo "wait 1"
  echo "print bg"
  echo "print B"
  echo "param B B_3_p"
  echo "print placeText"
} >"$dir/resume.drive"

run() {
  local name=$1
  set +e
  "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/$name.log" \
    --device-id "$uid" --drive "$dir/$name.drive" | grep -v '"refused":"press TouchButton"' >"$dir/$name.out"
  local status=${PIPESTATUS[0]}
  set -e
  cat "$dir/$name.out"
  if [ "$status" -ne 0 ]; then echo "quorvel ended with status $status"; tail -30 "$dir/$name.log"; exit 1; fi
}
run play
"$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" account "$uid" >"$dir/after.json"
run resume

PYTHONPATH="$here/fixtures" python3 - "$dir" "$port" "$uid" <<'PY'
import json, sys, urllib.request
d, port, uid = sys.argv[1], sys.argv[2], sys.argv[3]
from drive_answers import Run
run = Run(d)
check, fail = run.check, run.fail
check("play", [
    (None, {"pref": "lang", "value": "jp"}),
    ("EpNext", {"text": "Ep.1 舞台裏の歌", "shown": True}),
    ("NextButtonText", {"text": "스토리 진행 3coin"}),
    ("ScriptText", {"text": "最後まで聞いてね。"}),
    ("B", {"param": "B_3_p", "value": 1.0}),
    ("name", {"text": "서윤 - 舞台裏の歌"}),
    ("name", {"text": "자동저장"}),  # no automatic slot in this language
])
check("resume", [
    ("LangPanel", {"shown": False}),  # the stored choice: no question
    ("name", {"text": "서윤 - 舞台裏の歌"}),
    ("EpNext", {"text": "Ep.2 二つ目の歌", "shown": True}),  # saved at the end: the end is offered again
    ("bg", {"sprite": "stage1", "shown": True}),
    ("B", {"shown": True}),
    ("B", {"param": "B_3_p", "value": 1.0}),
    ("placeText", {"text": "舞台裏", "shown": True}),
])
before, after = json.load(open(f"{d}/before.json")), json.load(open(f"{d}/after.json"))
if before["coin"] - after["coin"] != 3 or after["credit"] != 0: fail(f"the account: {before} then {after}", "play")
api = f"http://127.0.0.1:{port}/api/"
def get(path): return urllib.request.urlopen(api + path).read().decode().strip()
info = json.loads(get(f"set_proceed.php?mode=getStoryInfo_global&uid={uid}&slotIndex=1&lang=jp"))["data"][0]
if (info["ep"], info["title"], info["curCh"], info["curClothes2"], info["curPlace"]) != ("1", "舞台裏の歌", "B_2", "B_3", "舞台裏"):
    fail(f"slot 1 of jp: {info}", "play")
for path, want in [(f"set_proceed.php?mode=slotIndexCheck_global&uid={uid}&slotIndex=0&lang=jp", "false"),
                   (f"set_proceed.php?mode=countCheck&uid={uid}", "noData"),
                   (f"getuser.php?mode=getOpenStory_global&uid={uid}&story=main&ch=2&ep=1&lang=jp", "true"),
                   (f"getuser.php?mode=getOpenStory&uid={uid}&story=main&ch=2&ep=1", "false")]:
    if get(path) != want: fail(f"{path}: {get(path)!r} instead of {want!r}", "play")
run.no_errors("play", "resume")
print("global progression: ok")
PY
