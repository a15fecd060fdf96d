// The tray icon (NOTIFYICON_VERSION_4, one per window, icon ID kTrayIconId) and popup menus. The icon is
// loaded once per DPI at the small-icon size and reused for every tip change; "TaskbarCreated" (handled in
// window.cpp) adds it again after the shell restarts.
#include <windows.h>
// After windows.h; WIN32_LEAN_AND_MEAN leaves these out of it.
#include <shellapi.h>
#include <windowsx.h>

#include "runtime/win32/dpi.h"
#include "runtime/win32/utf16.h"
#include "runtime/win32/win32_ids.h"
#include "runtime/win32/win32_runtime.h"
#include "runtime/win32/window_impl.h"

namespace win32 {
namespace {

constexpr int kIconResource = 1;
constexpr std::size_t kTipUnits = 127;  // szTip holds 128 units with the terminating zero

NOTIFYICONDATAW tray_data(const WindowImpl& w) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = w.hwnd;
    data.uID = kTrayIconId;
    return data;
}

}  // namespace

std::wstring fit_tray_tip(std::string_view tip) {
    std::wstring units = to_utf16(tip);
    // An embedded zero would end the tip there anyway; cutting there keeps the check below meaningful.
    if (const std::size_t zero = units.find(L'\0'); zero != std::wstring::npos)
        units.resize(zero);
    if (units.size() > kTipUnits) {
        std::size_t n = kTipUnits;
        if (IS_HIGH_SURROGATE(units[n - 1]))
            --n;  // don't leave half a character
        units.resize(n);
    }
    return units;
}

void Win32Runtime::set_tray_icon(rt::Window& window, std::string_view tip) {
    WindowImpl& w = impl(window);
    if (!w.hwnd || w.closing)
        return;
    w.tray_tip = fit_tray_tip(tip);
    w.tray_wanted = true;
    update_tray_icon(w);
}

void Win32Runtime::remove_tray_icon(rt::Window& window) {
    WindowImpl& w = impl(window);
    w.tray_wanted = false;
    delete_tray_icon(w);
}

void Win32Runtime::update_tray_icon(WindowImpl& w) {
    NOTIFYICONDATAW data = tray_data(w);
    data.uFlags =
        NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP;  // version 4 shows the standard tip only with NIF_SHOWTIP
    data.uCallbackMessage = kTrayCallbackMessage;
    lstrcpynW(data.szTip, w.tray_tip.c_str(), static_cast<int>(std::size(data.szTip)));

    // The taskbar's DPI is the primary monitor's. A new icon is loaded only when that changes; the one it
    // replaces is freed after the shell has the new one.
    Icon replaced;
    bool new_icon = false;
    const UINT dpi = monitor_dpi(primary_monitor());
    if (!w.tray_icon || w.tray_icon_dpi != dpi) {
        const int cx = system_metric(SM_CXSMICON, dpi), cy = system_metric(SM_CYSMICON, dpi);
        if (auto icon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                      cx, cy, LR_DEFAULTCOLOR))) {
            replaced = std::move(w.tray_icon);
            w.tray_icon.reset(icon);
            w.tray_icon_dpi = dpi;
            new_icon = true;
        }
    }
    // The icon goes to the shell only when it is added or has changed: the shell makes its own copy of
    // every icon it is sent, which under Wine costs more than the tip itself, once a second.
    if (w.tray_icon && (!w.tray_added || new_icon)) {
        data.uFlags |= NIF_ICON;
        data.hIcon = w.tray_icon.get();
    }

    if (w.tray_added) {
        if (!new_icon && w.tray_tip == w.tray_tip_shown)
            return;  // the shell has all of it
        if (Shell_NotifyIconW(NIM_MODIFY, &data)) {
            w.tray_tip_shown = w.tray_tip;
            return;
        }
        w.tray_added = false;  // the shell lost it (e.g. restarted before we heard): add it again
        data.uFlags |= w.tray_icon ? NIF_ICON : 0;
        data.hIcon = w.tray_icon.get();
    }
    // Fails while there is no shell yet (a program started with the session); TaskbarCreated comes later.
    if (!Shell_NotifyIconW(NIM_ADD, &data))
        return;
    w.tray_added = true;
    w.tray_tip_shown = w.tray_tip;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void Win32Runtime::delete_tray_icon(WindowImpl& w) {
    if (w.tray_added && w.hwnd) {
        NOTIFYICONDATAW data = tray_data(w);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    w.tray_added = false;
    w.tray_icon.reset();
    w.tray_icon_dpi = 0;
}

void Win32Runtime::on_tray_message(WindowImpl& w, WPARAM wp, LPARAM lp) {
    // Version 4: the event in LOWORD(lParam), the icon ID in HIWORD, the anchor point in wParam.
    int action = 0;
    switch (LOWORD(lp)) {
        case NIN_SELECT:     // left click
        case NIN_KEYSELECT:  // Space or Enter on the focused icon
            action = rt::kTrayShowHide;
            break;
        case WM_CONTEXTMENU:  // right click, Shift+F10 or the menu key
            action = rt::kTrayMenu;
            break;
    }
    if (!action || !w.handlers.tray_action || w.closing)
        return;
    const std::optional<POINT> outer = tray_point_;
    tray_point_ = POINT{GET_X_LPARAM(wp), GET_Y_LPARAM(wp)};
    w.handlers.tray_action(w, action);
    tray_point_ = outer;
}

void Win32Runtime::popup_menu(rt::Window& window, const rt::MenuDesign& design) {
    WindowImpl& w = impl(window);
    if (!w.hwnd || w.closing)
        return;
    Pin pin(w);
    Menu menu(CreatePopupMenu());
    if (!menu)
        return;
    for (std::size_t i = 0; i < design.items.size(); ++i) {
        const UINT id = static_cast<UINT>(i + 1);  // 0 is "nothing chosen"
        AppendMenuW(menu.get(), MF_STRING, id, to_utf16(design.items[i].text).c_str());
        if (design.items[i].is_default)
            SetMenuDefaultItem(menu.get(), id, FALSE);  // shown bold
    }
    POINT at{};
    const bool from_tray = tray_point_.has_value();
    if (from_tray)
        at = *tray_point_;
    else
        GetCursorPos(&at);
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
    flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    if (from_tray)
        flags |= TPM_BOTTOMALIGN;  // above the taskbar
    // A popup menu closes on a click elsewhere only when its window is the foreground window, and the
    // message posted after it lets the next one open properly (both documented with TrackPopupMenu).
    SetForegroundWindow(w.hwnd);
    const int chosen = TrackPopupMenuEx(menu.get(), flags, at.x, at.y, w.hwnd, nullptr);
    PostMessageW(w.hwnd, WM_NULL, 0, 0);
    menu.reset();
    if (chosen <= 0 || chosen > static_cast<int>(design.items.size()) || w.gone || w.closing)
        return;
    auto handler = w.handlers.menu_chosen.find(design.items[static_cast<std::size_t>(chosen - 1)].name);
    if (handler != w.handlers.menu_chosen.end() && handler->second)
        handler->second(w);
}

}  // namespace win32
