# A stand-in presenter on loopback that answers every call with one canned
# scenario: a good screen, or one of the hostile replies a presenter source
# must refuse. Prints its port, then serves until killed (or 120 s pass).
import http.server
import re
import socketserver
import subprocess
import sys
import threading

scenario = sys.argv[1]
W, H = 64, 48


def make_jpeg(width, height):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(((x * 4) & 255, (y * 5) & 255, 128))
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(rows)
    return subprocess.run(["cjpeg", "-quality", "95"], input=ppm, capture_output=True, check=True).stdout


JPEG = make_jpeg(W, H)
if len(sys.argv) > 2:
    open(sys.argv[2], "wb").write(JPEG)


def rect(l, t, r, b):
    return "%d,%d,%d,%d" % (l, t, r, b)


def response(fields):
    return "<response " + " ".join('%s="%s"' % (k, v) for k, v in fields) + "/>"


def snapshot():
    fields = [("error", 0), ("rect", rect(0, 0, W - 1, H - 1)), ("instance", 7),
              ("next_sequence_id", 1), ("picture", "cid:id_snapshot_image"),
              ("section_rect_1", rect(0, 0, W - 1, H - 1))]
    parts = [JPEG]
    if scenario == "wide":
        fields[1] = ("rect", rect(0, 0, 2100, H - 1))
    elif scenario == "huge":
        fields[1] = ("rect", rect(0, 0, 2147483647, 2147483647))
    elif scenario == "wrongsize":
        fields[5] = ("section_rect_1", rect(0, 0, W // 2 - 1, H // 2 - 1))
    elif scenario == "outside":
        fields[5] = ("section_rect_1", rect(W, H, 2 * W - 1, 2 * H - 1))
    elif scenario in ("rowbytes", "hugecursor", "good"):
        fields += [("mouse_location", "4,4"), ("mouse_id", 3)]
    return response(fields), parts


def mouse():
    width, height, rowbytes = 8, 8, 32
    if scenario == "rowbytes":
        rowbytes = 4 * width - 4
    elif scenario == "hugecursor":
        width = height = 2147483647
    fields = [("error", 0), ("instance", 7), ("width", width), ("height", height),
              ("rowbytes", rowbytes), ("colorspace", 0x62677261), ("section_rect_1", rect(0, 0, 7, 7)),
              ("mouse_shape", "cid:id_mouse_shape")]
    return response(fields), [bytes([0, 0, 255, 255]) * 64]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out as two writes

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        method = re.search(r"<methodName>([^<]*)</methodName>", body)
        method = method.group(1).lower() if method else ""
        if method == "checkconnection":
            xml = "<?xml version='1.0'?><methodResponse><params><param><value><string>1.0.5</string></value></param></params></methodResponse>"
            self.send_body(xml.encode(), "text/xml", True)
            return
        xml, parts = mouse() if method == "snapshotmouse" else snapshot()
        boundary = "B0undary"
        out = b"--" + boundary.encode() + b"\r\nContent-Type: text/xml; charset=UTF-8\r\n\r\n" + xml.encode()
        for part in parts:
            out += b"\r\n--" + boundary.encode() + b"\r\nContent-Type: image/jpg\r\nContent-ID: <id_snapshot_image>\r\n\r\n" + part
        out += b"\r\n--" + boundary.encode() + b"--\r\n"
        ctype = 'multipart/related; type="text/xml"; boundary=' + boundary
        self.send_body(out, ctype, scenario != "nolength")

    def send_body(self, data, ctype, with_length):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        if with_length:
            self.send_header("Content-Length", str(len(data)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
