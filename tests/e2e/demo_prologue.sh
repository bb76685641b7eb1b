#!/usr/bin/env bash
# Plays the demo prologue from its first line to its last through its question, headless with
# the renderer on, against the reference server seeded with the built demo content; the
# backlog must end with the prologue's last line and the device log must show no error.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
dir=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; rm -rf "$dir"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"

content=$(demo_content)
start_world "$content" "$dir"

taps() { for _ in $(seq "$1"); do printf 'press TouchButton\nwait 0.3\n'; done; }
{
  echo "until ScriptText shown 30"
  taps 45
  echo "until SelectBox shown 10"
  echo "press AnswerBox2"
  echo "wait 1"
  taps 20
  echo "shot $dir/end.png"
  echo "print logText"
} >"$dir/prologue.drive"

out=$("$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/device.log" \
      --device-id e2e-prologue --scene Story --drive "$dir/prologue.drive" | grep -v '"refused":"press TouchButton"')
echo "$out" | tail -n 3
last=$(grep -v '@' "$content/scripts/prologue.txt" | tail -n 1)
grep -qF -- "$(printf '%s' "$last" | sed 's/\\/\\\\/g')" <<<"$out" || { echo "the backlog lacks the last line: $last"; exit 1; }
# The third answer's branch was played, the first answer's was not.
python3 - "$content/scripts/prologue.txt" "$(grep -F '"node":"logText"' <<<"$out")" <<'PY'
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
log = json.loads(sys.argv[2])["text"]
def first_text_after(answer):
    starts = [i for i, l in enumerate(lines) if l.startswith("답@")]
    for l in lines[starts[answer] + 1:]:
        if "@" not in l:
            return l
chosen, other = first_text_after(2), first_text_after(0)
assert chosen in log, "the chosen branch is missing: " + chosen
assert other not in log, "another branch was played: " + other
PY
[ -s "$dir/end.png" ] || { echo "no screenshot: the renderer is not on"; exit 1; }
if grep -E ' E ' "$dir/device.log"; then echo "the device log shows errors"; exit 1; fi
if grep -q '"refused"' <<<"$out"; then echo "an action was refused"; exit 1; fi
echo "demo prologue: ok"
