# Sourced: a private X display with a window manager, a fresh 32-bit Wine prefix and one wineserver kept alive,
# for running the Windows build's tests. wine_env_stop ends all of it, by PID.
# Wine can't open files with Chinese names under the C locale.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="

wine_env_pids=()

wine_env_stop() {
    if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
    local pid
    for pid in "${wine_env_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${wine_env_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    wine_env_pids=()
}

# wine_env_display [WIDTHxHEIGHT]: a private Xvfb display with openbox on it (Wine needs a window manager to
# hide, maximise and stack windows promptly).
wine_env_display() {
    local geometry=${1:-1920x1080} fd_file i
    # Xvfb picks a free display itself and reports it: no race with other runs on the same machine.
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${geometry}x24" -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    wine_env_pids+=($!)
    for i in $(seq 1 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$fd_file")"
    rm -f "$fd_file"
    for i in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    wine_env_pids+=($!)
    # Wait until openbox manages the screen, so the first windows already get a window manager.
    for i in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
}

# wine_env_prefix PREFIX_DIR [fresh]: a 32-bit prefix with the crash dialog off and Chinese fonts linked;
# made anew with "fresh", else kept if it exists. Starts one wineserver for the whole run.
wine_env_prefix() {
    local prefix=$1 fresh=${2:-}
    export WINEPREFIX=$prefix
    if [ -n "$fresh" ]; then rm -rf "$prefix"; fi
    mkdir -p "$prefix"
    # Persistent from the start: a server that wine itself started would end between test programs.
    wineserver -p
    if [ ! -f "$prefix/system.reg" ]; then
        wineboot -i >/dev/null 2>&1
        # A crash must fail its test, not wait on a dialog.
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
        # Chinese glyphs for the default UI fonts.
        local font
        for font in Tahoma 'Segoe UI' 'Microsoft Sans Serif' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$font" \
                /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
        done
        for font in 'Microsoft YaHei UI' 'Microsoft YaHei' SimSun; do
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$font" \
                /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
        done
    fi
}

# wine_env_start PREFIX_DIR [WIDTHxHEIGHT]: display and fresh prefix, for a test run.
wine_env_start() {
    wine_env_display "${2:-1920x1080}"
    wine_env_prefix "$1" fresh
}
