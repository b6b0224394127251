#!/usr/bin/env python3
"""Time from starting the explorer to its first frame: the program runs on a
pseudo-terminal with a document named on the command line, and the clock
stops when the frame's selector prompt has been written. Median of several
runs; with --against, another binary runs alternately with it.

usage: bench/first_frame.py SIVO DOC [--runs N] [--against OTHER_SIVO]
"""
import argparse
import os
import pty
import select
import signal
import statistics
import time

PROMPT = b"Enter a CSS Selector"


def first_frame(binary, doc, timeout=120.0):
    """Seconds until the prompt appears on the terminal."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        os.execve(binary, [binary, os.path.abspath(doc)], env)
    seen = b""
    elapsed = None
    try:
        while time.perf_counter() - start < timeout:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            seen = (seen + chunk)[-4096:]
            # Answer a cursor position request, should the program ask.
            if b"\x1b[6n" in chunk:
                os.write(fd, b"\x1b[1;1R")
            if PROMPT in seen:
                elapsed = time.perf_counter() - start
                break
    finally:
        os.kill(pid, signal.SIGTERM)
        try:
            while True:
                if not select.select([fd], [], [], 1.0)[0] or not os.read(fd, 1 << 16):
                    break
        except OSError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sivo")
    parser.add_argument("doc")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--against")
    args = parser.parse_args()
    binaries = [args.sivo] + ([args.against] if args.against else [])
    times = {b: [] for b in binaries}
    for _ in range(args.runs):
        for b in binaries:
            t = first_frame(b, args.doc)
            if t is None:
                raise SystemExit(f"{b}: no frame within the time limit")
            times[b].append(t)
    size = os.path.getsize(args.doc) / 1e6
    for b in binaries:
        print(f"{b}: first frame on {size:.1f} MB, median {statistics.median(times[b]) * 1000:.0f} ms, "
              f"min {min(times[b]) * 1000:.0f} ms")
    if args.against:
        ratio = statistics.median(times[args.sivo]) / statistics.median(times[args.against])
        print(f"new/old: {ratio:.2f}")


if __name__ == "__main__":
    main()
