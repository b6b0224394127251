#!/usr/bin/env python3
"""Memory of the explorer once its index is built, against pipe mode's peak
on the same page.

For each page: pipe mode runs once with an empty selector (it loads and
parses the page, prints one empty line and exits) and its peak resident
memory is the operating system's account of the finished process, as GNU
time reports it. Then the
explorer runs on a pseudo-terminal with the page named on the command line;
once its first frame is on the terminal, its resident memory (VmRSS in
/proc) is sampled until it has not moved for --settle seconds, which it
does once the background index is built, and VmRSS and the peak VmHWM are
read. The explorer is then left with Ctrl-C.

The difference between the explorer's settled memory and pipe mode's peak
is, to within the few megabytes that the screen and its threads take, what
the index costs; it is given per megabyte of page.

usage: bench/explorer_memory.py SIVO [PAGE_OR_FOLDER...] [--dense MIB]
                                [--settle SECONDS]

A folder stands for every *.html file in it; its pages are listed one by
one, then summed. --dense adds a generated page of that many MiB made of
nothing but small elements with attributes (two elements in 56 bytes), on
which the index costs the most for its size.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explorer_pty import ENV, PROMPT, Explorer  # noqa: E402

MIB = 1024 * 1024
TIME = "/usr/bin/time"


def pipe_peak(binary, page):
    """Peak resident memory of one pipe-mode run over `page`, in bytes.
    GNU time forks the program from its own small process and reports its
    peak; a process this interpreter started directly would carry the
    interpreter's own peak into its account."""
    with open(page, "rb") as stdin, tempfile.NamedTemporaryFile("r") as out:
        if os.path.exists(TIME):
            argv = [TIME, "-o", out.name, "-f", "%M %x", binary]
            subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
            peak_kib, status = out.read().split()[-2:]
        else:
            print("(no GNU time: pipe mode's peak includes this interpreter's)", file=sys.stderr)
            proc = subprocess.Popen([binary], stdin=stdin, stdout=subprocess.DEVNULL)
            _, wait_status, usage = os.wait4(proc.pid, 0)
            peak_kib, status = usage.ru_maxrss, os.waitstatus_to_exitcode(wait_status)
    if int(status) != 0:
        raise SystemExit(f"{binary} < {page}: exit status {status}")
    return int(peak_kib) * 1024


def proc_memory(pid):
    """(VmRSS, VmHWM) of process `pid`, in bytes."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0]) * 1024
    return values["VmRSS"], values["VmHWM"]


def explorer_memory(binary, page, settle, timeout=600.0):
    """(settled VmRSS, VmHWM, seconds from start to settling) of the
    explorer on `page`, in bytes."""
    start = time.monotonic()
    ex = Explorer(binary, page, width=80, height=24, env=dict(ENV, COLUMNS="80", LINES="24"))
    try:
        if ex.wait_for(lambda text: PROMPT in text, timeout) is None:
            raise SystemExit(f"{binary} {page}: no frame")
        last, hwm = proc_memory(ex.pid)
        still_since = time.monotonic()
        while time.monotonic() - still_since < settle:
            if time.monotonic() - start > timeout:
                raise SystemExit(f"{binary} {page}: memory did not settle")
            ex.pump(0.05)
            rss, hwm = proc_memory(ex.pid)
            if rss != last:
                last, still_since = rss, time.monotonic()
        return last, hwm, still_since - start
    finally:
        ex.close()


def write_dense_page(path, size_mib):
    """A page of `size_mib` MiB of small elements with attributes."""
    chunk = "".join(f'<div class="c{i % 7}" id="d{i}"><span data-k="{i % 5}">x</span></div>\n'
                    for i in range(1000))
    with open(path, "w") as f:
        f.write("<!DOCTYPE html><html><body>")
        while f.tell() < size_mib * MIB:
            f.write(chunk)


def mib(n):
    return n / MIB


def report(name, size, pipe, rss, hwm, secs):
    per_mb = (rss - pipe) / size if size else 0.0
    print(f"{name[:28]:28s} {mib(size):8.2f} {mib(pipe):9.1f} {mib(rss):9.1f} {mib(hwm):9.1f} "
          f"{mib(rss - pipe):+9.1f} {per_mb:8.2f} {secs:6.1f}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sivo")
    parser.add_argument("pages", nargs="*")
    parser.add_argument("--dense", type=int, metavar="MIB")
    parser.add_argument("--settle", type=float, default=1.0)
    args = parser.parse_args()
    binary = os.path.abspath(args.sivo)
    scratch = tempfile.TemporaryDirectory()
    if args.dense:
        dense = os.path.join(scratch.name, f"dense{args.dense}.html")
        write_dense_page(dense, args.dense)
        args.pages.append(dense)
    if not args.pages:
        parser.error("no page to measure")

    print(f"{'page':28s} {'MiB':>8s} {'pipe MiB':>9s} {'expl RSS':>9s} {'expl HWM':>9s} "
          f"{'diff MiB':>9s} {'diff/MiB':>8s} {'secs':>6s}")
    for item in args.pages:
        folder = os.path.isdir(item)
        pages = sorted(os.path.join(item, n) for n in os.listdir(item) if n.endswith(".html")) if folder else [item]
        rows = []
        for page in pages:
            size = os.path.getsize(page)
            pipe = pipe_peak(binary, page)
            rss, hwm, secs = explorer_memory(binary, page, args.settle)
            rows.append((size, pipe, rss, hwm))
            report(os.path.basename(page), size, pipe, rss, hwm, secs)
        if folder and rows:
            size = sum(r[0] for r in rows)
            diffs = [r[2] - r[1] for r in rows]
            print(f"{len(rows)} pages of {item}: {mib(size):.1f} MiB in all; explorer minus pipe mode "
                  f"median {mib(statistics.median(diffs)):+.1f} MiB a page, "
                  f"{mib(min(diffs)):+.1f} to {mib(max(diffs)):+.1f} MiB; "
                  f"summed {mib(sum(diffs)):+.1f} MiB, {sum(diffs) / size:.2f} MiB per MiB of page; "
                  f"median explorer RSS {mib(statistics.median(r[2] for r in rows)):.1f} MiB, "
                  f"pipe peak {mib(statistics.median(r[1] for r in rows)):.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
