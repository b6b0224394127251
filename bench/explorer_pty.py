"""The explorer on a pseudo-terminal, as the benchmarks that drive it
(first_frame.py, typing.py, explorer_memory.py) run it: the program started
on a terminal of a given size with a page named on the command line, what
it writes read into a small terminal model, keys written to it, and the
program left with Ctrl-C."""
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

ENV = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
WIDTH, HEIGHT = 100, 30
# The field's label, the first text of every frame.
PROMPT = "Enter a CSS Selector"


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


class Explorer:
    """`binary` run on a pseudo-terminal of `width` x `height` with `doc`
    named on its command line. What it writes is read only by pump(), so
    read often enough that it never blocks on a full terminal."""

    def __init__(self, binary, doc, width=WIDTH, height=HEIGHT, env=ENV):
        self.started = time.perf_counter()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
            os.execve(binary, [binary, os.path.abspath(doc)], env)
        self.screen = Screen(width, height)
        self.text = self.screen.text()
        # When the last bytes were read, and when the screen last changed.
        self.read_at = self.changed = self.started
        self.open = True

    def pump(self, wait):
        """Reads what the program wrote within `wait` seconds into the
        screen; returns whether the terminal is still open."""
        if not self.open:
            return False
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 1 << 20)
        except OSError:
            chunk = b""
        if not chunk:
            self.open = False
            return False
        self.read_at = time.perf_counter()
        self.screen.feed(chunk)
        text = self.screen.text()
        if text != self.text:
            self.text, self.changed = text, time.perf_counter()
        return True

    def wait_for(self, test, timeout=600.0):
        """Reads until `test` holds for the screen's text; the time then, or
        None when `timeout` seconds pass or the terminal closes first."""
        start = time.perf_counter()
        while not test(self.text):
            if time.perf_counter() - start > timeout or not self.pump(0.05):
                return None
        return time.perf_counter()

    def key(self, data):
        os.write(self.fd, data)

    def close(self, wait=10.0):
        """Presses Ctrl-C and reads until the program has ended, for `wait`
        seconds at most; one still there then is ended with SIGTERM."""
        try:
            self.key(b"\x03")
        except OSError:
            pass
        deadline = time.perf_counter() + wait
        ended = False
        while not ended and time.perf_counter() < deadline:
            if not self.pump(0.2):
                time.sleep(0.01)
            ended = os.waitpid(self.pid, os.WNOHANG)[0] != 0
        if not ended:
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
        os.close(self.fd)
