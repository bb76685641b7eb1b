#!/usr/bin/env bash
# The gallery, the main screen's attendance panel and the shop in the real binary against
# the reference server seeded with the demo content: an account with two illustrations
# opens the gallery and turns one; claims day 1 of the calendar; buys a save slot, claims a
# partner the desktop reports as installed, is sent to the store for the other and gets
# the social-page reward once. The server's account record must show each coin change.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
here="$(cd "$(dirname "$0")" && pwd)"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
. "$here/fixtures/world.sh"

uid=e2e-collection
start_demo_world "$dir" "$uid"
base="http://127.0.0.1:$port"
for ill in 101 102; do
  curl -sf -d "mode=setGallery&uid=$uid&service=quorvel&illustration=$ill&ch=1" "$base/api/set_proceed.php" | grep -qx ok
done
account() { "$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" account "$uid"; }
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$(account)" "$1"; }
start_coins=$(field coin)

cat >"$dir/config.json" <<JSON
{ "api_base": "$base/api/", "asset_base": "$base/cdn/", "attendance_image_base": "$base/cdn/attendance/",
  "company_api_base": "$base/company/", "freecoin_image_base": "$base/cdn/freecoin/",
  "social_url": "$base/social", "installed_apps": ["com.quorvel.demo.rhythm"] }
JSON

run() {  # SCENE DRIVE-TEXT → the printed lines
  printf '%s\n' "$2" >"$dir/$1.drive"
  "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/$1.log" \
    --device-id "$uid" --scene "$1" --drive "$dir/$1.drive"
}

gallery=$(run Gallery "until GalleryManager shown 60
wait 1
print GalleryList0
print GalleryList1
print GalleryList2
press GalleryList0
print OriginImage
press RotateBtn
print PortaitImage
print OriginImage
shot $dir/gallery.png
press CloseBtn
print OriginViewer")

main=$(run Main "until AttendanceBtn shown 60
press AttendanceBtn
until AttendanceUI shown 10
wait 1
print AttendanceUI/title
print days0
press days0
wait 1
print CoinText
print completePos0
print days0
print days1
press days1
wait 1
print PopupText
shot $dir/attendance.png")
after_attendance=$(field coin)

shop=$(run Shop "until ShopManager shown 60
wait 1
print CoinText
press SlotBuy
press Popup2Yes
wait 1
print PopupText
press OkBtn
press FreeTab
until free shown 10
wait 1
press com.quorvel.demo.rhythm
wait 1
print popup_content
press FreeOk
print com.quorvel.demo.rhythm
press com.quorvel.demo.puzzle
print popup_ok
press FreeOk
press TwitterBtn
wait 1
print popup_content
press FreeOk
press TwitterBtn
wait 1
print popup_content
shot $dir/shop.png")

python3 - "$gallery" "$main" "$shop" "$start_coins" "$after_attendance" "$(account)" "$dir" <<'PY'
import json, sys, glob
gallery, main, shop = ([json.loads(l) for l in s.splitlines() if l.strip()] for s in sys.argv[1:4])
start, after_att, acc, d = int(sys.argv[4]), int(sys.argv[5]), json.loads(sys.argv[6]), sys.argv[7]
def fail(why):
    print(why)
    for f in sorted(glob.glob(d + "/*.log")):
        if not f.endswith(("server.log", "seed.log")): print("==", f); print("".join(open(f, errors="replace").readlines()[-15:]))
    sys.exit(1)
def check(lines, want, what):
    got = [l for l in lines if "node" in l or "refused" in l]
    if [l for l in got if "refused" in l]: fail(f"{what}: refused: {[l for l in got if 'refused' in l]}")
    if len(got) != len(want): fail(f"{what}: {len(got)} answers instead of {len(want)}: {got}")
    for i, (members, g) in enumerate(zip(want, got)):
        for k, v in members.items():
            if g.get(k) != v: fail(f"{what} answer {i} ({g.get('node')}).{k}: {g.get(k)!r} instead of {v!r}")
check(gallery, [{"sprite": "101"}, {"sprite": "102"}, {"sprite": "gallery_empty"},
                {"node": "OriginImage", "shown": True, "sprite": "101"},
                {"node": "PortaitImage", "shown": True, "sprite": "101"}, {"shown": False}, {"shown": False}], "gallery")
check(main, [{"shown": True}, {"interactable": True}, {"node": "CoinText", "text": str(start + 5)}, {"node": "completePos0"}, {"interactable": False},
             {"interactable": True}, {"text": "출석 보상을 받지 못했습니다. 내일 다시 시도해주세요."}], "main")
stamp = [l for l in main if l.get("node") == "completePos0"][0]
if "stamp" not in json.dumps(stamp.get("children"), ensure_ascii=False): fail(f"no stamp on day 1: {stamp}")
if after_att != start + 5: fail(f"attendance: {after_att} coins instead of {start + 5}")
check(shop, [{"node": "CoinText", "text": str(after_att)}, {"text": "슬롯구매가 완료되었습니다."},
             {"text": "[용돈 획득] 받고 더 열심히 해야 한다?"}, {"interactable": False}, {"text": "지금 설치"},
             {"text": "[용돈 획득] 받고 더 열심히 해야 한다?"}, {"text": "이미 받았거나 받을 수 없는 용돈입니다."}], "shop")
if acc["slots"] != 4: fail(f"{acc['slots']} slots instead of 4")
if acc["coin"] != after_att - 12 + 20 + 10: fail(f"{acc['coin']} coins instead of {after_att - 12 + 20 + 10}")
shoplog = open(d + "/Shop.log", errors="replace").read()
if "puzzle.html" not in shoplog: fail("the store page of the partner not installed was not opened")
for f in ("Gallery.log", "Main.log", "Shop.log"):
    errors = [l for l in open(d + "/" + f, errors="replace") if " E " in l]
    if errors: fail(f"{f} shows errors: {errors[:5]}")
print("collection screens: ok")
PY
