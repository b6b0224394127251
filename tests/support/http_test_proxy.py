#!/usr/bin/env python3
"""A loopback proxy for the page-fetching tests.

Usage: http_test_proxy.py LOG_FILE HTTP_PORT TLS_PORT [--socks5] [--tls CERT KEY]

Listens on 127.0.0.1 on a free port and prints "PORT <n>" on its first
output line. Whatever host a client asks for, the proxy connects to the
loopback test server on HTTP_PORT (plain requests, and tunnels to port 80)
or TLS_PORT (tunnels to any other port). What it receives is appended to
LOG_FILE: each request head exactly as it came (then an empty line), or
"SOCKS5 CONNECT host:port" in SOCKS5 mode.

As an HTTP proxy it forwards absolute-form requests in origin form and
tunnels CONNECT requests. With --socks5 it is a SOCKS5 server without
authentication. With --tls it talks TLS to its clients. Standard library only.
"""

import socket
import socketserver
import ssl
import struct
import sys
import threading

LOG_LOCK = threading.Lock()


def log(server, text):
    with LOG_LOCK:
        with open(server.log_file, "ab") as f:
            f.write(text)


def pipe(a, b):
    """Copies bytes from a to b until a closes, then shuts b down."""
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    try:
        b.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def tunnel(client, upstream):
    t = threading.Thread(target=pipe, args=(upstream, client), daemon=True)
    t.start()
    pipe(client, upstream)
    t.join()


class Reader:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def head(self):
        while b"\r\n\r\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buf += data
        head, _, self.buf = self.buf.partition(b"\r\n\r\n")
        return head + b"\r\n"

    def exactly(self, n):
        while len(self.buf) < n:
            data = self.sock.recv(65536)
            if not data:
                break
            self.buf += data
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def readn(self, n):
        while len(self.buf) < n:
            data = self.sock.recv(65536)
            if not data:
                raise OSError("short read")
            self.buf += data
        out, self.buf = self.buf[:n], self.buf[n:]
        return out


def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip())
    return 0


class HttpProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        reader = Reader(client)
        while True:
            head = reader.head()
            if head is None:
                return
            log(self.server, head + b"\r\n")
            lines = head.split(b"\r\n")
            method, target, version = lines[0].split(b" ", 2)
            if method == b"CONNECT":
                port = int(target.rsplit(b":", 1)[1])
                up_port = self.server.http_port if port == 80 else self.server.tls_port
                upstream = socket.create_connection(("127.0.0.1", up_port))
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                if reader.buf:
                    upstream.sendall(reader.buf)
                tunnel(client, upstream)
                upstream.close()
                return
            # Absolute form in, origin form out; the proxy's own fields stay
            # here.
            path = target.split(b"://", 1)[1]
            slash = path.find(b"/")
            path = path[slash:] if slash >= 0 else b"/"
            fields = [l for l in lines[1:] if l and not l.lower().startswith(b"proxy-")]
            request = b" ".join([method, path, version]) + b"\r\n" + b"".join(
                f + b"\r\n" for f in fields) + b"\r\n"
            upstream = socket.create_connection(("127.0.0.1", self.server.http_port))
            upstream.sendall(request)
            up = Reader(upstream)
            resp_head = up.head()
            body = up.exactly(content_length(resp_head))
            upstream.close()
            client.sendall(resp_head + b"\r\n" + body)


class SocksHandler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        r = Reader(client)
        ver, n = struct.unpack("BB", r.readn(2))
        r.readn(n)
        client.sendall(b"\x05\x00")
        ver, cmd, _, atyp = struct.unpack("BBBB", r.readn(4))
        if atyp == 1:
            host = socket.inet_ntop(socket.AF_INET, r.readn(4))
        elif atyp == 4:
            host = socket.inet_ntop(socket.AF_INET6, r.readn(16))
        else:
            host = r.readn(r.readn(1)[0]).decode("ascii", "replace")
        port = struct.unpack(">H", r.readn(2))[0]
        log(self.server, ("SOCKS5 CONNECT %s:%d\r\n\r\n" % (host, port)).encode())
        up_port = self.server.http_port if port == 80 else self.server.tls_port
        upstream = socket.create_connection(("127.0.0.1", up_port))
        client.sendall(b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00")
        if r.buf:
            upstream.sendall(r.buf)
        tunnel(client, upstream)
        upstream.close()


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    args = sys.argv[1:]
    socks = "--socks5" in args
    handler = SocksHandler if socks else HttpProxyHandler
    server = Server(("127.0.0.1", 0), handler)
    server.log_file = args[0]
    server.http_port = int(args[1])
    server.tls_port = int(args[2])
    if "--tls" in args:
        i = args.index("--tls")
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args[i + 1], args[i + 2])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
