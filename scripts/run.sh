#!/usr/bin/env bash
# Builds the tool and starts it against the simulated scanner. Where no display is available
# it runs the tool on a virtual display (Xvfb) instead, saves a picture of the main window,
# prints where it is and ends, so that the command also works on a machine without a screen.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The flags of the test command's plain build (scripts/test.sh), which uses the same folder.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build -j "$(nproc)" --target hxd118tool hxd118ctl

export HXD118_DEVICE=sim
# The Password dialog asks for a key; these are the tool's defaults (the tool INI file may
# set others). Keys are not case-sensitive.
cat <<'KEYS'
hxd118tool asks for a key (Password dialog) unless build/src/hxd118tool.key (a build tree's
own key file), /etc/hxd118tool/hxd118tool.key or the profile value Key of section General
holds one. The keys and what they open:
  PLOVER, SANDPIPER, KESTRELS  level 1, service: the main window
  BITTERN                      level 3, checker: the checker wizard
  DUNLINS                      level 4, sensor monitor: the main window with "CMOS Monitor..."
  WARBLER                      level 5, factory: the factory window
  EGRET                        level 6, administrator: the main window with every control
KEYS
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/hxd118tool
fi

echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Starting hxd118tool on a virtual display (Xvfb) at the service level instead;"
echo "it saves a picture of its main window, with the virtual scanner panel beside it, and closes."
# A private profile (holding the service level's key, so that no Password dialog waits for
# a typist) and a private simulated scanner, removed afterwards.
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
profile_dir="$demo/config/Norvel/Corvid-ServiceTool"
mkdir -p "$profile_dir"
printf '[General]\nKey=PLOVER\n' >"$profile_dir/HXD118 Tool.ini"
shot="$PWD/build/screenshots/run-main-window.png"
mkdir -p "$(dirname "$shot")"
rm -f "$shot"
XDG_CONFIG_HOME="$demo/config" XDG_STATE_HOME="$demo/state" HXD118_SCREENSHOT="$shot" \
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" build/src/hxd118tool || true
if [ -s "$shot" ]; then
  echo "The main window and the virtual scanner panel: $shot"
else
  echo "hxd118tool did not show its main window on the virtual display." >&2
  exit 1
fi
