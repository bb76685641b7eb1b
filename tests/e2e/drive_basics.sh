#!/usr/bin/env bash
# The real binary, headless, runs a drive script against a layout file and answers in JSON
# lines; refusals go on, a malformed action ends the run with status 2.
set -euo pipefail
: "${QUORVEL_BIN:?}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export QUORVEL_APP_DIR="$(cd "$(dirname "$0")" && pwd)/fixtures/app"
run() { "$QUORVEL_BIN" --headless --data-dir "$dir/data" --log "$dir/device.log" --device-id e2e-device "$@"; }

out=$(run --drive - <<'DRIVE'
scene
print Title
print Start
press Start
press Locked
press Hidden
press Nobody
slide Speed 2
print Speed
until Hidden shown 0.2
pref scriptspeed
DRIVE
)
echo "$out"
expect() {
  grep -qF -- "$1" <<<"$out" || { echo "missing: $1"; exit 1; }
}
expect '{"scene":"Init"}'
expect '"node":"Title"'
expect '"text":"<b>안녕하세요</b>"'
expect '"text":"시작"'
expect '{"refused":"press Locked","why":"Locked is not interactable"}'
expect '{"refused":"press Hidden","why":"Hidden is hidden"}'
expect '{"refused":"press Nobody","why":"no node named Nobody"}'
expect '"value":2.0'
expect '{"refused":"until Hidden shown 0.2","why":"timed out"}'
expect '{"pref":"scriptspeed","value":null}'
[ "$(wc -l <<<"$out")" -eq 9 ] || { echo "expected 9 lines"; exit 1; }

set +e
run --drive - <<<"print Title
fly away
print Title" >"$dir/out2" 2>"$dir/err2"
status=$?
set -e
[ "$status" -eq 2 ] || { echo "malformed action: status $status, expected 2"; exit 1; }
[ "$(wc -l <"$dir/out2")" -eq 1 ] || { echo "the run must stop at the malformed line"; exit 1; }
echo "drive basics: ok"
