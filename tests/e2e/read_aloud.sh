#!/usr/bin/env bash
# Read-aloud in the real binary (headless: the recording speech device) against the reference
# server with the demo content: the prologue in fast automatic mode through its question.
# Every line shown is spoken once, in order, to its end (automatic advance waits for it), in
# its speaker's voice from the world's character table (narration neutral, the player's lines
# in the player's chosen voice); the answers are spoken when they appear.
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

content=$(demo_content)
start_world "$content" "$dir"
mkdir -p "$dir/data"
printf '{"scriptspeed": "fast", "readaloud": "true", "playervoice": "low"}\n' >"$dir/data/prefs.json"
{
  echo "until ScriptText shown 30"
  echo "press autoBtn"
  echo "until SelectBox shown 400"
  echo "wait 30"               # the six answers are heard out
  echo "press AnswerBox2"
  echo "wait 300"              # automatic mode plays the branch and the rest to the end
  echo "said"
  echo "print logText"
} >"$dir/read.drive"
"$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/device.log" \
  --device-id e2e-read-aloud --scene Story --drive "$dir/read.drive" >"$dir/out"
if grep -E ' E ' "$dir/device.log"; then echo "the device log shows errors"; exit 1; fi
if grep '"refused"' "$dir/out"; then echo "an action was refused"; exit 1; fi

PYTHONPATH="$here/fixtures" python3 - "$content/scripts/prologue.txt" "$content/cdn/characters.json" "$dir/out" <<'PY'
import json, sys
from script_text import pattern, speaker_of, text_of
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
table = {}
for c in json.load(open(sys.argv[2], encoding="utf-8"))["characters"]:
    for n in c["names"]:
        table[n] = (c["voice"]["pitch"], c["voice"]["rate"])
rows = [json.loads(l) for l in open(sys.argv[3], encoding="utf-8") if l.strip()]
said = next(r["said"] for r in rows if "said" in r)
log = next(r["text"] for r in rows if r.get("node") == "logText")
neutral, player = (50, 175), (30, 175)
# What is shown, in order, with the voice it must be spoken in: the lines up to the question,
# its six answers, the third answer's branch, and what follows the question.
expected, branch, answers, i = [], None, [], 0
while i < len(lines):
    l = lines[i]
    if l.startswith("답@"):
        branch = 0 if branch is None else branch + 1
        answers.append(l[len("답@"):])
        if branch != 2:
            i += 1
            while i < len(lines) and not lines[i].startswith(("답@", "질문끝@")):
                i += 1
            continue
    elif l.startswith("질문끝@"):
        branch = None
    elif l.startswith("질문@"):
        expected.append(("answers", None, None))
    elif (text := text_of(l)) is not None and text.strip():
        name = speaker_of(l)
        voice = player if name == "나" else neutral if name is None else table.get(name, neutral)
        expected.append(("line", text, voice))
        assert l in log, "not shown (not in the backlog): " + l
    i += 1
flat = []
for kind, text, voice in expected:
    if kind == "answers":
        flat += [("answer", a, neutral) for a in answers]
    else:
        flat.append((kind, text, voice))
assert len(said) == len(flat), "%d utterances for %d lines and answers" % (len(said), len(flat))
voices = set()
for n, ((kind, text, voice), u) in enumerate(zip(flat, said)):
    assert pattern(text).match(u["text"]), "utterance %d: %r for %r" % (n, u["text"], text)
    assert (u["pitch"], u["rate"]) == voice, "utterance %d (%s): voice %r, not %r" % (n, text, (u["pitch"], u["rate"]), voice)
    assert u["language"] == "ko", u
    assert kind == "answer" or not u["cut"], "cut before its end: " + text
    voices.add(voice)
assert len(voices) >= 5, "too few voices: %r" % voices
print("%d utterances, %d voices, each line heard to its end" % (len(said), len(voices)))
PY
echo "read-aloud: ok"
