#!/bin/bash
# Records the command traces kept in tests/data/traces again, from a fresh simulated scanner,
# together with what each command printed (--json). The tests replay them and expect the same.
# Run it after the tool's commands changed on purpose, and read the difference before
# committing it.
#
#   scripts/record-traces.sh [HXD118CTL]      (default: build/src/hxd118ctl)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
ctl=$(realpath "${1:-$root/build/src/hxd118ctl}")
traces=$root/tests/data/traces
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nothing of whoever runs this may leak into the recordings: a profile of its own (holding
# the administrator's key, which the commands that change the scanner need and which no
# trace records), no device choice, a new scanner for every trace.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
unset HXD118_DEVICE
mkdir -p "$XDG_CONFIG_HOME/Norvel/Corvid-ServiceTool"
printf '[General]\nKey=EGRET\n' >"$XDG_CONFIG_HOME/Norvel/Corvid-ServiceTool/HXD118 Tool.ini"

cd "$traces"
# The firmware the firmware load writes: one block's worth of a recognisable text.
srec_cat -generate 0x10000000 0x10000800 -repeat-string "HXD-118 replay firmware " \
    -o firmware.mot -motorola -address-length=4 -obs=32 -execution-start-address=0x10000000

while IFS='|' read -r name simulator command; do
    name=$(echo "$name" | xargs)
    [[ -z $name || $name == \#* ]] && continue
    rm -f "$name.trace"
    # shellcheck disable=SC2086 # the options and the command are words
    "$ctl" --device sim --sim-state "$work/$name" $simulator --trace "$name.trace" --json \
        $command >"$name.json" 2>"$work/$name.err" || true
    echo "$name: $(wc -l <"$name.trace") lines, $(wc -c <"$name.trace") bytes"
done <traces.txt
