#!/usr/bin/env bash
# The in-story menu against the reference server over the demo content: a new game saved into
# slot 1 through the menu; the settings panel of the story (music volume, fast text, the social
# page, a name change for 12 of 60 coins); leaving to the main screen through "Home"; then a new
# story continued from slot 1 through the menu's load list, which shows the saved line again.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
dir=$(mktemp -d)
[ -n "${KEEP:-}" ] && echo "kept: $dir"
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$dir"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"

uid=e2e-in-story-menu
start_demo_world "$dir" "$uid"
admin() { "$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" "$@"; }

out=$({ new_game_steps; cat <<'DRIVE'
wait 2
press TouchButton
wait 2
press TouchButton
wait 2
print ScriptText
DRIVE
menu_save_steps 1; cat <<'DRIVE'
press BackBtn
press MenuBtn
press Menulist/settingBtn
slide backvolslider 0.3
press fastbtn
pref backvol
pref scriptspeed
press twitterBtn
press nickBtn
type firstField 봄
type lastField 한
press NickOk
until username_popup shown 5
press usernameOk
wait 2
print placeholder
press BackBtn
press MenuBtn
press Menulist/homeBtn
press Popup2Ok
until new shown 20
scene
press new
until ScriptText shown 60
wait 2
press MenuBtn
press Menulist/loadBtn
wait 1
print LoadUI/slotObj1/name
press LoadUI/slotObj1
press LoadUI/popup2Yes
until lodintUI1 hidden 60
until lodintUI2 hidden 60
wait 2
press TouchButton
wait 3
print ScriptText
scene
DRIVE
} | "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/device.log" \
  --device-id "$uid" --drive -)
no_refusal "$out" "the run"
expect "$out" '{"pref":"backvol","value":"0.3"}' "the music volume"
expect "$out" '{"pref":"scriptspeed","value":"fast"}' "the text speed"
expect "$out" '"node":"placeholder","shown":true,"interactable":null,"text":"한봄"' "the new name"
expect "$out" '{"scene":"Main"}' "leaving through Home"
expect "$out" '"node":"name","shown":true,"interactable":null,"text":"프롤로그 - 새 코치의 첫날"' "the menu's load list"
social=$(grep -F "OpenSite: " "$dir/device.log" || true)
expect "$social" "OpenSite: http://127.0.0.1:$port/social" "the social page (social_url)"
account=$(admin account "$uid")
expect "$account" '"coin":48' "the account after the name change"
expect "$account" '"first_name":"봄","last_name":"한"' "the account after the name change"
python3 - "$out" "$port" "$dir/device.log" <<'PY'
import json, sys, urllib.request
out, port, log = sys.argv[1], sys.argv[2], sys.argv[3]
rows = [json.loads(l) for l in out.splitlines() if l.strip()]
# The line as saved under the old name, shown again under the new one.
lines = [r["text"] for r in rows if r.get("node") == "ScriptText"]
if len(lines) != 2 or not lines[0] or "김테스트" not in lines[0] or lines[0].replace("김테스트", "한봄") != lines[1]:
    sys.exit("the saved line is not shown again after loading: %r" % lines)
if [r["scene"] for r in rows if "scene" in r] != ["Main", "Story"]:
    sys.exit("scenes: %r" % [r for r in rows if "scene" in r])
for path, title in (("/social", "공식 SNS"), ("/support", "고객센터")):
    page = urllib.request.urlopen("http://127.0.0.1:%s%s" % (port, path)).read().decode()
    if "<h1>%s</h1>" % title not in page:
        sys.exit("the reference server's %s page: %r" % (path, page[:200]))
errors = [l for l in open(log, encoding="utf-8", errors="replace") if " E " in l]
if errors:
    sys.exit("the device log shows errors: %r" % errors[:3])
PY
echo "in-story menu: save, settings, name change, home, load: ok"
