#!/usr/bin/env python3
"""A loopback HTTP/2 server that answers every request with a stream that
fails in the middle of its body: a HEADERS frame (status 200), a DATA frame
with part of the body, then RST_STREAM.

Usage: h2_test_server.py CERT KEY GAP_SECONDS

Listens on 127.0.0.1 on a free port (TLS, ALPN "h2") and prints "PORT <n>"
on its first output line. With GAP_SECONDS 0 the three frames go out in one
write; otherwise that long apart. Standard library only.
"""

import socket
import ssl
import struct
import sys
import threading
import time

PREFACE = b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"
DATA, HEADERS, RST_STREAM, SETTINGS = 0x0, 0x1, 0x3, 0x4
END_HEADERS, ACK = 0x4, 0x1


def frame(kind, flags, stream, payload=b""):
    return struct.pack(">I", len(payload))[1:] + bytes([kind, flags]) + struct.pack(">I", stream) + payload


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def serve(conn, gap):
    try:
        if read_exact(conn, len(PREFACE)) != PREFACE:
            return
        conn.sendall(frame(SETTINGS, 0, 0))
        while True:
            head = read_exact(conn, 9)
            length = int.from_bytes(head[:3], "big")
            kind, flags = head[3], head[4]
            stream = int.from_bytes(head[5:9], "big") & 0x7FFFFFFF
            read_exact(conn, length)
            if kind == SETTINGS and not flags & ACK:
                conn.sendall(frame(SETTINGS, ACK, 0))
            if kind == HEADERS and flags & END_HEADERS:
                break
        # ":status: 200" is entry 8 of the static table.
        frames = [frame(HEADERS, END_HEADERS, stream, b"\x88"),
                  frame(DATA, 0, stream, b"<p>part of the body"),
                  frame(RST_STREAM, 0, stream, struct.pack(">I", 2))]
        if gap == 0:
            conn.sendall(b"".join(frames))
        else:
            for f in frames:
                conn.sendall(f)
                time.sleep(gap)
        # Keep the connection until the client is done with it.
        conn.settimeout(5)
        while conn.recv(4096):
            pass
    except (EOFError, OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def main():
    cert, key, gap = sys.argv[1], sys.argv[2], float(sys.argv[3])
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    ctx.set_alpn_protocols(["h2"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        raw, _ = listener.accept()
        try:
            conn = ctx.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        threading.Thread(target=serve, args=(conn, gap), daemon=True).start()


if __name__ == "__main__":
    main()
