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
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

content="$dir/content"
mkdir -p "$content/scripts" "$content/cdn/assets/prologue" "$content/cdn/assets/live2d" "$dir/src" "$dir/data"
cp "$fixtures/episode.txt" "$content/scripts/prologue.txt"

# Pictures, sounds, the seven models and their motions, written as files to be packed.
python3 - "$dir/src" "$content" <<'PY'
import json, os, struct, sys, wave, zlib
src, content = sys.argv[1], sys.argv[2]

def png(path, w, h, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * w for _ in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

def wav(path, seconds):
    with wave.open(path, "wb") as f:
        f.setnchannels(1); f.setsampwidth(2); f.setframerate(8000)
        f.writeframes(b"\x00\x00" * int(seconds * 8000))

def folder(name):
    p = os.path.join(src, name); os.makedirs(p, exist_ok=True); return p

png(os.path.join(folder("background"), "practice.png"), 18, 32, (90, 120, 200))
png(os.path.join(folder("background"), "stage1.png"), 32, 18, (230, 180, 90))
png(os.path.join(folder("subimg"), "teacher.png"), 12, 20, (120, 200, 150))
wav(os.path.join(folder("backsound"), "calm.wav"), 10)
wav(os.path.join(folder("effectsound"), "door.wav"), 3)
wav(os.path.join(folder("effectsound"), "applause.wav"), 3)

for letter in "ABCDEFG":
    m = folder("model_" + letter.lower())
    params = [{"id": f"{letter}_{n}_p", "min": 0, "max": 1, "default": 0} for n in (1, 2, 3)]
    params.append({"id": "ParamAngleX", "min": -30, "max": 30, "default": 0})
    model = {"format": 1, "name": letter,
             "canvas": {"width": 200, "height": 400, "pixelsPerUnit": 100, "origin": [100, 0]},
             "parameters": params,
             "parts": [{"id": "body", "picture": "body", "pivot": [0.5, 0], "position": [100, 0], "order": 10},
                       {"id": "outfit3", "parent": "body", "picture": "outfit", "order": 20,
                        "bindings": [{"parameter": f"{letter}_3_p", "property": "opacity",
                                      "interpolation": "step", "keys": [[0, 0], [0.5, 1]]}]}],
             "lookAt": {"smoothTime": 0.1,
                        "parameters": [{"parameter": "ParamAngleX", "axis": "x", "factor": 30}]}}
    with open(os.path.join(m, letter + ".model.json"), "w") as f: json.dump(model, f)
    png(os.path.join(m, "body.png"), 20, 40, (240, 200, 210))
    png(os.path.join(m, "outfit.png"), 20, 20, (200, 80, 120))
    mo = folder("motion_" + letter.lower())
    for n in (1, 2):
        clip = {"format": 1, "duration": 2, "fadeIn": 0.2, "fadeOut": 0.2,
                "curves": [{"parameter": "ParamAngleX", "keys": [[0, 0], [1, 10 * n], [2, 0]]}]}
        with open(os.path.join(mo, f"{n}.motion.json"), "w") as f: json.dump(clip, f)

world = {"settings": {"model_version": "1"},
         "episodes": [{"story": "prologue", "title": "무대 연습", "preview": "다음 이야기"}]}
with open(os.path.join(content, "world.json"), "w", encoding="utf-8") as f: json.dump(world, f, ensure_ascii=False)
PY

for kind in background subimg backsound effectsound; do
  "$QUORVEL_PACK_BIN" "$content/cdn/assets/prologue/prologue-$kind" "$dir/src/$kind"
done
for l in a b c d e f g; do
  "$QUORVEL_PACK_BIN" "$content/cdn/assets/live2d/$l" "$dir/src/model_$l"
  "$QUORVEL_PACK_BIN" "$content/cdn/assets/live2d/${l}_motion" "$dir/src/motion_$l"
done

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
