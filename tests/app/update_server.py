#!/usr/bin/env python3
"""A throwaway update service for the update tests.

usage: update_server.py FOLDER [--http]

Makes a certificate authority and a certificate for 127.0.0.1 in FOLDER (ca.pem, server.pem),
serves HTTPS (plain HTTP with --http) on a free port of 127.0.0.1, opens a second port that
accepts connections and never answers and a third with the same service over plain HTTP, and
writes "PORT HANGPORT" to FOLDER/port when ready.
The installer offered is FOLDER/setup.bin; FOLDER/version, when present, names the offered version.
"""

import hashlib
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

folder = sys.argv[1]
plain = "--http" in sys.argv[2:]


def make_certificates():
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
        "-days", "2", "-subj", "/CN=Brenvo test CA")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key", "-out", "server.csr",
        "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf")


def setup_bytes():
    with open(os.path.join(folder, "setup.bin"), "rb") as f:
        return f.read()


def offered_version():
    try:
        with open(os.path.join(folder, "version")) as f:
            return f.read()
    except OSError:
        return "0.9.4"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def base(self):
        return ("http" if self.server.plain else "https") + "://127.0.0.1:%d" % self.server.server_port

    def answer(self, version, **extra):
        data = setup_bytes()
        value = {"version": version, "url": self.base() + "/setup",
                 "sha256": hashlib.sha256(data).hexdigest(), "size": len(data), "notes": ["Rychlejší start", "Opravy"]}
        value.update(extra)
        return json.dumps(value).encode()

    def send(self, status, body, length=None, headers=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        path = self.path
        data = setup_bytes() if os.path.exists(os.path.join(folder, "setup.bin")) else b""
        if path == "/latest":
            self.send(200, self.answer(offered_version()))
        elif path == "/same":
            self.send(200, self.answer("0.9.3"))
        elif path == "/missing":  # a valid answer, but not a 200
            self.send(404, self.answer("0.9.4"))
        elif path == "/list":
            self.send(200, b"[1, 2]")
        elif path == "/big":  # a valid newer answer over 64 KiB
            self.send(200, self.answer("0.9.4", padding="x" * 70000))
        elif path.startswith("/hop/"):
            left = int(path[5:])
            target = "/latest" if left <= 1 else "/hop/%d" % (left - 1)
            self.send(302, b"", headers=[("Location", self.base() + target)])
        elif path == "/to-http":
            self.send(302, b"", headers=[("Location", "http://127.0.0.1:%d/latest" % plain_server.server_port)])
        elif path == "/setup":
            self.send(200, data)
        elif path == "/setup-short":
            self.send(200, data[:-1])
        elif path == "/setup-long":
            self.send(200, data + b"!")
        elif path == "/setup-wrong":
            self.send(200, bytes(len(data)))
        elif path == "/setup-cut":  # promises the whole file, sends half, hangs up
            self.send(200, data[: len(data) // 2], length=len(data))
            self.close_connection = True
        elif path == "/setup-stall":  # promises the whole file, sends half, then nothing
            self.send(200, data[: len(data) // 2], length=len(data))
            time.sleep(120)
        elif path in ("/setup-endless", "/setup-slow"):  # no length, bytes until the client leaves
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            chunk = b"z" * (65536 if path == "/setup-endless" else 1024)
            try:
                while True:
                    self.wfile.write(chunk)
                    if path == "/setup-slow":
                        time.sleep(0.05)
            except OSError:
                pass
        else:
            self.send(404, b"")


def hang_forever(listener):
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def make_server(is_plain):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.plain = is_plain
    return server


# The same service without TLS, where /to-http sends its clients: it answers, so only the
# client's own refusal of the hop can make that check fail.
plain_server = make_server(True)


def main():
    if not plain:
        make_certificates()
    server = make_server(plain)
    threading.Thread(target=plain_server.serve_forever, daemon=True).start()
    if not plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    threading.Thread(target=hang_forever, args=(listener,), daemon=True).start()
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write("%d %d" % (server.server_port, listener.getsockname()[1]))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    server.serve_forever()


main()
