#!/usr/bin/env python3
"""Studio call latency under hostile peers, on loopback, bounded in time.

pressure.py <port> <attack> [seconds]
  attack: none | slow (70 connections from 127.0.0.2, each sending one
  byte of a request a second, reconnecting when closed) | nonread (4
  connections pipelining CheckConnection calls and never reading).
The studio (127.0.0.1) calls CheckConnection over one kept-alive
connection for the given time (10 s by default), reconnecting after a
failure, and prints the calls, failures and latency p50/p99.
"""
import socket
import sys
import threading
import time

CALL = b"<?xml version='1.0'?><methodCall><methodName>CheckConnection</methodName><params/></methodCall>"
REQUEST = (b"POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: "
           + str(len(CALL)).encode() + b"\r\n\r\n" + CALL)


def connect(port, source=None, receive_bytes=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_bytes:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_bytes)
    if source:
        s.bind((source, 0))
    s.settimeout(2)
    s.connect(("127.0.0.1", port))
    return s


def slow_senders(port, stop):
    peers = [None] * 70
    sent = [0] * 70
    while not stop.is_set():
        for i in range(len(peers)):
            try:
                if peers[i] is None:
                    peers[i] = connect(port, "127.0.0.2")
                    peers[i].setblocking(False)
                    sent[i] = 0
                peers[i].send(REQUEST[sent[i] % 40:sent[i] % 40 + 1])
                sent[i] += 1
            except OSError:
                if peers[i] is not None:
                    peers[i].close()
                peers[i] = None
        stop.wait(1.0)
    for p in peers:
        if p is not None:
            p.close()


def non_readers(port, stop):
    peers = []
    for _ in range(4):
        p = connect(port, receive_bytes=4096)
        p.setblocking(False)
        peers.append(p)
    burst = REQUEST * 64
    while not stop.is_set():
        for p in peers:
            try:
                p.send(burst)
            except OSError:
                pass
        stop.wait(0.05)
    for p in peers:
        p.close()


def call(s):
    s.sendall(REQUEST)
    reply = b""
    while b"\r\n\r\n" not in reply:
        chunk = s.recv(65536)
        if not chunk:
            raise OSError("closed")
        reply += chunk
    head, _, body = reply.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 200"):
        raise OSError(head.split(b"\r\n")[0].decode(errors="replace"))
    length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0].split(b":")[1])
    while len(body) < length:
        chunk = s.recv(65536)
        if not chunk:
            raise OSError("closed")
        body += chunk


def main():
    port = int(sys.argv[1])
    attack = sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    stop = threading.Event()
    attacker = None
    if attack != "none":
        attacker = threading.Thread(target=slow_senders if attack == "slow" else non_readers, args=(port, stop))
        attacker.start()
        time.sleep(1.5)  # let the attack take hold before the studio comes
    latencies, failures, reasons = [], 0, {}
    studio = None
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end:
            started = time.monotonic()
            try:
                if studio is None:
                    studio = connect(port)
                    studio.settimeout(10)
                call(studio)
                latencies.append(time.monotonic() - started)
            except OSError as e:
                failures += 1
                reasons[str(e)] = reasons.get(str(e), 0) + 1
                if studio is not None:
                    studio.close()
                studio = None
                time.sleep(0.05)
    finally:
        stop.set()
        if attacker is not None:
            attacker.join()
    latencies.sort()

    def pct(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else float("nan")
    print(f"{attack}: {len(latencies)} calls answered, {failures} failed {reasons if reasons else ''}"
          f" p50 {pct(0.5):.2f} ms p99 {pct(0.99):.2f} ms")


main()
