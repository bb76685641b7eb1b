#!/usr/bin/env bash
# Plays an episode's stage in the real binary (headless, story scene: the prologue) against
# the reference server, with real bundles made by the bundle packer: the background and its place caption,
# music, a sub-image with an effect, character B with a motion and a costume, and an
# illustration that the server registers. Checks what `print`, `param` and `pref` show.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_PACK_BIN:?}"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/fixtures/stage"
. "$here/fixtures/world.sh"
. "$here/fixtures/assets.sh"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

content="$dir/content"
mkdir -p "$content/scripts" "$dir/data"
cp "$fixtures/episode.txt" "$content/scripts/prologue.txt"

make_stage_assets "$dir/src" "$content" prologue
python3 - "$content" <<'PY'
import json, os, sys
world = {"settings": {"model_version": "1"},
         "episodes": [{"story": "prologue", "title": "무대 연습", "preview": "다음 이야기"}]}
with open(os.path.join(sys.argv[1], "world.json"), "w", encoding="utf-8") as f: json.dump(world, f, ensure_ascii=False)
PY

# The illustration is registered for an existing account: the device's.
start_world "$content" "$dir" e2e-stage

set +e
out=$("$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/device.log" \
        --device-id e2e-stage --scene Story --drive "$fixtures/stage.drive")
status=$?
set -e
echo "$out"
if [ "$status" -ne 0 ]; then
  echo "quorvel ended with status $status"; tail -30 "$dir/device.log"; tail -5 "$dir/server.log"; exit 1
fi

python3 - "$out" "$dir/device.log" <<'PY'
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines() if l.strip()]
def fail(why):
    print(why); print("".join(open(sys.argv[2], encoding="utf-8", errors="replace").readlines()[-30:])); sys.exit(1)
if "no episode asset key" in open(sys.argv[2], encoding="utf-8", errors="replace").read():
    fail("the story scene opened without an episode asset key, so no bundle was fetched")
refused = [l for l in lines if "refused" in l]
if refused: fail(f"refused: {refused}")
shown = [l for l in lines if "node" in l or "pref" in l]
want = [
    ("bg", {"sprite": "practice"}),
    ("placeText", {"shown": True, "text": "연습실"}),
    ("Backsound_Load", {"clip": "calm", "playing": True, "volume": 1.0}),
    ("ScriptText", {"text": "안녕! 오늘도 연습하자."}),
    ("subImg", {"shown": True, "sprite": "teacher"}),
    ("Effectsound_Load", {"clip": "door", "playing": True}),
    ("ScriptText", {"text": "다들 모였니?"}),
    ("B", {"param": "B_1_p", "value": 1.0}),
    ("B", {"param": "B_3_p", "value": 1.0}),
    ("B", {"shown": True}),
    ("A", {"shown": False}),
    ("subImg", {"shown": False}),
    ("ScriptText", {"text": "새 옷 어때?"}),
    ("bg", {"sprite": "stage1"}),
    ("Effectsound_Load", {"clip": "applause", "playing": True}),
    ("Backsound_Load", {"clip": "calm", "playing": True}),
    ("ScriptText", {"text": "그날의 무대는 오래 기억에 남았다."}),
    (None, {"pref": "0_stage1", "value": "True"}),
]
if len(shown) != len(want): fail(f"{len(shown)} answers instead of {len(want)}")
for i, ((node, members), got) in enumerate(zip(want, shown)):
    if node is not None and got.get("node") != node: fail(f"answer {i}: {got.get('node')} instead of {node}")
    for k, v in members.items():
        if got.get(k) != v: fail(f"answer {i} ({node}).{k}: {got.get(k)!r} instead of {v!r}")
print("stage episode: ok")
PY
