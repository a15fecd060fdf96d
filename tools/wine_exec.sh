#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs a test executable under Wine in the prefix and on the display
# that tools/wine_env.sh prepared.
: "${WINEPREFIX:?run the Windows tests through tools/run_tests.sh (or source tools/wine_env.sh first)}"
: "${DISPLAY:?no display}"
export LC_ALL=C.UTF-8 WINEDEBUG=${WINEDEBUG:--all}
# The test's output goes through files, not straight to CTest's pipes: Wine's desktop process, which the
# first windowed program starts, inherits the program's output handles and would hold CTest's pipes open
# until it ends, some twenty seconds after the test.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
rc=$?
cat "$out"
cat "$err" >&2
exit $rc
