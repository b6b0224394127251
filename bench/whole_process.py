#!/usr/bin/env python3
"""Whole-process timings of the sivo binary: wall time and peak memory,
median of several runs, for reading large inputs and for pipe-mode queries.

usage: bench/whole_process.py BUILD_DIR [--runs N] [--doc FILE] [--gb-input]

--doc FILE    a large HTML document (e.g. the benchmark corpus concatenated,
              see bench/get-corpus); the queries run over it.
--gb-input    also time reading a generated 1 GB document from standard input
              (written to a temporary file first; needs about 1 GB of disk).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

QUERIES = ["a", "div p:nth-child(2n+1)", ':contains("privacy")', 'li:has(a[href^="http"])']


def run_once(argv, stdin_path=None, shell_pipe=None):
    """Runs argv once; returns (wall seconds, peak RSS in KiB)."""
    start = time.perf_counter()
    if shell_pipe:
        proc = subprocess.Popen(shell_pipe, shell=True, stdout=subprocess.DEVNULL)
    else:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        print(f"  command failed with status {status}: {argv or shell_pipe}", file=sys.stderr)
    return wall, usage.ru_maxrss


def measure(label, runs, **kwargs):
    walls, peaks = [], []
    for _ in range(runs):
        w, p = run_once(**kwargs)
        walls.append(w)
        peaks.append(p)
    print(f"{label:45s} median {statistics.median(walls)*1000:8.1f} ms   "
          f"min {min(walls)*1000:8.1f} ms   peak {max(peaks)/1024:8.1f} MiB")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--doc")
    ap.add_argument("--gb-input", action="store_true")
    args = ap.parse_args()
    sivo = os.path.join(args.build, "sivo")

    with tempfile.TemporaryDirectory() as tmp:
        tiny = os.path.join(tmp, "tiny.html")
        with open(tiny, "w") as f:
            f.write("<p class=a>hi</p>")
        measure("start-up, tiny document, -q p", args.runs, argv=[sivo, "-q", "p"], stdin_path=tiny)

        if args.doc:
            size = os.path.getsize(args.doc) / 1e6
            print(f"document {args.doc}: {size:.1f} MB")
            for q in QUERIES:
                measure(f"-q {q!r}", args.runs, argv=[sivo, "-q", q], stdin_path=args.doc)

        if args.gb_input:
            big = os.path.join(tmp, "gb.html")
            chunk = b"<p class=x>hello <b>world</b></p>\n" * 30000
            with open(big, "wb") as f:
                written = 0
                while written < 1 << 30:
                    f.write(chunk)
                    written += len(chunk)
            measure("cat 1 GB > /dev/null (the pipe alone)", args.runs, argv=None,
                    shell_pipe=f"cat {big} > /dev/null")
            measure("1 GB on standard input, redirected file", args.runs, argv=[sivo], stdin_path=big)
            measure("1 GB on standard input, through a pipe", args.runs, argv=None,
                    shell_pipe=f"cat {big} | {sivo} > /dev/null")


if __name__ == "__main__":
    main()
