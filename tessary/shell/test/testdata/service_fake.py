#!/usr/bin/env python3
"""A loopback fake of the streaming service and of the maker's servers.

    service_fake.py CERT KEY SCRIPT RECORD

Serves https with the certificate on 127.0.0.1 and prints its port first.
Each request is recorded as one line of RECORD: the raw path, a tab, and
what the request carried (the JSON call's method and members in order,
each value as json.dumps writes it; or the XML-RPC method and its
parameters, the log of SendLog decoded from Base64). SCRIPT, read again for every request, is a JSON object that
maps a route to how it fails or varies:
  "404", "500"   that status
  "late"         the reply after 6 s
  "nonjson"      an HTML page
  "success1"     {"success":"1"}
  "autherror"    an error object with E_AUTHENTICATION_FAILED
  "short"        Content-Length 100, 10 bytes sent, connection closed
  "long"         Content-Length 5 before a longer body
  "brokenxml"    text/xml; charset=utf-8 on a body that does not parse
  "twochannels"  the login lists two channels (one otherwise)
  "manynetworks" the sharing capabilities enable twitter, aim and myspace
                 (only twitter otherwise); facebook is never enabled
  "badactivation" facebook's activation address is a mailto: URL
  "nolatest"     the update file lacks LatestVersion
  "ftpurl"       the update file's UpdateUrl is not http or https
  "oldversion"   the update file names 1.0
  "fault"        SendLog answers the fault 42
  "token=T"      getStreamingServerByLogin's channel token is T
  "server=U"     getStreamingServerByLogin's RTMP server is U
  "empty"        the stream key is empty
Routes: the JSON gateway's methods by name ("/json.php/<method>/<object>",
the object one percent-encoded segment), "update" (the update file),
"SendLog" (the log endpoint, XML-RPC over POST), "streamkey" (the
outside site's stream key, "/streamkey" or "/live/stream_key").
"""
import base64
import json
import ssl
import sys
import threading
import time
import urllib.parse
import xmlrpc.client
import xmlrpc.server
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CERT, KEY, SCRIPT, RECORD = sys.argv[1:5]
lock = threading.Lock()


def script(route):
    try:
        with open(SCRIPT) as f:
            return json.load(f).get(route, "")
    except (OSError, ValueError):
        return ""


def record(path, carried):
    with lock, open(RECORD, "a") as f:
        f.write(path + "\t" + carried + "\n")


def channel(n):
    return {"channelCode": "chan-%d" % n, "title": "Channel %d" % n,
            "popups": {"chat": "https://127.0.0.1/chat/%d" % n,
                       "socialstream": "https://127.0.0.1/social/%d" % n}}


def gateway_reply(method, behaviour):
    if behaviour == "success1":
        return {"success": "1"}
    if behaviour == "autherror":
        return {"error": {"code": "E_AUTHENTICATION_FAILED", "message": "Wrong user name or password"},
                "success": False}
    if method == "Broadcaster.getChannelsByLogin":
        count = 2 if behaviour == "twochannels" else 1
        return {"success": True, "sessionId": "S3ss10nS3cr3t",
                "channels": [channel(n) for n in range(1, count + 1)]}
    if method == "Glimova.getStreamingServerByLogin":
        token = behaviour[len("token="):] if behaviour.startswith("token=") else "chan1token"
        server = behaviour[len("server="):] if behaviour.startswith("server=") else "rtmp://127.0.0.1/live"
        return {"success": True, "serverUrl": "rtmp://127.0.0.1/live",
                "serverRtmpUrl": server, "channelToken": token}
    if method == "Broadcaster.getServer":
        return {"success": True, "serverUrl": "rtmp://127.0.0.1/live"}
    if method == "Broadcaster.getSharingCapabilities":
        networks = {
            "twitter": {"enabled": True, "activationUrl": "https://127.0.0.1/tw?s=%s"},
            "facebook": {"enabled": False, "activationUrl": "https://127.0.0.1/fb?s=%s&again=%s"}}
        if behaviour == "manynetworks":
            networks["aim"] = {"enabled": "yes", "activationUrl": "https://127.0.0.1/aim?s=%s"}
            networks["myspace"] = {"enabled": "1", "activationUrl": "https://127.0.0.1/ms?s=%s"}
        if behaviour == "badactivation":
            networks["facebook"]["activationUrl"] = "mailto:fb-%s@127.0.0.1"
        return {"sharingCapabilities": {"statusUpdate": networks}, "success": True}
    return {"success": True}


UPDATE = ('<?xml version="1.0" encoding="utf-8"?>\n<Update>\n'
          '%s<UpdateUrl>%s</UpdateUrl>\n<Notes>ignored</Notes>\n</Update>\n')


def update_file(behaviour):
    version = "" if behaviour == "nolatest" else "<LatestVersion>%s</LatestVersion>\n" % (
        "1.0" if behaviour == "oldversion" else "1.3.0")
    url = "ftp://127.0.0.1/vantrel.deb" if behaviour == "ftpurl" else "https://127.0.0.1/vantrel-1.3.0.deb"
    return (UPDATE % (version, url)).encode()


def send_log(product, version, log):
    if script("SendLog") == "fault":
        raise xmlrpc.client.Fault(42, "log refused")
    return "thank you"


dispatcher = xmlrpc.server.SimpleXMLRPCDispatcher(allow_none=False, encoding="utf-8")
dispatcher.register_function(send_log, "SendLog")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="text/plain", length=None, close=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        if close:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if close:
            self.close_connection = True

    def answer(self, route, body, content_type):
        behaviour = script(route)
        if behaviour in ("404", "500"):
            return self.send(int(behaviour), b"<html>failure</html>", "text/html")
        if behaviour == "late":
            time.sleep(6)
        if behaviour == "nonjson":
            return self.send(200, b"<html><body>Service down</body></html>", "text/html")
        if behaviour == "short":
            return self.send(200, body[:10], content_type, length=100, close=True)
        if behaviour == "long":
            return self.send(200, body, content_type, length=5)
        if behaviour == "brokenxml":
            return self.send(200, b"<Update><LatestVersion>1.3", "text/xml; charset=utf-8")
        self.send(200, body, content_type)

    def do_GET(self):
        parts = self.path.split("/")
        if len(parts) == 4 and parts[1] == "json.php":
            method = parts[2]
            try:
                members = json.loads(urllib.parse.unquote(parts[3]), object_pairs_hook=list)
                carried = method + " " + " ".join(
                    "%s=%s" % (name, json.dumps(value)) for name, value in members)
            except ValueError as e:
                carried = method + " unreadable: " + str(e)
            record(self.path, carried)
            reply = gateway_reply(method, script(method))
            return self.answer(method, json.dumps(reply).encode(), "text/plain; charset=utf-8")
        if self.path.startswith("/updater/"):
            record(self.path, "update")
            return self.answer("update", update_file(script("update")), "text/xml; charset=utf-8")
        if self.path.startswith("/streamkey") or self.path.startswith("/live/stream_key"):
            record(self.path, "streamkey")
            key = b"" if script("streamkey") == "empty" else b"live_0123456789abcdef"
            return self.answer("streamkey", key, "text/plain")
        record(self.path, "unknown")
        self.send(404, b"unknown")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path != "/rpc_send_log.php":
            record(self.path, "unknown")
            return self.send(404, b"unknown")
        params, method = xmlrpc.client.loads(body)
        if len(params) == 3:  # the log, decoded, in place of its Base64
            params = (params[0], params[1], base64.b64decode(params[2]).decode("utf-8", "replace"))
        record(self.path, method + " " + json.dumps(list(params)))
        reply = dispatcher._marshaled_dispatch(body)
        self.answer("SendLog", reply, "text/xml")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that give up on a late reply are expected


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
# The handshake happens on the handler threads: a silent client stalls no one.
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
print(server.server_address[1], flush=True)
server.serve_forever()
