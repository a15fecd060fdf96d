#!/usr/bin/env bash
# Builds both presets and runs every test: the native unit tests on the headless runtime, then the Windows
# build's tests (the runtime, the real program end to end) under Wine on a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

cmake --preset native
cmake --build --preset native
ctest --preset native

# The same unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

# The settings file and the number rules under libFuzzer, for a bounded time, from the committed seeds.
bash tools/run_fuzz.sh 60

cmake --preset win32
cmake --build --preset win32

source tools/wine_env.sh
trap wine_env_stop EXIT
wine_env_start "$PWD/build/win32/wineprefix"
ctest --preset win32
