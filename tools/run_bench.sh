#!/usr/bin/env bash
# Builds the rest-window benchmark (tests/wine/bench) and runs it under Wine at 1920x1080 and 2560x1440, each
# on a private Xvfb display of that size, then prints one table. Timings depend on the machine's load: the
# load average is printed with them.
#   tools/run_bench.sh [RUNS]   (9 runs by default; BUILD_DIR and BENCH_PREFIX pick other folders)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${BUILD_DIR:-build/win32}
prefix=${BENCH_PREFIX:-$PWD/$build/bench-prefix}

cmake --preset win32 -B "$build" >/dev/null
cmake --build "$build" --target rest_open_bench >/dev/null
bench="$build/tests/wine/bench/rest_open_bench.exe"

source tools/wine_env.sh
results=$(mktemp -d)
trap 'wine_env_stop; rm -rf "$results"' EXIT

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
header=()
for size in 1920x1080 2560x1440; do
    wine_env_display "$size"
    wine_env_prefix "$prefix"
    wine "$bench" --runs "$runs" "${header[@]}" >"$results/$size.txt"
    wine_env_stop
    header=(--no-header)
done

cat "$results"/*.txt | grep '^[|!]' || true
echo
cat "$results"/*.txt | grep -v '^[|!]' || true
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
