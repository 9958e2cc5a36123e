"""A small reader and evaluator of udev rules files, enough to check what a rules file does
to a described device: which keys match and which tags it ends up with.

It follows udev's semantics for what the project's rules use: match keys (==, !=) with glob
patterns and "|" alternatives; ATTR, ENV, KERNEL, SUBSYSTEM, ACTION on the device itself;
ATTRS, SUBSYSTEMS, KERNELS, DRIVERS all on one device of the chain from the device up
through its parents; TAG assignments; GOTO and LABEL. Anything else is reported as unknown
rather than silently ignored, so a typo in a key cannot pass."""

import fnmatch
import re

MATCH_OPERATORS = ("==", "!=")
ASSIGN_OPERATORS = ("=", "+=", "-=", ":=")

# Keys compared on the device itself, and those that must all hold on one device of the
# chain (the device or one of its parents).
DEVICE_KEYS = {"ACTION", "SUBSYSTEM", "KERNEL", "ATTR", "ENV", "DEVPATH", "DRIVER", "TAG"}
PARENT_KEYS = {"SUBSYSTEMS", "ATTRS", "KERNELS", "DRIVERS", "TAGS"}
ASSIGN_KEYS = {"TAG", "GOTO", "LABEL", "ENV", "MODE", "GROUP", "OWNER", "RUN", "SYMLINK"}
KEYS_WITH_ATTRIBUTE = {"ATTR", "ATTRS", "ENV"}

TOKEN = re.compile(
    r'\s*(?P<key>[A-Z_]+)(?:\{(?P<attr>[^}]*)\})?\s*'
    r'(?P<op>==|!=|\+=|-=|:=|=)\s*"(?P<value>(?:[^"\\]|\\.)*)"\s*(?P<sep>,|$)')


class RuleError(ValueError):
    pass


class Key:
    def __init__(self, name, attr, op, value):
        self.name, self.attr, self.op, self.value = name, attr, op, value

    def is_match(self):
        return self.op in MATCH_OPERATORS


def parse_rule(text, line_number):
    keys = []
    position = 0
    while position < len(text):
        found = TOKEN.match(text, position)
        if not found:
            raise RuleError(f"line {line_number}: cannot read a key at: {text[position:]!r}")
        key = Key(found["key"], found["attr"], found["op"], found["value"])
        if key.name in KEYS_WITH_ATTRIBUTE and key.attr is None:
            raise RuleError(f"line {line_number}: {key.name} needs {{attribute}}")
        if key.is_match():
            if key.name not in DEVICE_KEYS | PARENT_KEYS:
                raise RuleError(f"line {line_number}: {key.name} is not a match key")
        elif key.name not in ASSIGN_KEYS:
            raise RuleError(f"line {line_number}: {key.name} cannot be assigned")
        keys.append(key)
        position = found.end()
        if found["sep"] == "" and position < len(text):
            raise RuleError(f"line {line_number}: keys must be separated by commas")
    if not keys:
        raise RuleError(f"line {line_number}: an empty rule")
    return keys


def parse_rules(text):
    """The rules of a file: a list of (line number, keys). Comments and blank lines are
    skipped; a line ending in a backslash goes on in the next one."""
    rules = []
    pending, start = "", 0
    for number, line in enumerate(text.splitlines(), start=1):
        if not pending and (not line.strip() or line.lstrip().startswith("#")):
            continue
        if not pending:
            start = number
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        rules.append((start, parse_rule(pending + line, start)))
        pending = ""
    if pending:
        raise RuleError(f"line {start}: the file ends inside a continued line")
    labels = {k.value for _, keys in rules for k in keys if k.name == "LABEL"}
    for number, keys in rules:
        for key in keys:
            if key.name == "GOTO" and key.value not in labels:
                raise RuleError(f"line {number}: GOTO names no LABEL {key.value!r}")
    return rules


def matches_pattern(value, pattern):
    if value is None:
        return False
    return any(fnmatch.fnmatchcase(value, alternative) for alternative in pattern.split("|"))


def key_holds(key, device):
    """Whether a device-level match key holds for the device (a dict)."""
    if key.name == "ATTR":
        actual = device.get("attrs", {}).get(key.attr)
    elif key.name == "ENV":
        actual = device.get("env", {}).get(key.attr)
    elif key.name == "TAG":
        hit = any(matches_pattern(tag, key.value) for tag in device.get("tags", ()))
        return hit if key.op == "==" else not hit
    else:
        actual = device.get(key.name.lower())
    hit = matches_pattern(actual, key.value)
    return hit if key.op == "==" else not hit


def parent_key_holds(key, device):
    name = {"SUBSYSTEMS": "SUBSYSTEM", "ATTRS": "ATTR", "KERNELS": "KERNEL",
            "DRIVERS": "DRIVER", "TAGS": "TAG"}[key.name]
    return key_holds(Key(name, key.attr, key.op, key.value), device)


def evaluate(rules, device):
    """The tags the rules give a device: a dict with action, subsystem, kernel, attrs, env
    and parents (the chain of parent dicts, nearest first)."""
    tags = set()
    chain = [device] + list(device.get("parents", ()))
    skip_to = None
    for _, keys in rules:
        label = next((k.value for k in keys if k.name == "LABEL"), None)
        if skip_to is not None:
            if label != skip_to:
                continue
            skip_to = None
        matches = [k for k in keys if k.is_match()]
        if not all(key_holds(k, device) for k in matches if k.name in DEVICE_KEYS):
            continue
        parent_matches = [k for k in matches if k.name in PARENT_KEYS]
        if parent_matches and not any(
                all(parent_key_holds(k, link) for k in parent_matches) for link in chain):
            continue
        for key in keys:
            if key.name == "TAG" and not key.is_match():
                if key.op == "-=":
                    tags.discard(key.value)
                elif key.op in ("=", ":="):
                    tags = {key.value}
                else:
                    tags.add(key.value)
            elif key.name == "GOTO":
                skip_to = key.value
    return tags
