#!/usr/bin/env python3
"""Launch -> first frame, launch -> first dialogue line drawn, resident memory and CPU of the
game client on a dialogue screen with one animated model, in a real window under Xvfb,
against the local reference server with the demo content; optionally beside the
visual-novel peer in the same run (--peer DIR: the peer's folder with its measure.sh; it
runs in a copy).

  python3 bench/client/measure.py [--build build] [--reps 3] [--window 10] [--peer DIR]

Prints the load average before and after, every run, the medians, and the ratios to the
peer's best run of each figure (its fastest first line, its smallest memory and CPU): the
peer varies a lot from run to run. The machine must be quiet (no build running).
Needs xvfb-run and /usr/bin/time (Debian: xvfb, xauth, time). Installs nothing.
"""
import argparse, json, os, re, shutil, signal, socket, statistics, subprocess, sys, tempfile, time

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


def load_average():
    return "load average " + " ".join(f"{v:.2f}" for v in os.getloadavg())


def first_line(world, work):
    """Seconds from launch until the first frame, and until the first frame that shows dialogue
    text. The driver acts at the end of a frame, once it is shown: its first answer comes right
    after the first frame, and the line is seen in the frame that shows it."""
    probe = drive_file(work, "first.drive", ["print ScriptText", "wait 0.005"] * 4000)
    # As for the peer, the clock starts just before the program is started, inside Xvfb.
    stamp = os.path.join(work, "t0")
    xvfb = ["xvfb-run", "-a", "-s", "-screen 0 1280x1440x24", "bash", "-c",
            f'date +%s%N > {stamp}; exec "$@"', "run"]
    # A session of its own: xvfb-run's Xvfb ends with the group, not only xvfb-run itself.
    p = subprocess.Popen(xvfb + world.client(["--drive", probe]), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, start_new_session=True)
    frame = seconds = None
    try:
        for line in p.stdout:
            now = time.time()
            started = int(open(stamp).read()) / 1e9
            if frame is None:
                frame = now - started
            if json.loads(line).get("text"):
                seconds = now - started
                break
    finally:
        end_group(p)
    return frame, seconds


def end_group(p):
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
    # xvfb-run's Xvfb may outlive its parent by a moment.
    for _ in range(50):
        try:
            os.killpg(p.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    os.killpg(p.pid, signal.SIGKILL)


def dialogue_cpu(world, work, window):
    """CPU seconds per second and peak resident memory with the first character on stage."""
    taps = ["until ScriptText shown 30", "wait 1"] + ["press TouchButton", "wait 0.6"] * 9
    results = {}
    for label, hold in (("short", 0), ("long", window)):
        script = drive_file(work, f"cpu-{label}.drive", taps + [f"wait {hold}", "quit"])
        out = os.path.join(work, f"time-{label}.txt")
        p = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1440x24", "/usr/bin/time", "-v", "-o", out] +
                             world.client(["--drive", script]), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            if p.wait() != 0:
                raise SystemExit(f"the client run {label} failed")
        finally:
            end_group(p)
        text = open(out).read()
        user = float(re.search(r"User time \(seconds\): ([\d.]+)", text).group(1))
        system = float(re.search(r"System time \(seconds\): ([\d.]+)", text).group(1))
        rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
        results[label] = (user + system, rss)
    return (results["long"][0] - results["short"][0]) / window, results["long"][1]


def peer(folder, work, reps, window):
    """The peer's runs from its own measure.sh, in a copy of its folder: a list of
    (first line s, peak RSS MiB) for the start-up runs and of cpu-s/s for the dialogue ones."""
    copy = os.path.join(work, "peer")
    shutil.copytree(folder, copy, symlinks=True)
    for d, _, files in os.walk(copy):
        for f in files + ["."]:
            os.chmod(os.path.join(d, f), 0o755 if f == "." or f.endswith((".sh", ".py")) else 0o644)
    env = dict(os.environ, REPS=str(reps), WINDOW=str(window), ONLY="g1_deb_warm g1_idle")
    subprocess.run(["bash", os.path.join(copy, "measure.sh")], check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    results = os.path.join(copy, "results")

    def runs(case):
        d = os.path.join(results, case)
        for rep in sorted({f.split(".")[0] for f in os.listdir(d) if f.endswith(".jsonl")}, key=int):
            events = {}
            for line in open(os.path.join(d, rep + ".jsonl")):
                try:
                    e = json.loads(line)
                except ValueError:
                    continue
                events[e.get("event")] = e
            rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(os.path.join(d, rep + ".time")).read())
            yield events, int(rss.group(1)) / 1024 if rss else None

    starts = [(e["first_dialogue_frame"].get("t_first_frame"), e["first_dialogue_frame"]["t_first_dialogue"], rss)
              for e, rss in runs("g1_deb_warm") if "first_dialogue_frame" in e]
    idles = [(e["window_end"]["cpu_per_wall"], rss) for e, rss in runs("g1_idle") if "window_end" in e]
    if not starts or not idles:
        raise SystemExit("the peer's runs gave no figures (see its results/)")
    return starts, idles


def fmt(v, digits=3):
    return "-" if v is None else f"{v:.{digits}f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--window", type=float, default=10)
    ap.add_argument("--peer", help="the peer's folder; its measure.sh runs on a copy in the same run")
    a = ap.parse_args()
    for tool in ("xvfb-run", "/usr/bin/time", "openssl"):
        if not shutil.which(tool):
            raise SystemExit(f"needs {tool}")
    print(f"before: {load_average()}, {os.cpu_count()} cores", flush=True)
    work = tempfile.mkdtemp(prefix="quorvel-measure-")
    world = World(os.path.abspath(a.build), work)
    try:
        # The fourteen model bundles reach the device first, as after the first start.
        warm = drive_file(work, "warm.drive", ["until ScriptText shown 60", "wait 1", "quit"])
        run(world.client(["--headless", "--drive", warm]))
        starts = []
        for i in range(a.reps):
            starts.append(first_line(world, work))
            print(f"client start-up run {i + 1}: first frame {fmt(starts[-1][0])} s, first line {fmt(starts[-1][1])} s"
                  f" ({load_average()})", flush=True)
        windows = []
        for i in range(a.reps):
            windows.append(dialogue_cpu(world, work, a.window))
            print(f"client dialogue run {i + 1}: {windows[-1][0]:.3f} cpu-s/s, peak RSS {windows[-1][1]:.0f} MiB"
                  f" ({load_average()})", flush=True)
    finally:
        world.close()
    if any(s is None for pair in starts for s in pair):
        raise SystemExit("a start-up run showed no dialogue line")
    frame = statistics.median(s[0] for s in starts)
    first = statistics.median(s[1] for s in starts)
    cpu = statistics.median(w[0] for w in windows)
    rss = statistics.median(w[1] for w in windows)
    print(f"client (medians): first frame {frame:.3f} s, first line {first:.3f} s, peak RSS {rss:.0f} MiB, "
          f"dialogue + model {cpu:.3f} cpu-s/s")
    if a.peer:
        starts, idles = peer(a.peer, work, a.reps, a.window)
        for i, (f, d, m) in enumerate(starts):
            print(f"peer start-up run {i + 1}: first frame {fmt(f)} s, first line {d:.3f} s, peak RSS {fmt(m, 0)} MiB")
        for i, (c, m) in enumerate(idles):
            print(f"peer dialogue run {i + 1}: {c:.3f} cpu-s/s, peak RSS {fmt(m, 0)} MiB")
        best_first = min(d for _, d, _ in starts)
        best_rss = min(m for _, _, m in starts if m is not None)
        best_cpu = min(c for c, _ in idles)
        print(f"peer (best runs): first line {best_first:.3f} s, peak RSS {best_rss:.0f} MiB, "
              f"static dialogue {best_cpu:.3f} cpu-s/s")
        print(f"ratios (client median / peer best): first line {first / best_first:.2f}, RSS {rss / best_rss:.2f}, "
              f"CPU {cpu / best_cpu:.2f}")
    print(f"after: {load_average()}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
