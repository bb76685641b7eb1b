#!/usr/bin/env bash
# Runs the server tests on PostgreSQL: a throw-away cluster (initdb, pg_ctl) in a temporary
# folder, reached over its Unix socket only, and the test program with QUORVEL_TEST_DB set.
# PostgreSQL refuses to run as root, so as root the cluster runs as the postgres user.
#   tests/gameserver/postgres.sh PROGRAM [ARGUMENTS…]     (bench/server/load.sh uses it too)
# Exit 77 (skipped) only where PostgreSQL is not installed or has no user to run as.
set -euo pipefail
program=$1
shift

bin=""
for d in "$(dirname "$(command -v initdb 2>/dev/null || echo /nonexistent/x)")" /usr/lib/postgresql/*/bin; do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bin=$d; break; fi
done
if [ -z "$bin" ]; then
  echo "SKIPPED: PostgreSQL (initdb, pg_ctl) is not installed; scripts/setup installs it"
  exit 77
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "SKIPPED: running as root and there is no postgres user to run PostgreSQL as"
    exit 77
  fi
  as_owner=(runuser -u postgres --)
fi

dir=$(mktemp -d /tmp/quorvel-pg.XXXXXX)
[ ${#as_owner[@]} -gt 0 ] && chown postgres "$dir"
stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT

"${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C -N >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log"; exit 1; }
# Test settings: no fsync (the cluster is thrown away), room for many servers' pools.
# PG_SETTINGS replaces the first part (the load test keeps PostgreSQL's durable defaults).
settings=${PG_SETTINGS-"-c fsync=off -c synchronous_commit=off -c full_page_writes=off"}
"${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-k $dir -c listen_addresses='' $settings -c max_connections=300" \
  start >/dev/null || { cat "$dir/server.log"; exit 1; }

export QUORVEL_TEST_DB="postgresql:///postgres?host=$dir&user=postgres"
"$program" "$@"
