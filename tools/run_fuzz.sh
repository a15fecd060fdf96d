#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded time on a copy of its seed corpus
# (the committed corpus never grows). Fails if a target finds a crash; the input is kept beside the copy.
#
#   tools/run_fuzz.sh [seconds]     total time, shared by the targets (default 60)
#
# FUZZ_BUILD_DIR overrides the build folder (default build/fuzz); FUZZ_WORK_DIR the folder of the corpus
# copies and crash inputs (default: a fresh temporary folder, removed when nothing crashed).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

total=${1:-60}
targets=(settings_fuzz numbers_fuzz)
per_target=$((total / ${#targets[@]}))
[ "$per_target" -ge 1 ] || per_target=1
build=${FUZZ_BUILD_DIR:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build"

work=${FUZZ_WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/eye_rest_fuzz_run.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
# The targets' own temporary folders go there too, so nothing is left outside it.
export TMPDIR="$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

declare -A corpus_of=([settings_fuzz]=settings [numbers_fuzz]=numbers)
declare -A dict_of=([settings_fuzz]=tests/fuzz/settings.dict)
summary=()
failed=0
for target in "${targets[@]}"; do
    corpus="$work/${corpus_of[$target]}"
    rm -rf "$corpus"
    cp -r "tests/fuzz/corpus/${corpus_of[$target]}" "$corpus"
    log="$work/$target.log"
    args=(-max_total_time="$per_target" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$work/$target-")
    [ -n "${dict_of[$target]:-}" ] && args+=(-dict="${dict_of[$target]}")
    echo "== $target: $per_target s on a copy of tests/fuzz/corpus/${corpus_of[$target]}"
    status=0
    "$build/tests/fuzz/$target" "${args[@]}" "$corpus" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    files=$(find "$corpus" -type f | wc -l)
    if [ "$status" -ne 0 ]; then
        failed=1
        # What the target said about the failure, and where the input is.
        grep -E "^$target:|^  [^ ]|runtime error|ERROR: |SUMMARY|Test unit written" "$log" | head -40 || true
        summary+=("$target: FAILED (exit $status) after ${runs:-?} executions; log $log")
    else
        summary+=("$target: ${runs:-0} executions, corpus $files files")
    fi
done

[ "$failed" -ne 0 ] || [ -n "${FUZZ_WORK_DIR:-}" ] || rm -rf "$work"
printf '%s\n' "${summary[@]}"
exit "$failed"
