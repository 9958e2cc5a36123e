#!/usr/bin/env bash
# Runs the libFuzzer targets (fuzz/) for longer than the test command does, and keeps what
# they find: the inputs that reach code the stored ones do not are merged into
# fuzz/corpus/<name>/, so that every later run (and the test command's short one) starts from
# them. A crash, a hang or memory without bound is kept as an artifact in the build folder and
# makes the script end with status 1.
#
#   scripts/fuzz.sh [-m MINUTES] [-b BUILD-DIR] [NAME...]
#
# MINUTES: how long each target runs (default 10). NAME: the targets to run, as their file
# fuzz/<NAME>_fuzzer.cpp is named (default: every one). BUILD-DIR: where the fuzz project is
# built (default build-fuzz, the test command's own).
set -uo pipefail
cd "$(dirname "$0")/.."

minutes=10
build=build-fuzz
usage() {
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
  exit 2
}
while getopts "m:b:h" option; do
  case $option in
    m) minutes=$OPTARG ;;
    b) build=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
case $minutes in
  '' | *[!0-9]* | 0) echo "fuzz.sh: MINUTES must be a whole number above 0, not '$minutes'"; exit 2 ;;
esac

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" _fuzzer.cpp)
    names+=("$name")
  done
fi
for name in "${names[@]}"; do
  if [ ! -f "fuzz/${name}_fuzzer.cpp" ]; then
    echo "fuzz.sh: there is no target '$name' (fuzz/${name}_fuzzer.cpp)"
    exit 2
  fi
done

echo "=== building the fuzz targets in $build"
if ! cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >"$build.configure.log" 2>&1; then
  cat "$build.configure.log"
  echo "fuzz.sh: configuring the fuzz project failed"
  exit 1
fi
targets=()
for name in "${names[@]}"; do targets+=("${name}_fuzzer"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" || { echo "fuzz.sh: the build failed"; exit 1; }

# Inputs larger than this stay in the build folder: the stored corpus is for small files.
max_stored=4096
status=0
for name in "${names[@]}"; do
  corpus=fuzz/corpus/$name
  found=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$found" "$artifacts"
  echo "=== $name: $minutes min"
  if ! "$build/${name}_fuzzer" -max_total_time=$((minutes * 60)) -rss_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$found" "$corpus"; then
    echo "=== $name: FAILED; the input is in $artifacts/"
    status=1
  fi
  # Only small files that reach code the stored inputs do not go in: new edges count, not
  # new hit counts of known ones, which would store hundreds of near-copies per run.
  small=$(mktemp -d)
  find "$found" -maxdepth 1 -type f -size -$((max_stored + 1))c -exec cp -t "$small" {} +
  before=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  if ! "$build/${name}_fuzzer" -merge=1 -use_counters=0 -rss_limit_mb=1024 -timeout=10 \
    -artifact_prefix="$artifacts/" "$corpus" "$small" >"$build/merge-$name.log" 2>&1; then
    tail -n 20 "$build/merge-$name.log"
    echo "=== $name: merging the new inputs failed"
    status=1
  fi
  rm -rf "$small"
  after=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  echo "=== $name: $((after - before)) new inputs in $corpus"
done
exit $status
