#!/usr/bin/env bash
# Automatic mode in the real binary against the reference server with the demo content: the
# episode m-1-3 (a question, then a blank line) at each text speed to its last line, and the prologue in fast
# automatic mode through its second answer. ScriptText is sampled every 0.1 s; every text
# line must be seen complete, in order, once, and the device log must show no error.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/fixtures/world.sh"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The content preview opens the prologue: a second content folder serves m-1-3 in its place.
content=$(demo_content)
cp -r "$content" "$dir/episode"
cp "$content/scripts/m-1-3.txt" "$dir/episode/scripts/prologue.txt"
for kind in background subimg backsound effectsound; do
  cp "$content/cdn/assets/m-1-3/m-1-3-$kind" "$dir/episode/cdn/assets/prologue/prologue-$kind"
done

# samples SECONDS: print ScriptText every 0.1 s for that long.
samples() { for _ in $(seq "$(($1 * 10))"); do printf 'wait 0.1\nprint ScriptText\n'; done; }

# check SCRIPT OUT FROM ANSWER: the complete texts seen, in order, are the script's text lines
# (from line FROM on, through the branch of answer ANSWER when the script asks), each once.
check() {
  PYTHONPATH="$here/fixtures" python3 - "$@" <<'PY'
import json, sys
from script_text import pattern, text_of
script, out, start, answer = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
lines = open(script, encoding="utf-8").read().split("\n")
# The lines played: a question's chosen branch only, then what follows the question.
played, i, branch = [], start, None
while i < len(lines):
    l = lines[i]
    if l.startswith("답@"):
        k = branch = (0 if branch is None else branch + 1)
        if k != answer:
            i += 1
            while i < len(lines) and not lines[i].startswith(("답@", "질문끝@")):
                i += 1
            continue
    elif l.startswith("질문끝@"):
        branch = None
    elif (t := text_of(l)) is not None and t != "":
        played.append(t)
    i += 1
seen = []
for row in open(out, encoding="utf-8"):
    j = json.loads(row)
    if j.get("node") != "ScriptText" or not j.get("text"):
        continue
    if not seen or seen[-1] != j["text"]:
        seen.append(j["text"])
complete, at = [], 0
for s in seen:  # typed prefixes are passed over; a complete line is the next one expected
    if at < len(played) and pattern(played[at]).match(s):
        complete.append(s)
        at += 1
    elif complete and pattern(played[at - 1]).match(s):
        sys.exit("seen twice: " + s)
missing = played[at:]
if missing:
    sys.exit("never seen complete: %r (after %d of %d)" % (missing[0], at, len(played)))
print("%d lines, each seen once" % len(played))
PY
}

run() {  # run NAME CONTENT SPEED DRIVE
  local name=$1 content=$2 speed=$3 drive=$4
  mkdir -p "$dir/$name"
  printf '{"scriptspeed": "%s"}\n' "$speed" >"$dir/$name/prefs.json"
  "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/$name" --log "$dir/$name.log" \
    --device-id "e2e-auto-$name" --scene Story --drive "$drive" >"$dir/$name.out"
  if grep -E ' E ' "$dir/$name.log"; then echo "$name: the device log shows errors"; exit 1; fi
  if grep '"refused"' "$dir/$name.out"; then echo "$name: an action was refused"; exit 1; fi
}

start_world "$dir/episode" "$dir"
for speed in fast normal slow; do
  {
    echo "until ScriptText shown 30"
    echo "press autoBtn"
    [ "$speed" = fast ] || echo "press autoSpeed3"
    samples 40           # on to its question, where automatic mode waits for the answer
    echo "press AnswerBox0"
    samples 80
  } >"$dir/episode-$speed.drive"
  run "episode-$speed" "$dir/episode" "$speed" "$dir/episode-$speed.drive"
  printf 'm-1-3 %s: ' "$speed"
  check "$content/scripts/m-1-3.txt" "$dir/episode-$speed.out" 0 0
done
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""

start_world "$content" "$dir"
{
  echo "until ScriptText shown 30"
  echo "press autoBtn"
  echo "until SelectBox shown 120"
  echo "press AnswerBox1"
  samples 60
} >"$dir/prologue.drive"
# Before the question the fast advance already ran: the samples start after the answer.
run prologue "$content" fast "$dir/prologue.drive"
answer_at=$(grep -n '^답@' "$content/scripts/prologue.txt" | sed -n 2p | cut -d: -f1)
printf 'prologue, answer 2: '
check "$content/scripts/prologue.txt" "$dir/prologue.out" "$((answer_at - 1))" 0
echo "automatic mode: ok"
