#!/usr/bin/env python3
"""Turns a program's Markdown document in docs/ into its manual page (man(7) roff).

The documents use a small part of Markdown, and this script knows exactly that part, so the
page comes out clean for `mandoc -T lint` without patching a general converter's output:

  # PROGRAM — WHAT IT IS          first line: the page's title and its NAME section
  ## Heading                      a section (.SH, in capitals)
  ### Heading                     a subsection (.SS)
  paragraphs, `code`, **bold**, *emphasis*, [text](link)
  - item / 1. item                list items; their further lines are indented
  | a | b | with a |---| line     a table (tbl)
  ``` ... ```                     a literal block
      four spaces                 a literal block too, as Markdown indents code

Anything else is an error naming the line, so that the document cannot quietly lose text in
its manual.
"""

import argparse
import gzip
import re
import sys

MAX_LINE = 78


class SourceError(Exception):
    pass


def escape_char(ch):
    if ch == "\\":
        return "\\e"
    if ord(ch) > 126:
        return "\\[u%04X]" % ord(ch)
    return ch


def escape(text, literal=False):
    """Plain text as roff. In literals (code, options) a dash is the ASCII minus sign."""
    out = []
    for ch in text:
        if ch == "-" and literal:
            out.append("\\-")
        else:
            out.append(escape_char(ch))
    return "".join(out)


INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*|(?<![\w*])\*([^*\s][^*]*?)\*(?![\w*])|\[([^\]]+)\]\(([^)]+)\)")


def inline(text):
    """Markdown inline markup as roff font changes."""
    out = []
    pos = 0
    for m in INLINE.finditer(text):
        out.append(escape(text[pos:m.start()]))
        if m.group(1) is not None:
            out.append("\\fB" + escape(m.group(1), literal=True) + "\\fR")
        elif m.group(2) is not None:
            out.append("\\fB" + inline(m.group(2)) + "\\fR")
        elif m.group(3) is not None:
            out.append("\\fI" + inline(m.group(3)) + "\\fR")
        else:
            out.append(inline(m.group(4)) + " (" + escape(m.group(5), literal=True) + ")")
        pos = m.end()
    out.append(escape(text[pos:]))
    return "".join(out)


def visible_length(roff):
    """The number of characters a roff text shows."""
    return len(re.sub(r"\\f[BIR]|\\&", "", re.sub(r"\\\[u[0-9A-F]+\]|\\-|\\e", "x", roff)))


def safe_line(line):
    # A text line must not start as a request, and leading blanks would break the fill.
    line = line.lstrip(" ")
    if line.startswith(".") or line.startswith("'"):
        return "\\&" + line
    return line


def fill(text):
    """Wraps running text into lines of at most MAX_LINE bytes at blanks."""
    words = text.split()
    lines, line = [], ""
    for word in words:
        if line and len(line) + 1 + len(word) > MAX_LINE:
            lines.append(safe_line(line))
            line = word
        else:
            line = line + " " + word if line else word
    if line:
        lines.append(safe_line(line))
    return lines


def split_row(line):
    line = line.strip()
    if not (line.startswith("|") and line.endswith("|")):
        raise SourceError("a table row must start and end with |")
    cells, cell, i = [], "", 1
    body = line[1:-1]
    while i <= len(body):
        ch = body[i - 1] if i - 1 < len(body) else ""
        if ch == "\\" and i < len(body) and body[i] == "|":
            cell += "|"
            i += 2
            continue
        if ch == "|":
            cells.append(cell.strip())
            cell = ""
        else:
            cell += ch
        i += 1
    cells.append(cell.strip())
    return cells


class Converter:
    def __init__(self, lines, name):
        self.lines = lines
        self.name = name
        self.out = []
        self.after_heading = True  # no paragraph break right after a heading

    def fail(self, number, reason):
        raise SourceError("%s:%d: %s" % (self.name, number + 1, reason))

    def paragraph_break(self, macro=".PP"):
        if not self.after_heading or macro != ".PP":
            self.out.append(macro)
        self.after_heading = False

    def convert(self, title, section, date, source, manual):
        first = self.lines[0].rstrip("\n")
        m = re.match(r"^# (\S+) — (.+)$", first)
        if not m:
            self.fail(0, "the first line must be '# PROGRAM — WHAT IT IS'")
        program, what = m.group(1), m.group(2)
        self.out.append('.TH "%s" "%s" "%s" "%s" "%s"' % (
            escape(title), section, date, escape(source), escape(manual)))
        # Options and file names must not be broken at their hyphens.
        self.out.append(".nh")
        self.out.append(".ad l")
        self.out.append(".SH NAME")
        self.out.append(escape(program, literal=True) + " \\- " + escape(what))
        self.after_heading = True
        i = 1
        n = len(self.lines)
        while i < n:
            line = self.lines[i].rstrip("\n")
            if not line.strip():
                i += 1
                continue
            if len(self.out) == 5 and not line.startswith("## "):
                # Text before the first section describes the program.
                self.out.append(".SH DESCRIPTION")
            if line.startswith("```"):
                i = self.code_block(i)
            elif line.startswith("#"):
                self.heading(i, line)
                i += 1
            elif line.startswith("|"):
                i = self.table(i)
            elif re.match(r"^(- |\d+\. )", line):
                i = self.list_item(i)
            elif line.startswith("    "):
                i = self.indented_block(i)
            elif line.startswith(" "):
                self.fail(i, "an indented line outside a list item")
            else:
                i = self.paragraph(i)
        return "\n".join(self.out) + "\n"

    def heading(self, number, line):
        m = re.match(r"^(#{2,3}) (.+)$", line)
        if not m:
            self.fail(number, "only '## ' and '### ' headings may follow the title")
        text = m.group(2).strip()
        if len(m.group(1)) == 2:
            self.out.append(".SH " + inline(text.upper()))
        else:
            self.out.append('.SS "' + inline(text).replace('"', '\\(dq') + '"')
        self.after_heading = True

    def paragraph(self, start):
        text = []
        i = start
        while i < len(self.lines):
            line = self.lines[i].rstrip("\n")
            if not line.strip() or re.match(r"^(#|```|\||- |\d+\. )", line):
                break
            text.append(line.strip())
            i += 1
        self.paragraph_break()
        self.out.extend(fill(inline(" ".join(text))))
        return i

    def list_item(self, start):
        line = self.lines[start].rstrip("\n")
        m = re.match(r"^(- |(\d+)\. )(.*)$", line)
        mark = "\\(bu" if m.group(2) is None else m.group(2) + "."
        indent = len(m.group(1))
        text = [m.group(3).strip()]
        i = start + 1
        while i < len(self.lines):
            nxt = self.lines[i].rstrip("\n")
            if not nxt.startswith(" " * indent) or not nxt.strip():
                break
            text.append(nxt.strip())
            i += 1
        whole = " ".join(text)
        term = re.match(r"^(`[^`]+`(?:, `[^`]+`)*): (.+)$", whole)
        if mark == "\\(bu" and term:
            # "- `--option VALUE`: what it does" is a tagged paragraph, as options are shown.
            self.out.append(".TP")
            self.out.extend(fill(inline(term.group(1))))
            self.out.extend(fill(inline(term.group(2))))
        else:
            self.out.append(".IP %s 4" % mark)
            self.out.extend(fill(inline(whole)))
        self.after_heading = False
        return i

    def code_block(self, start):
        i = start + 1
        body = []
        while i < len(self.lines) and not self.lines[i].startswith("```"):
            body.append(self.lines[i].rstrip("\n"))
            i += 1
        if i >= len(self.lines):
            self.fail(start, "a code block without its closing ```")
        self.literal(body)
        return i + 1

    def indented_block(self, start):
        """Lines indented by four spaces, up to the first line that is not (blank lines
        inside stay), as Markdown's indented code."""
        i = start
        body = []
        while i < len(self.lines):
            line = self.lines[i].rstrip("\n")
            if line.startswith("    "):
                body.append(line[4:])
            elif line.strip():
                break
            else:
                body.append("")
            i += 1
        while body and not body[-1]:
            body.pop()
        self.literal(body)
        return i

    def literal(self, body):
        self.paragraph_break()
        self.out.append(".RS 4")
        self.out.append(".nf")
        for line in body:
            text = escape(line, literal=True)
            if text.startswith(".") or text.startswith("'"):
                text = "\\&" + text
            self.out.append(text if text else "")
        self.out.append(".fi")
        self.out.append(".RE")

    def table(self, start):
        rows = []
        i = start
        while i < len(self.lines) and self.lines[i].startswith("|"):
            try:
                rows.append(split_row(self.lines[i].rstrip("\n")))
            except SourceError as error:
                self.fail(i, str(error))
            i += 1
        if len(rows) < 2 or not all(re.match(r"^:?-+:?$", c) for c in rows[1]):
            self.fail(start, "a table needs a header row and a |---| row")
        header, body = rows[0], rows[2:]
        for k, row in enumerate(body):
            if len(row) != len(header):
                self.fail(start + 2 + k, "the row has %d cells, the header %d" %
                          (len(row), len(header)))
        used = "".join("".join(r) for r in rows)
        tab = next(c for c in "@^~#%" if c not in used)
        self.paragraph_break()
        self.out.append(".TS")
        self.out.append("allbox tab(%s);" % tab)
        self.out.append(" ".join("lb" for _ in header))
        # The column with the most text takes the width the others leave.
        widest = max(range(len(header)), key=lambda k: max(len(r[k]) for r in [header] + body))
        self.out.append(" ".join("lx" if k == widest else "l" for k in range(len(header))) + ".")
        for row in [header] + body:
            cells = []
            for cell in row:
                text = inline(cell)
                if visible_length(text) <= 24:
                    # A short cell stands as it is, so that its column is as wide as it.
                    cells.append(safe_line(text) or "\\&")
                else:
                    cells.append("T{\n" + "\n".join(fill(text)) + "\nT}")
            self.out.append(tab.join(cells))
        self.out.append(".TE")
        return i


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--section", default="1")
    parser.add_argument("--date", required=True)
    parser.add_argument("--source", required=True, help='e.g. "hxd118tool 0.1.0"')
    parser.add_argument("--manual", default="User Commands")
    parser.add_argument("--gzip", metavar="FILE",
                        help="also write the page compressed, without a time stamp")
    args = parser.parse_args()
    with open(args.input, encoding="utf-8") as f:
        lines = f.readlines()
    if not lines:
        print("%s: empty document" % args.input, file=sys.stderr)
        return 1
    m = re.match(r"^# (\S+) ", lines[0])
    title = m.group(1).upper() if m else ""
    try:
        page = Converter(lines, args.input).convert(title, args.section, args.date,
                                                    args.source, args.manual)
    except SourceError as error:
        print(error, file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="ascii") as f:
        f.write(page)
    if args.gzip:
        # No name and no time in the header: the same page gives the same bytes.
        with open(args.gzip, "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw,
                               mtime=0) as f:
                f.write(page.encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
