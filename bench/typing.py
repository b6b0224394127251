#!/usr/bin/env python3
"""Typing into the explorer as a person does: the program runs on a
pseudo-terminal (100 x 30, TERM=xterm-256color) with a page named on the
command line; once it is idle (the document shown and its index built),
each selector is typed one key at a time, a key every 150 ms, and each key
is timed from its write to the frame whose field shows it. Printed per
selector: the median and worst time from key to field, and the time until
the answer is on screen after the last key. Then, on the answer to `*`,
End, Up, Home, Page Down, End and Page Up are timed (from the top of the
answer) from the key until the screen has settled.

usage: bench/typing.py SIVO DOC [--selectors S ...]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explorer_pty import HEIGHT, PROMPT, WIDTH, Explorer  # noqa: E402

SELECTORS = ["body *:not(div)", ":contains(privacy)", "li:nth-child(2n+1)", "a::text", "*", "div ~ p", "zzz",
             "div:has(> p)"]
KEY_GAP = 0.15
NOTE = "searching..."


class Typist(Explorer):
    """The explorer with what typing into it needs: its field, and waits for
    a settled screen and an idle program."""

    def settle(self, quiet=0.5, timeout=600.0):
        """Waits until the screen has not changed for `quiet` seconds;
        returns the time of its last change."""
        start = time.perf_counter()
        while time.perf_counter() - self.changed < quiet and time.perf_counter() - start < timeout:
            self.pump(0.05)
        return self.changed

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def idle(self, timeout=600.0):
        """Waits until the program has used no CPU for half a second."""
        start = time.perf_counter()
        last = self.cpu_seconds()
        while time.perf_counter() - start < timeout:
            self.pump(0.5)
            now = self.cpu_seconds()
            if now - last < 0.01:
                return
            last = now

    def field(self):
        row = self.text.split("\n")[1]
        return row[1 + len(PROMPT):-1].rstrip()

    def field_shows(self, text):
        """Whether the field shows `text` with the cursor after it (the
        cursor tells a typed blank at the end)."""
        return (self.field() == text.rstrip() and self.screen.y == 1 and
                self.screen.x == 1 + len(PROMPT) + len(text))


def type_selector(ex, selector):
    """Key-to-field times of each key, and the time from the last key until
    the answer is on screen."""
    times = []
    sent = time.perf_counter()
    for i in range(len(selector)):
        want = selector[:i + 1]
        sent = time.perf_counter()
        ex.key(selector[i].encode())
        shown = ex.wait_for(lambda _: ex.field_shows(want), timeout=60)
        times.append((shown - sent) if shown else float("inf"))
        pause = sent + KEY_GAP - time.perf_counter()
        while pause > 0:
            ex.pump(pause)
            pause = sent + KEY_GAP - time.perf_counter()
    last = sent
    # The note comes after a moment of searching and goes with the answer.
    ex.settle(quiet=0.3)
    ex.wait_for(lambda t: NOTE not in t)
    answered = ex.settle(quiet=0.3) - last
    return times, max(answered, 0.0)


def clear_field(ex):
    ex.key(b"\x15")  # Ctrl-U
    ex.wait_for(lambda _: ex.field() == "")
    ex.settle()


def scroll_key(ex, data):
    """Time from the key until the screen settles (no change for 2 s). Each
    key timed moves the view, so the screen is first waited for to change:
    a program that takes longer than the quiet time to answer is timed to
    its answer, not to the key."""
    sent = time.perf_counter()
    ex.changed = sent
    ex.key(data)
    start = ex.text
    ex.wait_for(lambda t: t != start)
    return ex.settle(quiet=2.0) - sent


def starts_as_pipe(ex, binary, doc):
    """Whether the pane's rows, at the top of the answer to `*`, are the
    first rows of pipe mode's output broken at the pane's width (tabs as
    four blanks; rows holding other than printable ASCII are not compared)."""
    with open(doc, "rb") as page:
        pipe = subprocess.Popen([binary, "-q", "*"], stdin=page, stdout=subprocess.PIPE)
        out = pipe.stdout.read(1 << 20)
        pipe.kill()
        pipe.wait()
    width = WIDTH - 2
    want = []
    for line in out.decode("utf-8", "replace").split("\n"):
        line = line.replace("\t", "    ")
        want.extend([line[i:i + width] for i in range(0, len(line), width)] or [""])
        if len(want) >= HEIGHT - 4:
            break
    rows = ex.text.split("\n")[3:HEIGHT - 1]
    for got, expected in zip(rows, want):
        if not all(c.isascii() and c.isprintable() for c in expected):
            continue
        if got[1:-1].rstrip() != expected.rstrip():
            return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sivo")
    parser.add_argument("doc")
    parser.add_argument("--selectors", nargs="*", default=SELECTORS)
    args = parser.parse_args()
    ex = Typist(args.sivo, args.doc)
    try:
        ex.wait_for(lambda t: PROMPT in t)
        # A page read from disk keeps the program waiting, not working: the
        # loading text must be gone before idleness means anything.
        ex.wait_for(lambda t: "Loading html document" not in t)
        ex.idle()
        size = os.path.getsize(args.doc) / 1e6
        print(f"{args.sivo} on {os.path.basename(args.doc)} ({size:.1f} MB): key to field, median / worst (ms);"
              f" answer after the last key (ms)")
        for s in args.selectors:
            times, answered = type_selector(ex, s)
            print(f"  {s!r:24} {statistics.median(times) * 1000:8.1f} / {max(times) * 1000:8.1f}"
                  f"   {answered * 1000:8.0f}")
            clear_field(ex)
        times, answered = type_selector(ex, "*")
        ex.idle()
        ex.key(b"\t")
        ex.settle(0.2)
        ex.key(b"\x1bOH")  # to the top, where the answer may be already
        ex.settle(quiet=2.0)
        print(f"  '*' from its top as pipe mode writes it: {'yes' if starts_as_pipe(ex, args.sivo, args.doc) else 'NO'}")
        for name, data in [("End", b"\x1bOF"), ("Up", b"\x1bOA"), ("Home", b"\x1bOH"), ("Page Down", b"\x1b[6~"),
                           ("End", b"\x1bOF"), ("Page Up", b"\x1b[5~")]:
            print(f"  '*' {name:10} {scroll_key(ex, data) * 1000:8.1f} ms to a settled screen")
    finally:
        ex.close()


if __name__ == "__main__":
    main()
