#!/usr/bin/env python3
"""How soon the explorer is there: the program runs on a pseudo-terminal
(100 x 30, TERM=xterm-256color) with a document named on the command line,
and three times are taken from its start:

  first frame    the frame's selector prompt has been written;
  document       the document's first line is on screen (the whole text
                 has been read; the tree may still be being built);
  typed query    "zzz", typed as soon as the first frame is there, is
                 answered: "No nodes found for zzz" is on screen.

Beside them stands the time of pipe mode on the same page,
`sivo -q zzz < page > /dev/null`. Medians of several runs; with --against,
another binary runs alternately with the first.

usage: bench/first_frame.py SIVO DOC [DOC ...] [--runs N] [--against OTHER_SIVO]
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import subprocess
import termios
import time

PROMPT = "Enter a CSS Selector"
ANSWER = "No nodes found for zzz"
ENV = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")


class Screen:
    """Just enough of a terminal to read its rows: text, cursor addressing
    and clearing; other control sequences are skipped. A frame sends only
    the cells that changed, so texts are looked for on the screen, not in
    the bytes."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [[" "] * width for _ in range(height)]
        self.x = self.y = 0
        self.pending = b""

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            c = data[i]
            if c == 0x1B:
                if i + 1 >= n:
                    self.pending = data[i:]
                    return
                if data[i + 1] == ord("["):
                    j = i + 2
                    while j < n and not 0x40 <= data[j] <= 0x7E:
                        j += 1
                    if j >= n:
                        self.pending = data[i:]
                        return
                    self.csi(data[i + 2:j].decode("ascii", "replace"), chr(data[j]))
                    i = j + 1
                elif data[i + 1] in b"()":
                    i += 3
                else:
                    i += 2
                continue
            if c < 0x20:
                if c == 0x0D:
                    self.x = 0
                elif c == 0x0A:
                    self.y = min(self.y + 1, self.height - 1)
                i += 1
                continue
            length = 1 if c < 0x80 else 2 if c < 0xE0 else 3 if c < 0xF0 else 4
            if i + length > n:
                self.pending = data[i:]
                return
            ch = data[i:i + length].decode("utf-8", "replace")
            if self.x < self.width:
                self.rows[self.y][self.x] = ch
            self.x += 1
            i += length

    def csi(self, params, final):
        if final in "Hf":
            parts = [p for p in params.split(";")] + ["", ""]
            self.y = min(max(int(parts[0] or 1) - 1, 0), self.height - 1)
            self.x = min(max(int(parts[1] or 1) - 1, 0), self.width - 1)
        elif final == "J":
            self.rows = [[" "] * self.width for _ in range(self.height)]

    def text(self):
        return "\n".join("".join(r) for r in self.rows)


WIDTH, HEIGHT = 100, 30


def first_line_marker(doc):
    """The start of the document's first line as the pane shows it."""
    with open(doc, "rb") as f:
        line = f.readline(200).split(b"\n")[0].replace(b"\t", b"    ")
    text = line.decode("utf-8", "replace")
    printable = "".join(c for c in text if c.isascii() and c.isprintable())
    if len(printable) != len(text) or len(printable) < 4:
        return None
    return "\u2502" + printable[:WIDTH - 2]


def explorer_times(binary, doc, typing, timeout=300.0):
    """(first frame, document shown, typed query answered) in seconds;
    None for a time not reached. With `typing`, "zzz" is typed at the
    first frame (the document is then never shown); without, the run ends
    once the document is shown."""
    marker = first_line_marker(doc)
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
        os.execve(binary, [binary, os.path.abspath(doc)], ENV)
    screen = Screen(WIDTH, HEIGHT)
    frame = shown = answered = None
    try:
        while time.perf_counter() - start < timeout and answered is None and not (not typing and shown):
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            now = time.perf_counter() - start
            screen.feed(chunk)
            text = screen.text()
            if frame is None and PROMPT in text:
                frame = now
                if typing:
                    os.write(fd, b"zzz")
            if shown is None and marker is not None and marker in text:
                shown = now
            if frame is not None and ANSWER in text:
                answered = now
    finally:
        os.write(fd, b"\x03")
        try:
            while select.select([fd], [], [], 2.0)[0] and os.read(fd, 1 << 16):
                pass
        except OSError:
            pass
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)
    return frame, shown, answered


def pipe_time(binary, doc):
    with open(doc, "rb") as page, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run([binary, "-q", "zzz"], stdin=page, stdout=null, check=True)
        return time.perf_counter() - start


def ms(values):
    got = [v for v in values if v is not None]
    if not got:
        return "     -"
    return f"{statistics.median(got) * 1000:6.0f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sivo")
    parser.add_argument("docs", nargs="+")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--against")
    args = parser.parse_args()
    binaries = [args.sivo] + ([args.against] if args.against else [])
    print("binary / page (MB): first frame, document, typed query, pipe mode (ms, medians)")
    for doc in args.docs:
        rows = {b: ([], [], [], []) for b in binaries}
        for _ in range(args.runs):
            for b in binaries:
                frame, shown, _ = explorer_times(b, doc, typing=False)
                _, _, answered = explorer_times(b, doc, typing=True)
                r = rows[b]
                r[0].append(frame)
                r[1].append(shown)
                r[2].append(answered)
                r[3].append(pipe_time(b, doc))
        size = os.path.getsize(doc) / 1e6
        for b in binaries:
            r = rows[b]
            print(f"{b} / {os.path.basename(doc)} ({size:.1f}): {ms(r[0])} {ms(r[1])} {ms(r[2])} {ms(r[3])}")


if __name__ == "__main__":
    main()
