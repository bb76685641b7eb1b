#!/usr/bin/env bash
# The main screen's notice, news box and languages against the reference server, with a world
# of two languages ("ko", "jp") and two news rows: on the first start the language panel asks,
# "jp" is chosen and kept; the news box opens by itself with its banner pictures; closed with
# the day-off toggle on, it stays closed on the next start the same day; the notice bar shows
# the server's notice, in the popup too; the FAQ button and a banner open their addresses.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
dir=$(mktemp -d)
[ -n "${KEEP:-}" ] && echo "kept: $dir"
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$dir"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"

# The demo content as links (nothing of it is written), with its own world and a "jp" picture.
content=$(demo_content)
cp -al "$content" "$dir/content"
rm "$dir/content/world.json"
cp "$content/cdn/lang/en.png" "$dir/content/cdn/lang/jp.png"
python3 - "$content/world.json" "$dir/content/world.json" <<'PY'
import json, sys
world = json.load(open(sys.argv[1], encoding="utf-8"))
world["languages"] = [{"state": "ko", "img": "lang/ko.png"}, {"state": "jp", "img": "lang/jp.png"}]
assert len(world["news"]["getNews"]) == 2
json.dump(world, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
start_world "$dir/content" "$dir"
python3 - "$dir/config.json" "$port" <<'PY'
import json, sys
config = json.load(open(sys.argv[1]))
config["banner_base"] = "http://127.0.0.1:%s/cdn/banner/" % sys.argv[2]
config["faq_url"] = "http://127.0.0.1:%s/faq" % sys.argv[2]
json.dump(config, open(sys.argv[1], "w"))
PY
uid=e2e-main-news
notice=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["notices"]["getNotice"])' "$dir/content/world.json")

run() {  # run NAME < drive script
  "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/$1.log" \
    --device-id "$uid" --drive -
}

out=$({ signup_steps 하늘 김; cat <<'DRIVE'
until IntroMovie shown 60
press IntroMovie
until LangPanel shown 20
print LangPos
press jp
until LangPanel hidden 5
pref lang
until NewsBox shown 10
wait 1
print ItemObj0
print ItemObj1
press ItemObj1
press DayOffToggle
press newsClose
pref dayoff
until newsbarText shown 5
wait 0.5
press newsbar
print popupTitleText
print popupContentText
press popupOk
press faqBtn
DRIVE
} | run first)
no_refusal "$out" "first start"
expect "$out" '"node":"LangPos","shown":true,"interactable":null,"text":null,"value":null,"sprite":null,"clip":null,"volume":null,"playing":null,"children":["ko","jp"]' "the language list"
expect "$out" '{"pref":"lang","value":"jp"}' "the chosen language"
expect "$out" '"node":"ItemObj0","shown":true,"interactable":true,"text":null,"value":1.0,"sprite":"news_stage"' "the first banner"
expect "$out" '"sprite":"news_costume"' "the second banner"
expect "$out" '{"pref":"dayoff","value":"on"}' "the day-off toggle"
expect "$out" '"text":"공지사항"' "the notice popup"
expect "$out" "\"node\":\"popupContentText\",\"shown\":true,\"interactable\":null,\"text\":\"$notice\"" "the server's notice"
expect "$(cat "$dir/first.log")" "open address (headless): http://127.0.0.1:$port/cdn/news/costume.html" "the banner's address"
expect "$(cat "$dir/first.log")" "open address (headless): http://127.0.0.1:$port/faq" "the FAQ address"
curl -sf "http://127.0.0.1:$port/faq" | grep -q "자주 묻는 질문" || { echo "no FAQ page at /faq"; exit 1; }

# The same day again: the stored language comes back without asking, the news box stays shut.
out=$(run second <<'DRIVE'
until IntroMovie shown 60
press IntroMovie
until new shown 10
wait 1.5
print LangPanel
print NewsBox
print jp
pref lang
DRIVE
)
no_refusal "$out" "second start"
expect "$out" '"node":"LangPanel","shown":false' "the second start asks no language"
expect "$out" '"node":"NewsBox","shown":false' "the news box closed for today"
expect "$out" '{"pref":"lang","value":"jp"}' "the kept language"
echo "main screen news: languages, news box, day-off, notice, FAQ: ok"
