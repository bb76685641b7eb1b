#!/usr/bin/env bash
# Start-up against the reference server seeded with the demo content: a new player signs up
# through both pages and the name popup, reaches the intro movie, taps it and lands in "Main";
# a second run with the same data folder skips sign-up; a third with another app version
# records that version on the account.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
dir=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null; rm -rf "$dir"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"

start_demo_world "$dir"
uid=e2e-startup-signup

run() {  # run NAME [ARGS…] < drive script
  local name=$1
  shift
  "$QUORVEL_BIN" --headless --config "$dir/config.json" --data-dir "$dir/data" --log "$dir/$name.log" \
    --device-id "$uid" --drive - "$@"
}

out=$({ signup_steps 하늘 김; cat <<'DRIVE'
until IntroMovie shown 60
press IntroMovie
wait 0.2
scene
DRIVE
} | run first)
expect "$out" '"text":"김하늘"' "signature"
expect "$out" '{"scene":"Main"}' "first run"
no_refusal "$out" "first run"

out=$(run second <<'DRIVE'
until IntroMovie shown 60
print SignUpBox
press IntroMovie
wait 0.2
scene
DRIVE
)
expect "$out" '"node":"SignUpBox","shown":false' "second run"
expect "$out" '{"scene":"Main"}' "second run"
no_refusal "$out" "second run"

out=$(run third --app-version 9.8.7 <<'DRIVE'
until IntroMovie shown 60
scene
DRIVE
)
expect "$out" '{"scene":"Init"}' "third run"
account=$("$QUORVEL_SERVER_BIN" admin --db "$dir/quorvel.db" account "$uid")
expect "$account" "9.8.7" "the account after the update"
expect "$account" "하늘" "the account after the update"
echo "sign-up, log-in and version update: ok"
