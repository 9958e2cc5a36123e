#!/usr/bin/env python3
"""Holds the includes of a source tree to its layering rules.

Usage: check-layers.py SRC-DIR [RULES-FILE]

Every `#include "folder/..."` in SRC-DIR/<from>/ must name <from> itself or a folder that
the rules file (default SRC-DIR/include-rules.txt) lets <from> include. Prints each
include that breaks a rule with its file and line, and exits 1 when there is one.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".in"}


def read_rules(path):
    rules = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, sep, allowed = line.partition(":")
        if not sep or not folder.strip():
            sys.exit(f"{path}:{number}: expected 'folder: folders it may include'")
        rules[folder.strip()] = set(allowed.split())
    return rules


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    src = pathlib.Path(argv[1])
    rules_path = pathlib.Path(argv[2]) if len(argv) == 3 else src / "include-rules.txt"
    rules = read_rules(rules_path)
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    problems = []
    for folder in sorted(folders - rules.keys()):
        problems.append(f"{src / folder}: folder has no line in {rules_path}")
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        owner = path.relative_to(src).parts[0]
        if owner not in rules:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target == owner or target not in folders:
                continue
            if target not in rules[owner]:
                problems.append(f"{path}:{number}: {owner}/ may not include {target}/ "
                                f"({line.strip()})")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layering of {rules_path}")
        return 1
    print(f"layering holds: {len(rules)} folders, rules in {rules_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
