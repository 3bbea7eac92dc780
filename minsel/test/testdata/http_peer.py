#!/usr/bin/env python3
"""A loopback HTTP/1.1 peer for the client session tests.

Prints its port, then serves until killed; with "--tls CERT KEY" it
speaks https with that certificate. Paths:
  /ok            200 with a Content-Length
  /404           404 with a small body
  /stall         accepts the request and never answers
  /truncated     announces 100 bytes, sends 10, closes
  /nolength      a body without Content-Length, ended by closing
  /cut           200 text/xml: an XML-RPC reply cut after its first value,
                 whole as far as its Content-Length goes
  /large?n=N     N bytes with a Content-Length
  /announce      announces 2 GB, sends 10 bytes, closes
  /wsse          200 "digest ok" when X-WSSE carries a digest that matches
                 user "anna" and password "secret" and a nonce not seen
                 before, else 401 with the reason
  /auth          echoes the Authorization and X-WSSE headers it got
  /to-other      302 to /auth on "localhost" (another host name)
  /to-same       302 to /auth on this origin
  /to-ftp        302 to an ftp:// URL
  /stats         "connections=N": connections accepted so far
  /to?code=C&url=U  status C (301, 302, 303, 307, 308) to the URL U
  /echo          what arrived: the method, the body, its Content-Type and
                 the Authorization and X-WSSE headers, one "name=value" a line
"""
import base64
import hashlib
import socketserver
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
connections = 0
nonces = set()


def check_wsse(header):
    if not header.startswith("UsernameToken "):
        return "no token"
    fields = {}
    for part in header[len("UsernameToken "):].split(", "):
        name, _, value = part.partition("=")
        fields[name] = value.strip('"')
    raw_nonce = base64.b64decode(fields.get("Nonce", ""))
    expected = base64.b64encode(hashlib.sha1(
        raw_nonce + fields.get("Created", "").encode() + b"secret").digest()).decode()
    if fields.get("Username") != "anna":
        return "user"
    if fields.get("PasswordDigest") != expected:
        return "digest"
    with lock:
        if raw_nonce in nonces:
            return "nonce replayed"
        nonces.add(raw_nonce)
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        global connections
        with lock:
            connections += 1
        super().setup()

    def log_message(self, *args):
        pass

    def reply(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.body = self.rfile.read(length)
        self.route()

    def do_GET(self):
        self.body = b""
        self.route()

    def route(self):
        path, _, query = self.path.partition("?")
        host = self.server.server_address
        if path == "/ok":
            self.reply(200, b"hello")
        elif path == "/404":
            self.reply(404, b"not here")
        elif path == "/stall":
            time.sleep(30)
        elif path in ("/truncated", "/announce"):
            self.send_response(200)
            self.send_header("Content-Length", "100" if path == "/truncated" else "2000000000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"<a>no length</a>")
            self.close_connection = True
        elif path == "/cut":
            body = b"<?xml version=\"1.0\"?><methodResponse><params><param><value><string>yes</string></value>"
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif path == "/large":
            self.reply(200, b"x" * int(query.split("=")[1]))
        elif path == "/wsse":
            problem = check_wsse(self.headers.get("X-WSSE", ""))
            if problem is None and self.headers.get("Authorization") != 'WSSE profile="UsernameToken"':
                problem = "authorization"
            self.reply(200 if problem is None else 401, (problem or "digest ok").encode())
        elif path == "/auth":
            text = "authorization=%s\nx-wsse=%s\n" % (
                self.headers.get("Authorization", ""), self.headers.get("X-WSSE", ""))
            self.reply(200, text.encode())
        elif path in ("/to-other", "/to-same", "/to-ftp"):
            target = {"/to-other": "http://localhost:%d/auth" % host[1],
                      "/to-same": "/auth", "/to-ftp": "ftp://127.0.0.1/x"}[path]
            self.reply(302, b"", [("Location", target)])
        elif path == "/to":
            fields = urllib.parse.parse_qs(query)
            self.reply(int(fields["code"][0]), b"", [("Location", fields["url"][0])])
        elif path == "/echo":
            text = "method=%s\nbody=%s\ncontent-type=%s\nauthorization=%s\nx-wsse=%s\n" % (
                self.command, self.body.decode(errors="replace"), self.headers.get("Content-Type", ""),
                self.headers.get("Authorization", ""), self.headers.get("X-WSSE", ""))
            self.reply(200, text.encode())
        elif path == "/stats":
            with lock:
                self.reply(200, ("connections=%d" % connections).encode())
        else:
            self.reply(404, b"unknown")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that give up on /stall are expected


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) == 4 and sys.argv[1] == "--tls":
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
