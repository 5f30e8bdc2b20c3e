#!/usr/bin/env python3
"""Load figures of the reference update server under abuse.

Starts build/bin/updateserver on 127.0.0.1 (admin hashes at the default
cost) and, for each attack below, measures while it runs:
  - the latency of legitimate logins from 127.0.0.2 (one after the other;
    median, 95th percentile, worst, failures),
  - the server's peak resident memory.

Attacks (each for --seconds, default 30; attackers reconnect when dropped):
  none            a baseline
  slow-headers    520 connections from 127.0.0.1, a header line every 3 s
  slow-spread     the same from 33 addresses (16 each), so that the limit
                  per address does not apply
  big-bodies      unauthenticated 200 MB bodies: two to /AdminLogin, two to
                  /CheckFileCRC, and an /upload with 234 MB of fields before
                  its session field
  login-flood     wrong passwords from 50 addresses, 4 at a time each
  idle            300 idle connections (opened again when closed)

Usage: bench/updateserver_load.py [BUILD_DIR] [--server PATH] [--seconds N]
       [--attacks a,b,...]
"""
import argparse
import http.client
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BASE = "/NorvexSvr.dll"


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def login(port, source, password, timeout=60):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        body = f"ADMINLOGINUSER=admin&ADMINLOGINPASSWORD={password}"
        c.request("POST", BASE + "/AdminLogin", body, {"Content-Type": "text/html"})
        return c.getresponse().status
    finally:
        c.close()


def connect(source, port, timeout=5):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


class Attack:
    """Runs attacker threads until stopped."""

    def __init__(self):
        self.stop = threading.Event()
        self.threads = []

    def spawn(self, fn, *args):
        t = threading.Thread(target=fn, args=args, daemon=True)
        t.start()
        self.threads.append(t)

    def end(self):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=10)


def slow_headers(attack, port, sources, each, interval=3.0):
    """Connections that send one header line every `interval` seconds."""
    def run(source):
        socks = []
        line = 0
        while not attack.stop.is_set():
            while len(socks) < each and not attack.stop.is_set():
                try:
                    s = connect(source, port)
                    s.sendall(b"POST " + BASE.encode() + b"/AdminLogin HTTP/1.1\r\nHost: x\r\n")
                    s.setblocking(False)
                    socks.append(s)
                except OSError:
                    break
            attack.stop.wait(interval)
            line += 1
            alive = []
            for s in socks:
                try:
                    try:
                        if s.recv(4096) is not None:  # answered or closed: start over
                            s.close()
                            continue
                    except BlockingIOError:
                        pass
                    s.send(f"X-Line-{line}: x\r\n".encode())
                    alive.append(s)
                except OSError:
                    s.close()
            socks = alive
        for s in socks:
            s.close()
    for source in sources:
        attack.spawn(run, source)


def big_bodies(attack, port):
    def body(source, path, first):
        chunk = b"\0" * (1 << 20)
        while not attack.stop.is_set():
            try:
                s = connect(source, port)
                s.sendall(f"POST {BASE}{path} HTTP/1.1\r\nHost: x\r\nContent-Type: text/html\r\n"
                          f"Content-Length: {200 << 20}\r\n\r\n".encode() + first)
                for _ in range(200):
                    if attack.stop.is_set():
                        break
                    s.sendall(chunk)
                s.close()
            except OSError:
                pass  # refused and closed by the server
            attack.stop.wait(0.2)

    def fields(source):
        field = b"XYZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n" + b"f" * 60000 + b"\r\n"
        count = (234 << 20) // len(field)
        while not attack.stop.is_set():
            try:
                s = connect(source, port)
                s.sendall(f"POST {BASE}/upload HTTP/1.1\r\nHost: x\r\n"
                          "Content-Type: multipart/form-data; boundary=XYZ\r\n"
                          f"Content-Length: {count * len(field) + 100}\r\n\r\n".encode())
                for _ in range(count):
                    if attack.stop.is_set():
                        break
                    s.sendall(field)
                s.close()
            except OSError:
                pass
            attack.stop.wait(0.2)

    attack.spawn(body, "127.0.0.3", "/AdminLogin", b"ADMINLOGINUSER=admin&ADMINLOGINPASSWORD=")
    attack.spawn(body, "127.0.0.4", "/AdminLogin", b"ADMINLOGINUSER=admin&ADMINLOGINPASSWORD=")
    attack.spawn(body, "127.0.0.5", "/CheckFileCRC", b"sessid=1&prj=p&file=f&crc=")
    attack.spawn(body, "127.0.0.6", "/CheckFileCRC", b"sessid=1&prj=p&file=f&crc=")
    attack.spawn(fields, "127.0.0.7")


def login_flood(attack, port, addresses, each):
    def run(source):
        while not attack.stop.is_set():
            try:
                login(port, source, "falsch", timeout=30)
            except OSError:
                attack.stop.wait(0.1)
    for source in addresses:
        for _ in range(each):
            attack.spawn(run, source)


def idle(attack, port, count):
    def run():
        socks = []
        while not attack.stop.is_set():
            socks = [s for s in socks if s.fileno() >= 0]
            while len(socks) < count:
                try:
                    socks.append(connect("127.0.0." + str(200 + len(socks) % 20), port))
                except OSError:
                    break
            attack.stop.wait(1)
            for s in socks:
                s.setblocking(False)
                try:
                    if s.recv(1) == b"":
                        s.close()
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
        for s in socks:
            s.close()
    attack.spawn(run)


def measure(proc, port, seconds):
    """Legitimate logins during `seconds`, and the server's peak memory."""
    peak = [rss_kb(proc.pid)]
    done = threading.Event()

    def watch():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kb(proc.pid))
            time.sleep(0.05)

    watcher = threading.Thread(target=watch)
    watcher.start()
    latencies, failures = [], 0
    end = time.monotonic() + seconds
    while time.monotonic() < end or len(latencies) < 5:
        t = time.monotonic()
        try:
            status = login(port, "127.0.0.2", "Geheim%201")
        except OSError:
            status = 0
        latencies.append(time.monotonic() - t)
        if status != 302:
            failures += 1
        time.sleep(0.25)
    done.set()
    watcher.join()
    latencies.sort()
    p95 = latencies[min(len(latencies) - 1, int(round(0.95 * (len(latencies) - 1))))]
    return statistics.median(latencies), p95, latencies[-1], len(latencies), failures, peak[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--server")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--attacks", default="none,slow-headers,slow-spread,big-bodies,login-flood,idle")
    args = parser.parse_args()
    server = args.server or os.path.join(args.build, "bin", "updateserver")
    if not os.access(server, os.X_OK):
        sys.exit(f"{server} not built")
    with tempfile.TemporaryDirectory(prefix="nvx_load_") as tmp:
        digest = subprocess.run([server, "--hash-password"], input="Geheim 1\n", capture_output=True,
                                text=True, check=True).stdout.strip()
        conf = os.path.join(tmp, "srv.conf")
        with open(conf, "w") as f:
            f.write(f"storage = storage\nadmin = admin:{digest}\n")
        port_file = os.path.join(tmp, "port")
        proc = subprocess.Popen([server, "--config", conf, "--port", "0", "--port-file", port_file, "--quiet"],
                                stdout=subprocess.DEVNULL)
        try:
            for _ in range(200):
                if os.path.exists(port_file):
                    break
                time.sleep(0.05)
            port = int(open(port_file).read())
            print(f"{'attack':<13} {'logins':>6} {'failed':>6} {'median':>8} {'p95':>8} {'worst':>8} {'peak RSS':>9}")
            for name in args.attacks.split(","):
                attack = Attack()
                if name == "slow-headers":
                    slow_headers(attack, port, ["127.0.0.1"], 520)
                elif name == "slow-spread":
                    slow_headers(attack, port, [f"127.0.1.{i}" for i in range(1, 34)], 16)
                elif name == "big-bodies":
                    big_bodies(attack, port)
                elif name == "login-flood":
                    login_flood(attack, port, [f"127.0.2.{i}" for i in range(1, 51)], 4)
                elif name == "idle":
                    idle(attack, port, 300)
                elif name != "none":
                    sys.exit(f"unknown attack {name}")
                time.sleep(2)  # let it take hold
                median, p95, worst, n, failed, peak = measure(proc, port, args.seconds)
                attack.end()
                print(f"{name:<13} {n:>6} {failed:>6} {median * 1000:>6.0f}ms {p95 * 1000:>6.0f}ms "
                      f"{worst * 1000:>6.0f}ms {peak / 1024:>7.0f}MB", flush=True)
                time.sleep(3)  # dropped attack connections end
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()


if __name__ == "__main__":
    main()
