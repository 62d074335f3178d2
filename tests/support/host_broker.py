#!/usr/bin/env python3
"""Starts the test servers on Linux for test programs that run under Wine.

A Windows test program cannot start the site simulator (a Linux program) itself. This broker runs
on Linux beside it, for the length of a ctest run (a fixture starts and stops it), and starts what
a test asks for over a loopback connection:

  broker: host_broker.py --info FILE [--source-dir DIR]   writes "127.0.0.1 PORT TOKEN" to FILE and
          serves until SIGTERM; with --stop FILE it stops the broker that FILE names.

Each request is one line of JSON and gets one line of JSON back; the first member "token" must be the
broker's token (a local user without it gets nothing started). Requests:

  {"op": "certs"}                     makes a throw-away CA and server certificate (make-certs.sh);
                                      answers their paths, as Windows paths ("ca", "caKey",
                                      "serverCert", "serverKey")
  {"op": "site_sim", "args": [...]}   starts tests/sim/site_sim.py with these arguments (Windows
                                      paths among them are turned into Linux ones) and its own
                                      --port 0 and --record; answers "port" and "record" (a Windows
                                      path). The simulator runs until the connection closes.
  {"op": "nginx", "root": "C:\\...", "tls": true, "serverConfig": "", "httpConfig": "",
   "workers": 1, "errorLogLevel": "warn"}
                                      starts an nginx of its own on a free loopback port, configured as
                                      tests/support/Nginx.cpp configures it on Linux; answers "port",
                                      "ca" (with TLS), "accessLog" and "errorLog" (Windows paths). It
                                      runs until the connection closes.

Paths are turned with winepath, in the Wine prefix that WINEPREFIX names.
"""
import argparse
import json
import os
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading

WINDOWS_PATH = re.compile(r"^[A-Za-z]:\\")


def winepath(flag, path):
    out = subprocess.run(["winepath", flag, path], check=True, capture_output=True, text=True).stdout
    return out.strip().replace("\r", "")


class Broker:
    def __init__(self, source_dir, work):
        self.source_dir = source_dir
        self.work = work
        self.token = secrets.token_hex(16)

    def certs(self):
        directory = tempfile.mkdtemp(prefix="certs-", dir=self.work)
        subprocess.run([os.path.join(self.source_dir, "tests/support/make-certs.sh"), directory], check=True,
                       capture_output=True)
        names = {"ca": "ca.pem", "caKey": "ca.key", "serverCert": "server.pem", "serverKey": "server.key"}
        return {key: winepath("-w", os.path.join(directory, name)) for key, name in names.items()}

    def site_sim(self, args, children):
        directory = tempfile.mkdtemp(prefix="sim-", dir=self.work)
        record = os.path.join(directory, "requests.txt")
        argv = [sys.executable, os.path.join(self.source_dir, "tests/sim/site_sim.py"), "--port", "0",
                "--record", record]
        argv += [winepath("-u", a) if WINDOWS_PATH.match(a) else a for a in args]
        errors = open(os.path.join(directory, "sim.err"), "wb")
        child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=errors, start_new_session=True)
        children.append(child)
        line = child.stdout.readline().decode("utf-8", "replace")
        found = re.search(r"site_sim listening on 127\.0\.0\.1:(\d+)", line)
        if not found:
            child.wait(5)
            with open(os.path.join(directory, "sim.err"), "rb") as err:
                raise RuntimeError("site simulator did not start: " + err.read().decode("utf-8", "replace"))
        return {"port": int(found.group(1)), "record": winepath("-w", record)}

    def nginx(self, request, children):
        prefix = tempfile.mkdtemp(prefix="nginx-", dir=self.work)
        os.makedirs(os.path.join(prefix, "temp"))
        tls = bool(request.get("tls", True))
        certs = None
        if tls:
            certs = os.path.join(prefix, "certs")
            subprocess.run([os.path.join(self.source_dir, "tests/support/make-certs.sh"), certs], check=True,
                           capture_output=True)
        root = request["root"]
        root = winepath("-u", root) if WINDOWS_PATH.match(root) else root
        workers = int(request.get("workers", 1))
        error_log, access_log = os.path.join(prefix, "error.log"), os.path.join(prefix, "access.log")
        nginx = next((c for c in ("/usr/sbin/nginx", "/usr/local/sbin/nginx") if os.path.exists(c)), "nginx")
        # A port that was free a moment ago may be taken by the time nginx binds it: try a few.
        for _ in range(5):
            probe = socket.socket()
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
            probe.close()
            lines = ["daemon off;",
                     "master_process off;" if workers <= 1 else "worker_processes %d;" % workers,
                     "pid %s/nginx.pid;" % prefix, "lock_file %s/nginx.lock;" % prefix,
                     "error_log %s %s;" % (error_log, request.get("errorLogLevel", "warn")),
                     "events { worker_connections 1024; }", "http {",
                     "    default_type application/octet-stream;",
                     "    log_format requests '$request_method $uri $status $http_range $connection';",
                     "    access_log %s requests;" % access_log]
            lines += ["    %s_temp_path %s/temp/%s;" % (k, prefix, k)
                      for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")]
            lines += ["    sendfile on;", "    keepalive_requests 100000;", request.get("httpConfig", ""),
                      "    server {", "        listen 127.0.0.1:%d%s;" % (port, " ssl" if tls else ""),
                      "        server_name localhost;"]
            if tls:
                lines += ["        ssl_certificate %s/server.pem;" % certs,
                          "        ssl_certificate_key %s/server.key;" % certs]
            lines += ["        root %s;" % root, request.get("serverConfig", ""), "    }", "}"]
            config = os.path.join(prefix, "nginx.conf")
            with open(config, "w") as out:
                out.write("\n".join(lines) + "\n")
            errors = open(os.path.join(prefix, "stderr"), "wb")
            child = subprocess.Popen([nginx, "-p", prefix + "/", "-c", config, "-e", error_log],
                                     stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
            for _ in range(200):
                if child.poll() is not None:
                    break
                try:
                    socket.create_connection(("127.0.0.1", port), 0.1).close()
                    children.append(child)
                    reply = {"port": port, "accessLog": winepath("-w", access_log),
                             "errorLog": winepath("-w", error_log)}
                    if tls:
                        reply["ca"] = winepath("-w", os.path.join(certs, "ca.pem"))
                    return reply
                except OSError:
                    threading.Event().wait(0.05)
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
        raise RuntimeError("nginx did not start: " + open(os.path.join(prefix, "stderr")).read())

    def serve_connection(self, connection):
        children = []
        try:
            reader = connection.makefile("rb")
            for line in reader:
                try:
                    request = json.loads(line)
                    if request.get("token") != self.token:
                        raise RuntimeError("wrong token")
                    if request.get("op") == "certs":
                        reply = self.certs()
                    elif request.get("op") == "nginx":
                        reply = self.nginx(request, children)
                    elif request.get("op") == "site_sim":
                        reply = self.site_sim([str(a) for a in request.get("args", [])], children)
                    else:
                        raise RuntimeError("unknown request")
                except Exception as error:  # the test sees why, and the broker serves on
                    reply = {"error": str(error)}
                connection.sendall((json.dumps(reply) + "\n").encode())
        except OSError:
            pass
        finally:
            # What the connection started ends with it: a test program that dies leaves no server.
            for child in children:
                try:
                    os.killpg(child.pid, signal.SIGTERM)
                    child.wait(5)
                except (OSError, subprocess.TimeoutExpired):
                    os.killpg(child.pid, signal.SIGKILL)
            connection.close()


def serve(info, source_dir):
    work = tempfile.mkdtemp(prefix="nimbrel-broker-")
    broker = Broker(source_dir, work)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    stopping = threading.Event()

    def stop(*_):
        stopping.set()
        listener.close()

    signal.signal(signal.SIGTERM, stop)
    with open(info + ".part", "w") as out:
        out.write("127.0.0.1 %d %s %d\n" % (listener.getsockname()[1], broker.token, os.getpid()))
    os.replace(info + ".part", info)
    try:
        while not stopping.is_set():
            try:
                connection, _ = listener.accept()
            except OSError:
                break
            threading.Thread(target=broker.serve_connection, args=(connection,), daemon=True).start()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--info", help="file the broker's address and token are written to")
    parser.add_argument("--stop", metavar="FILE", help="stop the broker that FILE names")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    args = parser.parse_args()
    if args.stop:
        try:
            with open(args.stop) as info:
                pid = int(info.read().split()[3])
            os.kill(pid, signal.SIGTERM)
            os.remove(args.stop)
        except (OSError, ValueError, IndexError):
            pass
        return
    if not args.info:
        parser.error("--info or --stop is needed")
    if os.path.exists(args.info):
        os.remove(args.info)  # an earlier run's
    # Detached from ctest's fixture, which waits only for the address file.
    if os.fork() != 0:
        for _ in range(200):
            if os.path.exists(args.info):
                return
            threading.Event().wait(0.05)
        sys.exit("host_broker: did not start")
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    serve(args.info, args.source_dir)


if __name__ == "__main__":
    main()
