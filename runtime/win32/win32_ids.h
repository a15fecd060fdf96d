// Numbers the Windows backend gives its windows, so that tests driving the real program from another
// process (same wineserver) can find and work them.
#pragma once

#include <windows.h>

namespace win32 {

inline constexpr wchar_t kWindowClass[] = L"EyeRest.Window";
// A control's ID is this plus its index in its window's design (timers count too, they have no window).
inline constexpr int kFirstControlId = 1000;
// The tray icon's callback message (NOTIFYICON_VERSION_4) and its icon ID.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;

}  // namespace win32
