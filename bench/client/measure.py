#!/usr/bin/env python3
"""Launch -> first dialogue line drawn, resident memory and CPU of the game client on a
dialogue screen with one animated model, in a real window under Xvfb, against the local
reference server with the demo content; optionally beside the visual-novel peer in the
same run (--peer DIR: the peer's folder with its measure.sh).

  python3 bench/client/measure.py [--build build] [--reps 3] [--window 10] [--peer DIR]

Needs xvfb-run and /usr/bin/time (Debian: xvfb, xauth, time). Installs nothing.
"""
import argparse, json, os, re, shutil, socket, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_port(port, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit(f"server did not open port {port}")


class World:
    """The reference server with the demo world, and a settings file for the client."""

    def __init__(self, build, work):
        self.build, self.work = build, work
        content = os.path.join(work, "content")
        run([os.path.join(build, "tools", "quorvel-content"), os.path.join(ROOT, "content"), content])
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert])
        server = os.path.join(build, "gameserver", "quorvel-server")
        db = os.path.join(work, "world.db")
        run([server, "admin", "--db", db, "seed", "--content", content])
        http, tls = free_port(), free_port()
        self.proc = subprocess.Popen([server, "--port", str(http), "--tls-port", str(tls), "--cert", cert, "--key", key,
                                      "--db", db, "--content", content], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wait_port(http)
        wait_port(tls)
        self.settings = os.path.join(work, "settings.json")
        with open(self.settings, "w") as f:
            json.dump({"api_base": f"https://127.0.0.1:{tls}/api/", "asset_base": f"http://127.0.0.1:{http}/cdn/",
                       "ca_file": cert}, f)
        self.data = os.path.join(work, "data")

    def client(self, extra):
        return [os.path.join(self.build, "app", "quorvel"), "--config", self.settings, "--data-dir", self.data,
                "--log", os.path.join(self.work, "device.log"), "--scene", "Story"] + extra

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def drive_file(work, name, lines):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def first_line(world, work):
    """Seconds from launch until the first frame that shows dialogue text."""
    probe = drive_file(work, "first.drive", ["print ScriptText", "wait 0.005"] * 4000)
    # As for the peer, the clock starts just before the program is started, inside Xvfb.
    stamp = os.path.join(work, "t0")
    xvfb = ["xvfb-run", "-a", "-s", "-screen 0 1280x1440x24", "bash", "-c",
            f'date +%s%N > {stamp}; exec "$@"', "run"]
    p = subprocess.Popen(xvfb + world.client(["--drive", probe]), stdout=subprocess.PIPE, text=True)
    seconds = None
    for line in p.stdout:
        if json.loads(line).get("text"):
            seconds = time.time() - int(open(stamp).read()) / 1e9
            break
    p.terminate()
    p.wait()
    return seconds


def dialogue_cpu(world, work, window):
    """CPU seconds per second and peak resident memory with the first character on stage."""
    taps = ["until ScriptText shown 30", "wait 1"] + ["press TouchButton", "wait 0.6"] * 9
    results = {}
    for label, hold in (("short", 0), ("long", window)):
        script = drive_file(work, f"cpu-{label}.drive", taps + [f"wait {hold}", "quit"])
        out = os.path.join(work, f"time-{label}.txt")
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1440x24", "/usr/bin/time", "-v", "-o", out] +
                       world.client(["--drive", script]), check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        text = open(out).read()
        user = float(re.search(r"User time \(seconds\): ([\d.]+)", text).group(1))
        system = float(re.search(r"System time \(seconds\): ([\d.]+)", text).group(1))
        rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
        results[label] = (user + system, rss)
    return (results["long"][0] - results["short"][0]) / window, results["long"][1]


def peer(folder, reps, window):
    """The peer's launch -> first line, RSS and idle dialogue CPU from its own measure.sh."""
    env = dict(os.environ, REPS=str(reps), WINDOW=str(window), ONLY="g1_deb_warm g1_idle")
    subprocess.run(["bash", os.path.join(folder, "measure.sh")], check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    summary = open(os.path.join(folder, "results", "summary.txt")).read()
    start = re.search(r"^g1_deb_warm\s+\d+\s+([\d.]+) \S+\s+\S+ \S+\s+\S+ \S+\s+(\d+)", summary, re.M)
    idle = re.search(r"^g1_idle\s+\d+\s+([\d.]+)", summary, re.M)
    return float(start.group(1)), float(start.group(2)), float(idle.group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--window", type=float, default=10)
    ap.add_argument("--peer", help="the peer's folder (a writable copy); its measure.sh runs in the same run")
    a = ap.parse_args()
    for tool in ("xvfb-run", "/usr/bin/time", "openssl"):
        if not shutil.which(tool):
            raise SystemExit(f"needs {tool}")
    work = tempfile.mkdtemp(prefix="quorvel-measure-")
    world = World(os.path.abspath(a.build), work)
    try:
        # The fourteen model bundles reach the device first, as after the first start.
        warm = drive_file(work, "warm.drive", ["until ScriptText shown 60", "wait 1", "quit"])
        run(world.client(["--headless", "--drive", warm]))
        firsts = [first_line(world, work) for _ in range(a.reps)]
        cpus, rsss = zip(*[dialogue_cpu(world, work, a.window) for _ in range(a.reps)])
    finally:
        world.close()
    ours = (statistics.median(firsts), statistics.median(rsss), statistics.median(cpus))
    print(f"client: first line {ours[0]:.3f} s, peak RSS {ours[1]:.0f} MiB, dialogue + model {ours[2]:.3f} cpu-s/s")
    if a.peer:
        theirs = peer(a.peer, a.reps, a.window)
        print(f"peer:   first line {theirs[0]:.3f} s, peak RSS {theirs[1]:.0f} MiB, static dialogue {theirs[2]:.3f} cpu-s/s")
        print(f"ratios (client / peer): first line {ours[0] / theirs[0]:.2f}, RSS {ours[1] / theirs[1]:.2f}, "
              f"CPU {ours[2] / theirs[2]:.2f}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
