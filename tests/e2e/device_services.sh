#!/usr/bin/env bash
# Device services against the reference server seeded with the demo content: an app older
# than push_min_version is frozen in start-up behind the update popup, whose button opens the
# store and ends the run; a current app signs up, its push token reaches the account, the main
# screen shows the house banner; a new game from the main screen, where both capture buttons
# save the view. No run's device log shows an error.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
dir=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; rm -rf "$dir"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"

start_demo_world "$dir"
admin() { "$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" "$@"; }
admin setting push_min_version 1.5 >/dev/null
store=$(admin setting push_store_url)
uid=e2e-device-services
mkdir -p "$dir/home"

run() {  # run NAME [ARGS…] < drive script
  local name=$1
  shift
  env -u XDG_CONFIG_HOME HOME="$dir/home" "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" \
    --log "$dir/$name.log" --device-id "$uid" --drive - "$@"
}
expect() {  # expect OUTPUT TEXT WHAT
  grep -qF -- "$2" <<<"$1" || { echo "$3: no $2 in"; echo "$1"; exit 1; }
}

# An older app: frozen in start-up; the button opens the store and the run ends there.
out=$(run old --app-version 1.4 <<'DRIVE'
until UpdatePopup shown 30
scene
press UpdateBtn
wait 1
print UpdatePopup
DRIVE
)
expect "$out" '{"scene":"Init"}' "older app"
[ "$(grep -c . <<<"$out")" -eq 1 ] || { echo "older app: the run went on after the update button"; echo "$out"; exit 1; }
grep -qF -- "${store##* }" "$dir/old.log" || { echo "older app: the log does not name the store address"; exit 1; }

# A current app: sign-up, the token on the account, the house banner on the main screen.
out=$(run current --app-version 1.5 <<'DRIVE'
until SignUpBox shown 60
press Consent1
press Consent2
press Submit
press NickButton
type first 하늘
type last 김
press NickOk
press Submit2
until IntroMovie shown 60
press IntroMovie
wait 0.2
scene
until AdBanner shown 10
print AdBanner
DRIVE
)
expect "$out" '{"scene":"Main"}' "current app"
expect "$out" '"sprite":"house_banner"' "the banner"
account=$(admin account "$uid")
expect "$account" '"push_token":true' "the account"

# A new game from the main screen: a direct capture into the pictures folder and one into
# the gallery.
out=$(run story --app-version 1.5 <<'DRIVE'
until IntroMovie shown 60
press IntroMovie
until new shown 10
press new
until ScriptText shown 60
scene
press captureBtn
wait 1
press albumCaptureBtn
until capturePreview shown 5
print capturePreview
DRIVE
)
expect "$out" '{"scene":"Story"}' "the new game"
expect "$out" '"node":"capturePreview","shown":true' "the gallery capture"
if grep -q '"refused"' <<<"$out"; then echo "story: a step was refused"; echo "$out"; exit 1; fi
shots=("$dir"/home/Pictures/quorvel/quorvel_*.png)
[ "${#shots[@]}" -eq 1 ] && [ -f "${shots[0]}" ] || { echo "no direct capture in $dir/home/Pictures/quorvel"; ls -R "$dir/home"; exit 1; }
python3 - "${shots[0]}" <<'PY'
import struct, sys
head = open(sys.argv[1], "rb").read(26)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h = struct.unpack(">II", head[16:24])
assert (w, h) == (720, 1280), (w, h)
assert head[24] == 8 and head[25] == 2, "not 8-bit RGB"
PY
# No errors at all in any run's device log.
for log in old current story; do
  [ -s "$dir/$log.log" ] || { echo "the $log run wrote no device log"; exit 1; }
  if grep -E ' E ' "$dir/$log.log"; then echo "the $log run's device log shows errors"; exit 1; fi
done
echo "device services: ok"
