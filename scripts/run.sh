#!/usr/bin/env bash
# Builds the tool and starts it against the simulated scanner.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

export HXD118_DEVICE=sim
if [ -x build/src/hxd118tool ]; then
  exec build/src/hxd118tool
elif [ -x build/src/hxd118ctl ]; then
  echo "The desktop application is not built yet; showing the simulated scanner with hxd118ctl:"
  exec build/src/hxd118ctl identify
else
  echo "Built the core libraries and tests; no front end exists yet, so there is nothing to start."
fi
