#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a plain build and the Debian package
# made from it, a build under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded parts under ThreadSanitizer. Ends with one line "total: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || { echo "installing the build dependencies failed"; exit 1; }

jobs=$(nproc)
passed=0
failed=0
status=0

# run_suite NAME BUILD-DIR CTEST-ARGS... -- CMAKE-ARGS...   (SUITE_SOURCE: the project, default .)
run_suite() {
  local name=$1 dir=$2
  shift 2
  local ctest_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
  shift
  echo "=== $name: configure and build ($dir)"
  if ! cmake -S "${SUITE_SOURCE:-.}" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; echo "=== $name: configure failed"; status=1; return
  fi
  if ! cmake --build "$dir" -j "$jobs"; then
    echo "=== $name: build failed"; status=1; return
  fi
  echo "=== $name: tests"
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}" | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "=== $name: no test ran"; status=1; return
  fi
  local total fails
  fails=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  passed=$((passed + total - fails))
  failed=$((failed + fails))
  if [ "$rc" -ne 0 ] || [ "$total" -eq 0 ]; then status=1; fi
}

mkdir -p build
# Line tables only (-g1): failures and sanitizer reports still name file and line, and the
# compiler spends a quarter less time on the test command's builds than with full debug data.
# No test runs the benchmarks, so the test command leaves them out; scripts/run.sh builds in
# the same folder with the same flags, so that neither rebuilds the other's work.
plain_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
run_suite "plain" build -- "${plain_flags[@]}" -DHXD118_BUILD_BENCH=OFF
# The Debian package made from the plain build, once: lintian, the programs run from the
# unpacked tree, the desktop entry, metainfo, icon and udev rules (tests/package).
SUITE_SOURCE=tests/package run_suite "package" build-package -- -DHXD118_BUILD_DIR="$PWD/build"
# The sanitizer builds keep assertions (Debug) but optimise a little: unoptimised code under
# the sanitizers runs the simulated scanner's physics several times slower, and -O1 keeps the
# reports exact.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DHXD118_BUILD_BENCH=OFF)
# LeakSanitizer leaves out the blocks that libraries keep for the life of the process by design
# (tests/sanitizers/lsan.supp says which); set it the same way to run these tests by hand.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp"
run_suite "address+undefined sanitizers" build-asan -- \
  "${sanitizer_flags[@]}" -DHXD118_SANITIZE=address,undefined
unset LSAN_OPTIONS
run_suite "thread sanitizer" build-tsan -- \
  "${sanitizer_flags[@]}" -DHXD118_SANITIZE=thread -DHXD118_BUILD_GUI=OFF \
  -DHXD118_THREADED_TESTS_ONLY=ON
# A short bounded run of every libFuzzer target (fuzz/): a crash, a hang or memory without
# bound counts as a failed test.
SUITE_SOURCE=fuzz run_suite "fuzzing" build-fuzz -- \
  -DCMAKE_CXX_COMPILER=clang++ -DHXD118_FUZZ_SECONDS=20 "${plain_flags[@]}"

echo
echo "total: $passed passed, $failed failed"
exit $status
