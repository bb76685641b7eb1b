#!/usr/bin/env bash
# Branch coverage of the demo content: every episode played through the real client, every
# answer of every question chosen, no error logged; then a copy whose second question sits
# behind a question whose every answer jumps away, which must fail and name that question's
# answers.
set -euo pipefail
: "${QUORVEL_BIN:?}" "${QUORVEL_SERVER_BIN:?}" "${QUORVEL_SOURCE_DIR:?}"
content_bin="$(dirname "$QUORVEL_PACK_BIN")/quorvel-content"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cover() { "$content_bin" cover "$@" --client "$QUORVEL_BIN" --server "$QUORVEL_SERVER_BIN" --jobs 4; }

. "$(cd "$(dirname "$0")" && pwd)/fixtures/world.sh"
content=$(demo_content)
cover "$content" --report "$dir/report" >"$dir/out.txt" || { cat "$dir/out.txt"; exit 1; }
grep -q 'coverage: every branch reached, no error logged' "$dir/out.txt"
grep -q '^prologue: .* 6 runs' "$dir/out.txt" || { echo "the prologue's six answers took other than six runs"; cat "$dir/out.txt"; exit 1; }
grep -q '<tr class="ok"><td>m-1-1</td>' "$dir/report/coverage.html"
[ -s "$dir/report/coverage.txt" ]

cp -r "$content" "$dir/blocked"
rm "$dir/blocked/scripts/m-1-1.txt"
cat >"$dir/blocked/scripts/m-1-1.txt" <<'SCRIPT'
[하나]어디로 갈까?
질문@
답@옥상으로
스토리@m-1-2
답@연습실로
스토리@m-1-3
질문끝@
[하나]여기는 아무도 오지 못해.
질문@
답@하나
[하나]첫째 길
답@둘
[하나]둘째 길
질문끝@
SCRIPT
if cover "$dir/blocked" --episode m-1-1 --report "$dir/blocked-report" >"$dir/blocked.txt"; then
  echo "a branch behind jumps was reported as reached"; cat "$dir/blocked.txt"; exit 1
fi
grep -q 'never chosen: answer 1 "하나" (line 10)' "$dir/blocked.txt" || { cat "$dir/blocked.txt"; exit 1; }
grep -q 'never chosen: answer 2 "둘" (line 12)' "$dir/blocked.txt"
grep -q 'lines never reached: 8–1[45]' "$dir/blocked.txt" || { cat "$dir/blocked.txt"; exit 1; }
grep -q 'coverage: FAILED' "$dir/blocked.txt"
echo "content coverage: ok"
