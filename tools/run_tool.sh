#!/usr/bin/env bash
# Builds the Windows program and runs it under Wine: on your display if DISPLAY is set, else on a private
# Xvfb display (then it only runs; nothing can be seen). It keeps its 配置.ini next to the .exe.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

cmake --preset win32
cmake --build --preset win32 --target eye_rest

source tools/wine_env.sh
trap wine_env_stop EXIT
[ -n "${DISPLAY:-}" ] || wine_env_display
wine_env_prefix "$PWD/build/wine-prefix"
wine build/win32/runtime/win32/雀禾保护视力.exe
