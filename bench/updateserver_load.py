#!/usr/bin/env python3
"""Load figures of the reference update server under abuse.

Starts build/bin/updateserver on 127.0.0.1 and prints:
  - how long a legitimate request waits while 300 idle connections are open,
  - how long a legitimate login (from 127.0.0.2) waits during a flood of 300
    wrong-password logins from 127.0.0.1, and the server's CPU time for it,
  - the server's peak memory while three unauthenticated 400 MB uploads
    are sent at once.

Usage: bench/updateserver_load.py [BUILD_DIR]   (default: build)
"""
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
SERVER = os.path.join(BUILD, "bin", "updateserver")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def login(port, source, password):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=120, source_address=(source, 0))
    body = f"ADMINLOGINUSER=admin&ADMINLOGINPASSWORD={password}"
    c.request("POST", "/NorvexSvr.dll/AdminLogin", body, {"Content-Type": "text/html"})
    status = c.getresponse().status
    c.close()
    return status


def main():
    if not os.access(SERVER, os.X_OK):
        sys.exit(f"{SERVER} not built")
    with tempfile.TemporaryDirectory(prefix="nvx_load_") as tmp:
        digest = subprocess.run([SERVER, "--hash-password"], input="Geheim 1\n", capture_output=True,
                                text=True, check=True).stdout.strip()
        conf = os.path.join(tmp, "srv.conf")
        with open(conf, "w") as f:
            f.write(f"storage = storage\nadmin = admin:{digest}\n")
        port_file = os.path.join(tmp, "port")
        proc = subprocess.Popen([SERVER, "--config", conf, "--port", "0", "--port-file", port_file, "--quiet"],
                                stdout=subprocess.DEVNULL)
        try:
            for _ in range(200):
                if os.path.exists(port_file):
                    break
                time.sleep(0.05)
            port = int(open(port_file).read())

            # 1. Idle connections.
            idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(300)]
            t = time.monotonic()
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
            c.request("GET", "/NorvexSvr.dll/AdminMenu?sessid=1")
            c.getresponse().read()
            waited = time.monotonic() - t
            for s in idle:
                s.close()
            print(f"300 idle connections: a request answered after {waited * 1000:.0f} ms (target <= 1000 ms)")

            # 2. Login flood.
            cpu0 = cpu_seconds(proc.pid)
            flood = [threading.Thread(target=login, args=(port, "127.0.0.1", "falsch")) for _ in range(300)]
            for th in flood:
                th.start()
            time.sleep(0.5)
            t = time.monotonic()
            status = login(port, "127.0.0.2", "Geheim%201")
            waited = time.monotonic() - t
            for th in flood:
                th.join()
            print(f"300 wrong logins: legitimate login from another address answered {status} after "
                  f"{waited * 1000:.0f} ms (target <= 1000 ms); server CPU {cpu_seconds(proc.pid) - cpu0:.1f} s")

            # 3. Unauthenticated uploads.
            peak = [rss_kb(proc.pid)]
            stop = threading.Event()

            def watch():
                while not stop.is_set():
                    peak[0] = max(peak[0], rss_kb(proc.pid))
                    time.sleep(0.02)

            def upload():
                size = 400 << 20
                head = (b"XYZ\r\nContent-Disposition: form-data; name=\"sessid\"\r\n\r\n12345\r\n"
                        b"XYZ\r\nContent-Disposition: form-data; name=\"thefile0\"; filename=\"big.bin\"\r\n\r\n")
                try:
                    s = socket.create_connection(("127.0.0.1", port))
                    s.sendall(b"POST /NorvexSvr.dll/upload HTTP/1.1\r\nHost: x\r\n"
                              b"Content-Type: multipart/form-data; boundary=XYZ\r\n"
                              + f"Content-Length: {size}\r\n\r\n".encode() + head)
                    chunk = b"\0" * (1 << 20)
                    for _ in range(400):
                        s.sendall(chunk)
                except OSError:
                    pass  # refused and closed by the server, as it should

            watcher = threading.Thread(target=watch)
            watcher.start()
            t = time.monotonic()
            senders = [threading.Thread(target=upload) for _ in range(3)]
            for th in senders:
                th.start()
            for th in senders:
                th.join()
            stop.set()
            watcher.join()
            print(f"3 unauthenticated 400 MB uploads: server peak memory {peak[0] / 1024:.1f} MB "
                  f"(target < 100 MB), done after {time.monotonic() - t:.1f} s")
        finally:
            proc.terminate()
            proc.wait()


if __name__ == "__main__":
    main()
