#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs a test executable under Wine in the prefix and on the display
# that tools/wine_env.sh prepared.
: "${WINEPREFIX:?run the Windows tests through tools/run_tests.sh (or source tools/wine_env.sh first)}"
: "${DISPLAY:?no display}"
export LC_ALL=C.UTF-8 WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
