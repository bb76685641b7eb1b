# Holds N kept-alive connections open to a server on loopback: each asks for one balance,
# reads the answer and then sends nothing more. Prints "ready N" once all are open, then waits
# to be ended. The connections come from 127.0.3.x, 127.0.4.x, … so that no source address
# runs out of ports.   python3 bench/server/idle.py PORT N
import resource
import socket
import sys
import time

port, n = int(sys.argv[1]), int(sys.argv[2])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, n + 100)), hard))
request = b"GET /api/getuser.php?mode=getCoinInfo&uid=u1&service=quorvel HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
held = []
for i in range(n):
    s = socket.socket()
    s.bind(("127.0.%d.%d" % (3 + i // 250, 2 + i % 250), 0))
    s.connect(("127.0.0.1", port))
    s.sendall(request)
    held.append(s)
for s in held:
    s.settimeout(30)
    if not s.recv(4096).startswith(b"HTTP/1.1 200"):
        sys.exit("idle.py: a connection got no answer")
print("ready", len(held), flush=True)
time.sleep(24 * 3600)
