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
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explorer_pty import PROMPT, WIDTH, Explorer  # noqa: E402

ANSWER = "No nodes found for zzz"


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
    ex = Explorer(binary, doc)
    frame = shown = answered = None
    try:
        while time.perf_counter() - ex.started < timeout and answered is None and not (not typing and shown):
            if not ex.pump(0.5):
                break
            # A text is there from the read that brought it.
            now = ex.read_at - ex.started
            text = ex.text
            if frame is None and PROMPT in text:
                frame = now
                if typing:
                    ex.key(b"zzz")
            if shown is None and marker is not None and marker in text:
                shown = now
            if frame is not None and ANSWER in text:
                answered = now
    finally:
        ex.close()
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
