#!/usr/bin/env python3
"""Writes src/terminal/builtin_terms.cpp, the built-in terminal descriptions.

Each entry is taken from the `infocmp -1 -x NAME` listing of the system's
terminfo database (Debian's ncurses-base, ncurses-term, foot-terminfo and
kitty-terminfo), cut down to the capabilities the terminal layer reads, and
stored as listing text: the program reads it with the same reader it uses for
`infocmp` output at run time. A few entries also take the modified keys of
another entry (MODIFIED_KEYS_FROM below).

Usage: tools/gen_builtin_terms.py > src/terminal/builtin_terms.cpp
"""

import subprocess
import sys
import textwrap

# (name, aliases, source entry, note). The source is the terminfo entry the
# data comes from; a note says why it is not the entry of the same name.
TERMS = [
    ("aixterm", [], "aixterm", None),
    ("alacritty", [], "alacritty", None),
    ("ansi", [], "ansi", None),
    ("beterm", [], "beterm", None),
    ("cygwin", [], "cygwin", None),
    ("dtterm", [], "dtterm", None),
    ("eterm", [], "eterm", None),
    ("eterm-color", [], "eterm-color", None),
    ("foot", [], "foot", None),
    ("gnome", [], "gnome", None),
    ("gnome-256color", [], "gnome-256color", None),
    ("hpterm", ["X-hpterm"], "hpterm", None),
    ("konsole", [], "konsole", None),
    ("konsole-256color", [], "konsole-256color", None),
    ("kterm", [], "kterm", None),
    ("linux", [], "linux", None),
    ("pcansi", [], "pcansi", None),
    ("rxvt", [], "rxvt", None),
    ("rxvt-256color", [], "rxvt-256color", None),
    ("rxvt-88color", [], "rxvt-88color", None),
    ("rxvt-unicode", [], "rxvt-unicode", None),
    ("rxvt-unicode-256color", [], "rxvt-unicode-256color", None),
    ("screen", [], "screen", None),
    ("screen-256color", [], "screen-256color", None),
    ("st", [], "st", None),
    ("st-256color", [], "st-256color", None),
    ("sun", ["sun1", "sun2"], "sun", None),
    ("sun-color", [], "sun-color", None),
    ("termite", [], "termite", None),
    ("tmux", [], "tmux", None),
    ("vt100", ["vt100-am"], "vt100", None),
    ("vt102", [], "vt102", None),
    ("vt220", ["vt200"], "vt220", None),
    ("vt320", ["vt300"], "vt320", None),
    ("vt400", ["vt400-24", "dec-vt400"], "vt400", None),
    ("vt420", [], "vt420", None),
    ("vt52", [], "vt52", None),
    ("wy50", ["wyse50"], "wy50", None),
    ("wy60", ["wyse60"], "wy60", None),
    ("wy99-ansi", [], "wy99-ansi", None),
    ("wy99a-ansi", [], "wy99a-ansi", None),
    ("xfce", [], "xfce", None),
    ("xterm", ["xterm-debian"], "xterm", None),
    ("xterm-88color", [], "xterm-88color", None),
    ("xterm-256color", [], "xterm-256color", None),
    ("xterm-direct", ["xterm-truecolor"], "xterm-direct", None),
    ("xterm-kitty", [], "xterm-kitty", None),
    ("xterm-termite", [], "termite",
     "no terminfo entry of this name exists in the database; termite's own "
     "entry (the same VTE-based terminal) is used"),
]

# Entries that also take the modified keys (kLFT3, kRIT5, ...) of another
# entry, which their own entry lacks: name -> (source, note).
MODIFIED_KEYS_FROM = {
    "screen": ("tmux", "the screen entries list no modified keys, yet tmux (run with "
               "TERM=screen) and screen inside an xterm-like terminal pass them on in the "
               "xterm forms that tmux's entry lists"),
    "screen-256color": ("tmux", "as for screen"),
}

FLAGS = {"am", "XT"}
NUMBERS = {"cols", "lines", "colors"}
KEYS = ["kbs", "kich1", "kdch1", "khome", "kend", "khlp", "kpp", "knp", "kcuu1",
        "kcud1", "kcuf1", "kcub1", "kcbt", "kext", "kclr", "kprt", "kcan", "kmous"]
KEYS += ["kf%d" % n for n in range(1, 65)]
MODIFIED = ["kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND", "kPRV", "kNXT", "kDC", "kIC"]
# The modified keys' capabilities: the shifted form, then the forms with the
# xterm modifier digits 3 to 8.
MODIFIED_KEYS = MODIFIED + ["%s%d" % (k, n) for k in MODIFIED for n in range(3, 9)]
KEYS += MODIFIED_KEYS
STRINGS = {"clear", "smcup", "rmcup", "cnorm", "civis", "sgr0", "bold", "smul", "rev",
           "blink", "dim", "sitm", "smxx", "smkx", "rmkx", "setaf", "setab", "op",
           "cup", "acsc", "smacs", "rmacs", "enacs", "BE", "BD", "PS", "PE"} | set(KEYS)


def cap_name(cap):
    return cap.split("=", 1)[0].split("#", 1)[0].rstrip(",")


def listing(source):
    out = subprocess.run(["infocmp", "-1", "-x", source], check=True,
                         capture_output=True, text=True, encoding="latin-1").stdout
    caps = []
    for line in out.splitlines():
        if line.startswith("#") or not line.startswith("\t"):
            continue
        cap = line.strip()
        name = cap_name(cap).rstrip("@")
        if cap.endswith("@,"):
            continue
        if "=" in cap:
            keep = name in STRINGS
        elif "#" in cap:
            keep = name in NUMBERS
        else:
            keep = name in FLAGS
        if keep:
            caps.append(cap)
    return caps


def caps_of(name, source):
    """The kept capabilities of `name`, from `source` and, for the entries of
    MODIFIED_KEYS_FROM, the modified keys its own entry lacks."""
    caps = listing(source)
    if name in MODIFIED_KEYS_FROM:
        have = {cap_name(cap) for cap in caps}
        caps += [cap for cap in listing(MODIFIED_KEYS_FROM[name][0])
                 if cap_name(cap) in MODIFIED_KEYS and cap_name(cap) not in have]
    return caps


def c_string(text):
    out = []
    for ch in text:
        o = ord(ch)
        if ch in '"\\?':
            out.append("\\" + ch)
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif o < 0x20 or o >= 0x7F:
            out.append("\\%03o" % o)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def main():
    w = sys.stdout.write
    w("// Generated by tools/gen_builtin_terms.py from `infocmp -1 -x` listings of\n")
    w("// the system's terminfo database. Do not change by hand.\n")
    w("//\n")
    w("// Entries not taken from the entry of the same name:\n")
    for name, _, source, note in TERMS:
        if note:
            w("//   %s: built from %s: %s.\n" % (name, source, note))
    w("//\n")
    w("// Entries that also take the modified keys of another entry:\n")
    for name, (source, note) in MODIFIED_KEYS_FROM.items():
        text = "%s: from %s: %s." % (name, source, note)
        for line in textwrap.wrap(text, 96, initial_indent="//   ", subsequent_indent="//     "):
            w(line + "\n")
    w("\n#include \"terminal/term_desc.hpp\"\n\nnamespace terminal {\n\n")
    w("const BuiltinTerm kBuiltinTerms[] = {\n")
    for name, aliases, source, _ in TERMS:
        names = "|".join([name] + aliases)
        w("    {%s,\n" % c_string(names))
        body = "".join("\t%s\n" % cap for cap in caps_of(name, source))
        lines = body.splitlines(keepends=True)
        for i, line in enumerate(lines):
            w("     %s%s\n" % (c_string(line), "}," if i == len(lines) - 1 else ""))
    w("};\n\nconst size_t kBuiltinTermCount = sizeof(kBuiltinTerms) / sizeof(kBuiltinTerms[0]);\n\n")
    w("}  // namespace terminal\n")


if __name__ == "__main__":
    main()
