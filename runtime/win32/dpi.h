// DPI for the backend: which DPI a window or monitor has, design pixels (96 DPI) to device pixels, and the
// DPI-aware forms of a few metrics. The newer functions (Windows 8.1 and 10) are looked up at run time in
// dpi.cpp, with Windows 7 fallbacks, so the program starts on every supported version.
#pragma once

#include <windows.h>

namespace win32 {

inline constexpr UINT kDesignDpi = 96;

// Design pixels to pixels at `dpi`, rounded to nearest.
inline int DpiScale(int design_px, UINT dpi) {
    return MulDiv(design_px, static_cast<int>(dpi), kDesignDpi);
}

UINT system_dpi();
UINT monitor_dpi(HMONITOR monitor);
UINT window_dpi(HWND hwnd);
// The primary monitor (where the taskbar and the tray are, and where new windows are centred).
HMONITOR primary_monitor();

int system_metric(int index, UINT dpi);
// Window rectangle for a client rectangle, with the frame at `dpi`.
void adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi);
// The system's message font (the one dialogs use), sized for `dpi`.
LOGFONTW message_font(UINT dpi);
// Windows 10 1607 in per-monitor v1 mode scales the caption and menus only when asked, during WM_NCCREATE.
void enable_non_client_dpi_scaling(HWND hwnd);

}  // namespace win32
