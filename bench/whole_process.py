#!/usr/bin/env python3
"""Whole-process timings of the sivo binary: wall time, CPU time (user plus
system) and peak memory, median of several runs, for reading large inputs
and for pipe-mode queries.

usage: bench/whole_process.py BUILD_DIR [--runs N] [--doc FILE] [--gb-input]
                              [--against OTHER_SIVO] [--queries Q ...]

--doc FILE      a large HTML document (e.g. the benchmark corpus concatenated,
                see bench/get-corpus); the queries run over it.
--gb-input      also time reading a generated 1 GB document from standard input
                (written to a temporary file first; needs about 1 GB of disk).
--against BIN   pair BUILD_DIR's binary with another one (say the binary of an
                older commit): every case runs both, alternating run by run so
                that both see the same load, and the ratios new/old of the
                medians are printed.
--queries Q..   the queries to run over --doc instead of the default set.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

QUERIES = ["a", "div p:nth-child(2n+1)", ':contains("privacy")', 'li:has(a[href^="http"])']


def run_once(argv, stdin_path=None, shell_pipe=None):
    """Runs argv once; returns (wall seconds, CPU seconds, peak RSS in KiB).
    The child is started with posix_spawn, so its peak memory does not count
    a copy of this interpreter, as a forked child's would."""
    if shell_pipe:
        argv = ["/bin/sh", "-c", shell_pipe]
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    actions.append((os.POSIX_SPAWN_OPEN, 0, stdin_path or os.devnull, os.O_RDONLY, 0))
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        print(f"  command failed with status {status}: {argv}", file=sys.stderr)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


class Samples:
    def __init__(self):
        self.walls, self.cpus, self.peaks = [], [], []

    def add(self, sample):
        w, c, p = sample
        self.walls.append(w)
        self.cpus.append(c)
        self.peaks.append(p)

    def wall(self):
        return statistics.median(self.walls)

    def cpu(self):
        return statistics.median(self.cpus)

    def peak(self):
        return max(self.peaks) / 1024


def line(label, s):
    print(f"{label:45s} median {s.wall()*1000:8.1f} ms  cpu {s.cpu()*1000:8.1f} ms  "
          f"min {min(s.walls)*1000:8.1f} ms   peak {s.peak():8.1f} MiB")


def measure(label, runs, binaries, argv_of=None, **kwargs):
    """Runs the case `runs` times for each binary, alternating between them."""
    samples = [Samples() for _ in binaries]
    for _ in range(runs):
        for i, b in enumerate(binaries):
            extra = {"argv": argv_of(b)} if argv_of else {}
            samples[i].add(run_once(**extra, **kwargs))
    if len(binaries) == 1:
        line(label, samples[0])
        return
    new, old = samples
    line(label + " [new]", new)
    line(label + " [old]", old)
    print(f"{'':45s} new/old: wall {new.wall()/old.wall():.2f}  cpu {new.cpu()/old.cpu():.2f}  "
          f"peak {new.peak()/old.peak():.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--doc")
    ap.add_argument("--gb-input", action="store_true")
    ap.add_argument("--against")
    ap.add_argument("--queries", nargs="+", default=QUERIES)
    args = ap.parse_args()
    binaries = [os.path.join(args.build, "sivo")]
    if args.against:
        binaries.append(args.against)
        print(f"new: {binaries[0]}\nold: {binaries[1]}")

    with tempfile.TemporaryDirectory() as tmp:
        tiny = os.path.join(tmp, "tiny.html")
        with open(tiny, "w") as f:
            f.write("<p class=a>hi</p>")
        measure("start-up, tiny document, -q p", args.runs, binaries,
                argv_of=lambda b: [b, "-q", "p"], stdin_path=tiny)

        if args.doc:
            size = os.path.getsize(args.doc) / 1e6
            print(f"document {args.doc}: {size:.1f} MB")
            for q in args.queries:
                measure(f"-q {q!r}", args.runs, binaries, argv_of=lambda b, q=q: [b, "-q", q],
                        stdin_path=args.doc)

        if args.gb_input:
            big = os.path.join(tmp, "gb.html")
            chunk = b"<p class=x>hello <b>world</b></p>\n" * 30000
            with open(big, "wb") as f:
                written = 0
                while written < 1 << 30:
                    f.write(chunk)
                    written += len(chunk)
            measure("cat 1 GB > /dev/null (the pipe alone)", args.runs, binaries[:1], argv=None,
                    shell_pipe=f"cat {big} > /dev/null")
            measure("1 GB on standard input, redirected file", args.runs, binaries,
                    argv_of=lambda b: [b], stdin_path=big)
            for b in binaries:
                measure(f"1 GB on standard input, through a pipe ({os.path.basename(b)})", args.runs,
                        [b], argv=None, shell_pipe=f"cat {big} | {b} > /dev/null")


if __name__ == "__main__":
    main()
