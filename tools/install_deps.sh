#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root, or it uses sudo).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" dpkg --add-architecture i386
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends \
    cmake ninja-build g++ make libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev \
    g++-mingw-w64-i686 binutils-mingw-w64-i686 \
    wine wine32:i386 xvfb openbox xdotool x11-utils imagemagick fonts-wqy-microhei \
    file procps ca-certificates locales
# A locale with a decimal comma, for the test that number reading ignores the locale.
"${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
