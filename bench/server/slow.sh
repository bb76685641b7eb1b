#!/usr/bin/env bash
# Slow-connection test of quorvel-server: hundreds of connections that send nothing and
# hundreds that send one header line every 2 s (from 127.0.1.x and 127.0.2.x, as many peers),
# and meanwhile a normal client's balance queries, each on a new connection. Prints the normal
# requests' latencies; the goal is every one under 50 ms.
#
#   bench/server/slow.sh        Env: IDLE=300 SLOW=200 SECONDS_=20 QUORVEL_SERVER_BIN
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
server="${QUORVEL_SERVER_BIN:-$root/build/gameserver/quorvel-server}"
IDLE="${IDLE:-300}" SLOW="${SLOW:-200}" SECONDS_="${SECONDS_:-20}"
[ -x "$server" ] || { echo "slow.sh: no server at $server" >&2; exit 1; }
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server" admin --db "$work/slow.db" init >/dev/null
"$server" admin --db "$work/slow.db" account-add --coins 42 u1 >/dev/null
"$server" --db "$work/slow.db" --port "$port" >"$work/server.log" 2>&1 &
pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/api/" && break; sleep 0.1; done

python3 - "$port" "$IDLE" "$SLOW" "$SECONDS_" <<'PY'
import socket, sys, threading, time, statistics
port, idle, slow, seconds = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
crowd = []
def peer(i, net):
    s = socket.socket()
    s.bind(("127.0.%d.%d" % (net, 2 + i // 50), 0))
    s.connect(("127.0.0.1", port))
    return s
for i in range(idle):
    crowd.append(peer(i, 1))
slowpeers = []
for i in range(slow):
    s = peer(i, 2)
    s.send(b"GET /api/ HTTP/1.1\r\n")
    slowpeers.append(s)
stop = time.time() + seconds
def trickle():
    n = 0
    while time.time() < stop:
        for s in slowpeers:
            try: s.send(b"X-Slow-%d: 1\r\n" % n)
            except OSError: pass
        n += 1
        time.sleep(2)
threading.Thread(target=trickle, daemon=True).start()
time.sleep(1)  # the crowd is accepted and waiting; now the normal client
times, failures = [], 0
request = b"GET /api/getuser.php?mode=getCoinInfo&uid=u1&service=quorvel HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
while time.time() < stop:
    t0 = time.perf_counter()
    try:
        c = socket.create_connection(("127.0.0.1", port), timeout=30)
        c.sendall(request)
        answer = b""
        while True:
            b = c.recv(4096)
            if not b: break
            answer += b
        c.close()
        ok = answer.endswith(b"42")
    except OSError:
        ok = False
    times.append((time.perf_counter() - t0) * 1000)
    failures += not ok
    time.sleep(0.05)
slowest = sorted(range(len(times)), key=lambda i: -times[i])[:5]
print("slowest (index: ms):", ", ".join("%d: %.0f" % (i, times[i]) for i in slowest))
times.sort()
print("normal requests: %d, failed %d, p50 %.1f ms, p99 %.1f ms, max %.1f ms (goal: all under 50 ms)" % (
    len(times), failures, statistics.median(times), times[int(len(times) * 0.99) - 1], times[-1]))
print("verdict:", "ok" if failures == 0 and times[-1] < 50 else "SLOW")
PY
