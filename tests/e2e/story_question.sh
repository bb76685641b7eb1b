#!/usr/bin/env bash
# Plays a short episode with a question in the real binary (headless, story scene) against the
# reference server (or, where that is not built, a loopback stand-in), and checks the texts it
# shows: speaker and narration lines, the answer captions, the chosen branch only, the line
# after the question and the end of the episode.
set -euo pipefail
: "${QUORVEL_BIN:?}"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/fixtures/story_question"
. "$here/fixtures/world.sh"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/data"
if [ -n "${QUORVEL_SERVER_BIN:-}" ] && [ -x "$QUORVEL_SERVER_BIN" ]; then
  # The reference server with a content folder of one episode: the prologue, which a story
  # scene opened for preview plays.
  mkdir -p "$dir/content/scripts" "$dir/content/cdn"
  python3 - "$fixtures/episode.txt" "$dir/content" <<'PY'
import json, sys
content = open(sys.argv[1], encoding="utf-8").read().rstrip("\n")
open(sys.argv[2] + "/scripts/prologue.txt", "w", encoding="utf-8").write(content)
world = {"episodes": [{"story": "prologue", "title": "연습 첫날", "preview": "둘째 날"}]}
open(sys.argv[2] + "/world.json", "w", encoding="utf-8").write(json.dumps(world, ensure_ascii=False))
PY
  start_world "$dir/content" "$dir"
else
  # A loopback stand-in for the game server: the script answer whatever the query.
  mkdir -p "$dir/www/api" "$dir/www/cdn"
  python3 - "$fixtures/episode.txt" "$dir/www/api/get_script.php" <<'PY'
import json, sys
content = open(sys.argv[1], encoding="utf-8").read().rstrip("\n")
row = {"story": "prologue", "character": "0", "episode": "0", "title": "연습 첫날", "content": content}
open(sys.argv[2], "w", encoding="utf-8").write(json.dumps({"data": [row]}, ensure_ascii=False))
PY
  port=$(free_port)
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir/www" >"$dir/server.log" 2>&1 &
  server_pid=$!
  wait_port "$port"
  printf '{ "api_base": "http://127.0.0.1:%s/api/", "asset_base": "http://127.0.0.1:%s/cdn/" }\n' \
    "$port" "$port" >"$dir/config.json"
fi

set +e
out=$("$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/device.log" \
        --device-id e2e-story --scene Story --drive "$fixtures/question.drive")
status=$?
set -e
echo "$out"
if [ "$status" -ne 0 ]; then
  echo "quorvel ended with status $status"; tail -20 "$dir/device.log"; tail -5 "$dir/server.log"; exit 1
fi

python3 - "$out" <<'PY'
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines() if l.strip()]
refused = [l for l in lines if "refused" in l]
prints = [l for l in lines if "node" in l]
def check(i, node, **want):
    got = prints[i]
    assert got["node"] == node, f"print {i}: {got['node']} instead of {node}"
    for k, v in want.items():
        assert got[k] == v, f"{node}.{k}: {got[k]!r} instead of {v!r}"
check(0, "whoText", text="미나")
check(1, "ScriptText", text="안녕, 왔구나!")
check(2, "whoBox", shown=False)
check(3, "ScriptText", text="오늘은 무엇을 연습할까?")
check(4, "AnswerBox0", shown=True, text="노래 연습")
check(5, "AnswerBox1", shown=True, text="춤 연습")
check(6, "AnswerBox2", shown=False)
check(7, "SelectBox", shown=False)
check(8, "ScriptText", text="좋아, 춤추자.")
check(9, "ScriptText", text="내일 또 보자.")
log = prints[10]["text"]
assert log.startswith("<b>연습 첫날</b>"), log
for line in ["[미나]안녕, 왔구나!", "[미나]좋아, 춤추자.", "[미나]내일 또 보자."]:
    assert line in log, f"backlog lacks {line}"
assert "노래하자" not in log, "the other branch was played"
check(11, "ScriptText", text="")  # the episode has ended: nothing more is shown
# While the answers are shown the tap area takes no taps.
assert refused == [{"refused": "press TouchButton", "why": "TouchButton is not interactable"}], refused
print("story question: ok")
PY
