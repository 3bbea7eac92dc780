#!/usr/bin/env python3
"""Viewers of an RTSP server driven by hand over TCP, as a network has them.

  vantrel_rtsp_viewers.py <url> together <rounds>  32 viewers from 8 loopback
      addresses play, then all drop at once (half closed, half reset), each
      round; prints how many played
  vantrel_rtsp_viewers.py <url> quick <count>      connections that play and
      close at once, 8 at a time; prints how many played
  vantrel_rtsp_viewers.py <url> slow <count>       one after another, each
      playing a second before it drops; prints how many played
  vantrel_rtsp_viewers.py <url> stall <count>      viewers that play, then read
      nothing until the program is killed; prints how many played, then
      waits
Every wait is bounded; the program exits 0 when it ran, whatever the server
answered.
"""
import socket
import struct
import sys
import threading
import time

PORT = 7070


def address(i):
    return "127.0.0.%d" % (2 + i % 8)


class Viewer:
    def __init__(self, source, receive_bytes=0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_bytes:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_bytes)
        self.sock.settimeout(5)
        self.sock.bind((source, 0))
        self.sock.connect(("127.0.0.1", PORT))
        self.sequence = 0
        self.pending = b""

    def ask(self, method, url, headers=""):
        """The answer's status and headers (0 when none came)."""
        self.sequence += 1
        request = "%s %s RTSP/1.0\r\nCSeq: %d\r\n%s\r\n" % (method, url, self.sequence, headers)
        self.sock.sendall(request.encode())
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            while self.pending.startswith(b"$") and len(self.pending) >= 4:
                length = struct.unpack(">H", self.pending[2:4])[0]
                if len(self.pending) < 4 + length:
                    break
                self.pending = self.pending[4 + length:]
            end = self.pending.find(b"\r\n\r\n")
            if end >= 0 and not self.pending.startswith(b"$"):
                head = self.pending[:end].decode(errors="replace")
                fields = dict(line.split(": ", 1) for line in head.split("\r\n")[1:] if ": " in line)
                whole = end + 4 + int(fields.get("Content-Length", "0"))
                if len(self.pending) >= whole:
                    body = self.pending[end + 4:whole].decode(errors="replace")
                    self.pending = self.pending[whole:]
                    return int(head.split(" ")[1]), fields, body
            more = self.sock.recv(65536)
            if not more:
                return 0, {}, ""
            self.pending += more
        return 0, {}, ""

    def play(self, url):
        try:
            status, fields, body = self.ask("DESCRIBE", url, "Accept: application/sdp\r\n")
            controls = [line[len("a=control:"):] for line in body.splitlines() if line.startswith("a=control:stream")]
            if status != 200 or not controls:
                return False
            base = fields.get("Content-Base", url + "/")
            status, fields, _ = self.ask("SETUP", base + controls[0], "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n")
            if status != 200:
                return False
            session = fields.get("Session", "").split(";")[0]
            return self.ask("PLAY", base, "Session: %s\r\n" % session)[0] == 200
        except OSError:
            return False

    def drop(self, reset):
        if reset:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()


def together(url, rounds):
    played = 0
    for _ in range(rounds):
        viewers = [Viewer(address(i // 4)) for i in range(32)]
        for viewer in viewers:
            # A place freed by the last round's viewers may take a moment.
            deadline = time.monotonic() + 5
            ok = viewer.play(url)
            while not ok and time.monotonic() < deadline:
                time.sleep(0.1)
                ok = viewer.play(url)
            played += 1 if ok else 0
        for i, viewer in enumerate(viewers):
            viewer.drop(i % 2 == 1)
    return played


def quick(url, count):
    played = [0]
    lock = threading.Lock()

    def work(first):
        for i in range(first, count, 8):
            try:
                viewer = Viewer(address(first))
            except OSError:
                continue
            ok = viewer.play(url)
            viewer.drop(False)
            with lock:
                played[0] += 1 if ok else 0

    workers = [threading.Thread(target=work, args=(w,)) for w in range(8)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return played[0]


def slow(url, count):
    played = 0
    for i in range(count):
        viewer = Viewer(address(i))
        if viewer.play(url):
            played += 1
            deadline = time.monotonic() + 1
            viewer.sock.settimeout(0.2)
            while time.monotonic() < deadline:
                try:
                    if not viewer.sock.recv(65536):
                        break
                except socket.timeout:
                    pass
        viewer.drop(i % 2 == 1)
    return played


def stall(url, count):
    viewers = [Viewer(address(i // 4), 4096) for i in range(count)]
    print(sum(1 for viewer in viewers if viewer.play(url)), flush=True)
    time.sleep(3600)


def main():
    url, mode, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if mode == "stall":
        stall(url, count)
        return
    print({"together": together, "quick": quick, "slow": slow}[mode](url, count))


main()
