#!/usr/bin/env bash
# The character room against the reference server seeded with the built demo content: an
# account with coins buys an outfit and a background, wears them, takes accessories off,
# visits another character and comes back, and starts the outfit's side story.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
dir=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; rm -rf "$dir"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"

content=$(demo_content)
start_world "$content" "$dir" e2e-room
"$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" coins e2e-room 40 >/dev/null   # 60 + 40
coins() { "$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" account e2e-room | python3 -c 'import json,sys; print(json.load(sys.stdin)["coin"])'; }
before=$(coins)

cat >"$dir/room.drive" <<'DRIVE'
until A_3_p shown 60
scene
# buy the side-story outfit, then wear it
press A_3_p
until popup2 shown
press PurchaseOk
until popup_ok shown
print popup_title
press popup_ok
wait 1
press A_3_p
wait 0.5
pref clothes_1
param A A_3_p
print SideStoryBtn
# buy and wear a background
press bg_tab
until b_1 shown
press b_1
until popup2 shown
press PurchaseOk
until popup_ok shown
press popup_ok
wait 1
press b_1
wait 1
print BackgroundObj
pref background_1
press AccOff
pref hair_1
# another character and back
press Arrow
press galleryImg1
until B_2_p shown
print nameText
print SideStoryBtn
press galleryImg0
until A_3_p shown
press A_3_p
wait 0.5
print SideStoryBtn
press SideStoryBtn
until ScriptText shown 60
wait 5
scene
print ScriptText
DRIVE

set +e
out=$("$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/device.log" \
        --device-id e2e-room --scene MyMaid --drive "$dir/room.drive")
status=$?
set -e
echo "$out"
if [ "$status" -ne 0 ]; then
  echo "quorvel ended with status $status"; tail -30 "$dir/device.log"; exit 1
fi
after=$(coins)

python3 - "$out" "$dir/device.log" "$before" "$after" "$content/scripts/s-1-3.txt" "$content/world.json" <<'PY'
import json, sys
out, log, before, after, script, world = sys.argv[1:]
lines = [json.loads(l) for l in out.splitlines() if l.strip()]
def fail(why):
    print(why); print("".join(open(log, encoding="utf-8", errors="replace").readlines()[-30:])); sys.exit(1)
refused = [l for l in lines if "refused" in l]
if refused: fail(f"refused: {refused}")
first = next(l for l in open(script, encoding="utf-8").read().split("\n") if "@" not in l)
want = [
    ({"scene": "MyMaid"}),
    ({"node": "popup_title", "text": "구매 완료"}),
    ({"pref": "clothes_1", "value": "A_3_p"}),
    ({"node": "A", "param": "A_3_p", "value": 1.0}),
    ({"node": "SideStoryBtn", "shown": True}),
    ({"node": "BackgroundObj", "sprite": "b_1"}),
    ({"pref": "background_1", "value": "b_1"}),
    ({"pref": "hair_1", "value": ""}),
    ({"node": "nameText", "text": "서윤"}),
    ({"node": "SideStoryBtn", "shown": False}),
    ({"node": "SideStoryBtn", "shown": True}),
    ({"scene": "Story"}),
    ({"node": "ScriptText", "text": first.split("]", 1)[-1]}),
]
if len(lines) != len(want): fail(f"{len(lines)} answers instead of {len(want)}: {lines}")
for i, (members, got) in enumerate(zip(want, lines)):
    for k, v in members.items():
        if got.get(k) != v: fail(f"answer {i}: {k} is {got.get(k)!r}, not {v!r}")
# The outfit and the background were each paid once, at their catalogue prices.
price = {i["item"]: i["price"] for i in json.load(open(world, encoding="utf-8"))["catalogue"]}
if int(before) - int(after) != price["A_3_p"] + price["b_1"]: fail(f"the balance went from {before} to {after}")
if " E " in open(log, encoding="utf-8", errors="replace").read(): fail("the device log shows errors")
print("room shop: ok")
PY
