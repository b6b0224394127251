#!/usr/bin/env python3
"""A loopback HTTP/1.1 server for the page-fetching tests.

Usage: http_test_server.py LOG_FILE [--tls CERT KEY]

Listens on 127.0.0.1 on a free port and prints "PORT <n>" on its first
output line. Every request head it receives (request line and header fields
exactly as they came) is appended to LOG_FILE, followed by an empty line.
Standard library only.
"""

import gzip
import http.server
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib

LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestServer"
    sys_version = ""

    def log_message(self, format, *args):
        pass

    def request_head(self):
        lines = [self.requestline]
        for name, value in self.headers.items():
            lines.append("%s: %s" % (name, value))
        return "\r\n".join(lines) + "\r\n"

    def send(self, status, body, headers=(), length=None):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        head = self.request_head()
        with LOG_LOCK:
            with open(self.server.log_file, "a", encoding="utf-8", errors="surrogateescape") as f:
                f.write(head + "\r\n")
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        query = urllib.parse.parse_qs(url.query)
        page = b"<html><body><p>page</p></body></html>"

        if path.endswith("/echo"):
            self.send(200, head.encode("utf-8", "surrogateescape"), [("Content-Type", "text/plain")])
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.send(code, b"<h1>status %d</h1>" % code, [("Content-Type", "text/html")])
        elif path == "/gzip":
            enc = query.get("enc", ["gzip"])[0]
            self.send(200, gzip.compress(page), [("Content-Encoding", enc)])
        elif path == "/gzip-multi":
            self.send(200, gzip.compress(b"<p>one</p>") + gzip.compress(b"<p>two</p>"),
                      [("Content-Encoding", "gzip")])
        elif path == "/gzip-chunked":
            data = gzip.compress(page)
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in (data[:5], data[5:20], data[20:]):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        elif path == "/gzip-truncated":
            data = gzip.compress(page * 50)
            self.send(200, data[: len(data) // 2], [("Content-Encoding", "gzip")])
        elif path == "/gzip-garbage":
            self.send(200, b"this is not gzip at all", [("Content-Encoding", "gzip")])
        elif path == "/deflate":
            self.send(200, zlib.compress(page), [("Content-Encoding", "deflate")])
        elif path == "/br":
            self.send(200, b"\x8b\x02\x80raw-br-bytes\x03", [("Content-Encoding", "br")])
        elif path == "/cut":
            # Promises more than it sends, then closes the connection.
            self.send(200, b"<p>partial", length=1000)
            self.close_connection = True
        elif path == "/raw":
            # The bytes of the query's "bytes" as the whole response, then
            # the end given by "end": "close" (the connection is closed) or
            # "reset" (it is reset).
            params = dict(p.split("=", 1) for p in url.query.split("&") if "=" in p)
            self.wfile.write(urllib.parse.unquote_to_bytes(params.get("bytes", "")))
            self.wfile.flush()
            if params.get("end", "close") == "reset":
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            else:
                self.connection.shutdown(socket.SHUT_RDWR)
            self.connection.close()
            self.close_connection = True
        elif path == "/big-header":
            # "lines" header fields of "kib" KiB each, then a small page.
            kib = int(query.get("kib", ["1"])[0])
            lines = int(query.get("lines", ["1"])[0])
            fields = [("X-Filler-%d" % i, "x" * (kib * 1024)) for i in range(lines)]
            self.send(200, b"<p>after a big header</p>", fields)
        elif path == "/gzip-bomb":
            # "mib" gzip members of 1 MiB of zero bytes each.
            member = gzip.compress(bytes(1 << 20))
            self.send(200, member * int(query["mib"][0]), [("Content-Encoding", "gzip")])
        elif path.startswith("/chain/"):
            # /chain/N redirects N times (relative), then serves the page.
            n = int(path[len("/chain/"):])
            if n > 0:
                self.send(302, b"", [("Location", "/chain/%d" % (n - 1))])
            else:
                self.send(200, b"<p>end of chain</p>")
        elif path.endswith("/to"):
            # Redirects to the location given in the query, with the status
            # given (302 by default).
            code = int(query.get("code", ["302"])[0])
            self.send(code, b"<p>moved</p>", [("Location", query["loc"][0])])
        elif path == "/raw-location":
            # A Location field written byte for byte from the query's "loc".
            loc = urllib.parse.unquote_to_bytes(url.query[len("loc="):])
            self.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: " + loc +
                             b"\r\nContent-Length: 0\r\n\r\n")
            self.wfile.flush()
        elif path == "/slow":
            # A page of numbered lines in "pieces" pieces of "size" bytes,
            # "delay" ms apart, its whole length announced; with "end=cut"
            # the last piece never comes: the connection is closed instead.
            pieces = int(query.get("pieces", ["4"])[0])
            size = int(query.get("size", ["1000"])[0])
            delay = int(query.get("delay", ["200"])[0]) / 1000.0
            body = b""
            n = 0
            while len(body) < pieces * size:
                body += b"<p>line %d</p>\n" % n
                n += 1
            body = body[:pieces * size]
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            cut = query.get("end", [""])[0] == "cut"
            for i in range(pieces):
                if cut and i == pieces - 1:
                    self.connection.shutdown(socket.SHUT_RDWR)
                    self.close_connection = True
                    return
                time.sleep(delay)
                self.wfile.write(body[i * size:(i + 1) * size])
                self.wfile.flush()
        elif path == "/no-location":
            self.send(302, b"<p>no location</p>")
        else:
            self.send(200, page, [("Content-Type", "text/html")])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    log_file = sys.argv[1]
    server = Server(("127.0.0.1", 0), Handler)
    server.log_file = log_file
    if len(sys.argv) >= 5 and sys.argv[2] == "--tls":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[3], sys.argv[4])
        ctx.set_alpn_protocols(["http/1.1"])
        server.socket = ctx.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
