// Windows built from designs: the window class, standard controls and the self-drawn picture box, layout and
// fonts at the window's DPI, the window procedure (sizes, DPI changes, colours, commands, timers, closing),
// painting pictures, and the window's end. The tray icon and popup menus are in tray.cpp.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "runtime/win32/dpi.h"
#include "runtime/win32/utf16.h"
#include "runtime/win32/win32_ids.h"
#include "runtime/win32/win32_runtime.h"
#include "runtime/win32/window_impl.h"

namespace win32 {
namespace {

constexpr wchar_t kPictureClass[] = L"EyeRest.Picture";
constexpr int kIconResource = 1;

COLORREF to_colorref(rt::Color c) {
    return RGB(c.r, c.g, c.b);
}

HICON load_program_icon(HINSTANCE instance, int size) {
    return static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

void Win32Runtime::register_classes() {
    // Loads comctl32; with the manifest's Common Controls 6 dependency the standard controls are themed.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // Registering again (a second runtime in the same process) fails harmlessly: the procedures are the same.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance_;
    wc.hIcon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // the dialog background
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);

    WNDCLASSEXW picture{};
    picture.cbSize = sizeof picture;
    picture.style = CS_HREDRAW | CS_VREDRAW;  // the picture is centred: a new size moves it
    picture.lpfnWndProc = picture_proc;
    picture.hInstance = instance_;
    picture.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    picture.lpszClassName = kPictureClass;
    RegisterClassExW(&picture);
}

LRESULT CALLBACK Win32Runtime::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowImpl* w = nullptr;
    if (msg == WM_NCCREATE) {
        w = static_cast<WindowImpl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        w->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    } else {
        w = reinterpret_cast<WindowImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) and after WM_NCDESTROY.
    if (!w)
        return DefWindowProcW(hwnd, msg, wp, lp);
    Pin pin(*w);
    return w->runtime.on_message(*w, msg, wp, lp);
}

LRESULT CALLBACK Win32Runtime::picture_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const auto* c = reinterpret_cast<const ControlImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills around the picture; erasing first would flicker
        case WM_PAINT: {
            PaintDC dc(hwnd);
            RECT area{};
            GetClientRect(hwnd, &area);
            const ScaledPicture none;
            paint_centred(dc.get(), area, c ? c->picture : none, GetSysColorBrush(COLOR_BTNFACE));
            return 0;
        }
        case STM_GETIMAGE:  // as a static control answers it: the bitmap shown, for tests and accessibility
                            // tools
            return wp == IMAGE_BITMAP && c ? reinterpret_cast<LRESULT>(c->picture.bitmap.get()) : 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void Win32Runtime::create_controls(WindowImpl& w, const rt::WindowDesign& design) {
    w.controls.reserve(design.controls.size());
    for (std::size_t i = 0; i < design.controls.size(); ++i) {
        const rt::ControlDesign& d = design.controls[i];
        ControlImpl& c = w.controls.emplace_back();
        c.name = d.name;
        c.kind = d.kind;
        c.id = kFirstControlId + static_cast<int>(i);
        c.x = d.x, c.y = d.y, c.width = d.width, c.height = d.height;
        c.text = d.text;
        c.enabled = !d.disabled;
        c.visible = d.visible;

        if (d.kind == rt::ControlKind::Timer) {
            c.interval_ms = std::max(d.interval_ms, 0);
            if (c.interval_ms > 0 && !SetTimer(w.hwnd, static_cast<UINT_PTR>(c.id),
                                               static_cast<UINT>(scaled_interval(c.interval_ms)), nullptr))
                c.interval_ms = 0;
            continue;
        }

        const wchar_t* window_class = L"STATIC";
        DWORD style = WS_CHILD | (d.visible ? WS_VISIBLE : 0) | (d.disabled ? WS_DISABLED : 0);
        DWORD ex_style = 0;
        std::wstring text = to_utf16(d.text);
        switch (d.kind) {
            case rt::ControlKind::Label:
                // SS_NOPREFIX: a label shows its text as it is; '&' is not a mnemonic here.
                // SS_CENTERIMAGE: its one line sits in the middle of its height, level with the edit boxes.
                style |= SS_NOPREFIX | SS_CENTERIMAGE |
                         (d.align == rt::TextAlign::Center  ? SS_CENTER
                          : d.align == rt::TextAlign::Right ? SS_RIGHT
                                                            : SS_LEFT);
                break;
            case rt::ControlKind::Edit:
                window_class = L"EDIT";
                style |= WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
                ex_style = WS_EX_CLIENTEDGE;
                break;
            case rt::ControlKind::Button:
                window_class = L"BUTTON";
                style |= WS_TABSTOP | BS_PUSHBUTTON;
                break;
            case rt::ControlKind::ComboBox:
                window_class = L"COMBOBOX";
                style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
                text.clear();
                break;
            case rt::ControlKind::PictureBox:
                window_class = kPictureClass;
                break;
            case rt::ControlKind::GroupBox:
                window_class = L"BUTTON";
                // Moved below its siblings and clipped by them (see below), so it never paints over them.
                style |= BS_GROUPBOX | WS_CLIPSIBLINGS;
                break;
            case rt::ControlKind::Timer:
                break;
        }
        c.hwnd = CreateWindowExW(ex_style, window_class, text.c_str(), style, 0, 0, 0, 0, w.hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
        // Without its window the control still keeps its properties here; the rest of the window works.
        if (!c.hwnd)
            continue;

        switch (d.kind) {
            case rt::ControlKind::ComboBox:
                for (std::string_view item : d.items)
                    SendMessageW(c.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_utf16(item).c_str()));
                if (d.selection >= 0 && d.selection < static_cast<int>(d.items.size()))
                    SendMessageW(c.hwnd, CB_SETCURSEL, static_cast<WPARAM>(d.selection), 0);
                break;
            case rt::ControlKind::PictureBox:
                SetWindowLongPtrW(c.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&c));
                break;
            case rt::ControlKind::Label:
                if (d.custom_colors) {
                    c.custom_colors = true;
                    c.text_color = to_colorref(d.text_color);
                    c.back_color = to_colorref(d.back_color);
                    c.back_brush.reset(CreateSolidBrush(c.back_color));
                }
                break;
            case rt::ControlKind::GroupBox:
                // Bottom of the Z order: the controls inside it are drawn over it. The tab order (which is
                // the Z order) is unchanged for the others, and a group box is no tab stop.
                SetWindowPos(c.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                break;
            default:
                break;
        }
    }
}

void Win32Runtime::apply_dpi(WindowImpl& w) {
    const LOGFONTW logfont = message_font(w.dpi);
    Font font(CreateFontIndirectW(&logfont));
    HFONT use = font     ? font.get()
                : w.font ? w.font.get()
                         : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (ControlImpl& c : w.controls) {
        if (!c.hwnd)
            continue;
        // The font first: a combo box sizes its selection field from it.
        SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(use), FALSE);
        SetWindowPos(c.hwnd, nullptr, DpiScale(c.x, w.dpi), DpiScale(c.y, w.dpi), DpiScale(c.width, w.dpi),
                     DpiScale(c.height, w.dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The old font is freed only now that no control uses it.
    if (font)
        w.font = std::move(font);
    for (ControlImpl& c : w.controls)
        if (c.kind == rt::ControlKind::PictureBox)
            rebuild_picture(w, c);
    set_window_icons(w);
    // The controls too: a new font alone doesn't repaint them.
    RedrawWindow(w.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Win32Runtime::set_window_icons(WindowImpl& w) {
    // Big: Alt+Tab and the taskbar; small: the caption.
    Icon large_icon(load_program_icon(instance_, system_metric(SM_CXICON, w.dpi)));
    Icon small_icon(load_program_icon(instance_, system_metric(SM_CXSMICON, w.dpi)));
    if (large_icon)
        SendMessageW(w.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large_icon.get()));
    if (small_icon)
        SendMessageW(w.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon.get()));
    // The window shows the new ones now; the old ones, swapped out here, are freed on return.
    if (large_icon)
        std::swap(w.big_icon, large_icon);
    if (small_icon)
        std::swap(w.small_icon, small_icon);
}

void Win32Runtime::rebuild_picture(WindowImpl& w, ControlImpl& c) {
    c.picture = c.jpeg.empty() ? ScaledPicture{}
                               : fitted_picture(c.jpeg, DpiScale(c.width, w.dpi), DpiScale(c.height, w.dpi));
    if (c.hwnd)
        InvalidateRect(c.hwnd, nullptr, FALSE);
}

void Win32Runtime::rebuild_background(WindowImpl& w) {
    // Mode 1 (cover) is the one the system uses; any other mode shows the plain background colour.
    if (w.background_mode == 1 && !w.background_jpeg.empty())
        w.background = covering_picture(w.background_jpeg, w.client.cx, w.client.cy);
    else
        w.background = {};
    if (w.hwnd)
        InvalidateRect(w.hwnd, nullptr, TRUE);
}

void Win32Runtime::show(WindowImpl& w) {
    int command = SW_SHOWNORMAL;
    if (w.state == rt::WindowState::Minimized)
        command = SW_SHOWMINIMIZED;
    else if (w.state == rt::WindowState::Maximized && !w.covers_monitor)
        command = SW_SHOWMAXIMIZED;
    ShowWindow(w.hwnd, command);
    if (command != SW_SHOWMINIMIZED)
        SetForegroundWindow(w.hwnd);
}

// No tick after a window starts going, and a modal window's owner takes input again.
static void stop_timers_and_free_owner(WindowImpl& w) {
    for (ControlImpl& c : w.controls)
        if (c.kind == rt::ControlKind::Timer)
            KillTimer(w.hwnd, static_cast<UINT_PTR>(c.id));
    if (w.disabled_owner && w.owner && w.owner->hwnd)
        EnableWindow(w.owner->hwnd, TRUE);
    w.disabled_owner = false;
}

void Win32Runtime::destroy(WindowImpl& w) {
    if (!w.hwnd || w.closing)
        return;
    w.closing = true;
    // Before this window goes, or Windows activates another program's window instead of its owner.
    stop_timers_and_free_owner(w);
    DestroyWindow(w.hwnd);  // may free `w` (when nothing else holds it)
}

void Win32Runtime::deliver_size_or_state(WindowImpl& w) {
    if (!w.ready || w.quiet || w.closing || !w.handlers.size_or_state_changed)
        return;
    Pin pin(w);
    w.handlers.size_or_state_changed(w);
}

void Win32Runtime::on_size(WindowImpl& w, WPARAM kind, int width, int height) {
    if (kind == SIZE_MAXHIDE || kind == SIZE_MAXSHOW)
        return;  // about other windows
    rt::WindowState state = rt::WindowState::Normal;
    if (kind == SIZE_MINIMIZED)
        state = rt::WindowState::Minimized;
    else if (kind == SIZE_MAXIMIZED)
        state = rt::WindowState::Maximized;
    else if (w.covers_monitor)
        state = w.restored_state;
    bool changed = state != w.state;
    w.state = state;
    if (state != rt::WindowState::Minimized && (width != w.client.cx || height != w.client.cy)) {
        w.client = {width, height};
        changed = true;
        if (!w.background_jpeg.empty())
            rebuild_background(w);
    }
    if (changed)
        deliver_size_or_state(w);
}

void Win32Runtime::on_dpi_changed(WindowImpl& w, UINT dpi, const RECT& suggested) {
    w.dpi = dpi;
    RECT r = suggested;
    if (w.covers_monitor) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST), &info))
            r = info.rcMonitor;
    }
    // WM_SIZE follows when the client size changes, and scales the background again.
    SetWindowPos(w.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    apply_dpi(w);
}

void Win32Runtime::on_timer(WindowImpl& w, UINT_PTR id) {
    ControlImpl* c = control_by_id(w, static_cast<int>(id));
    // KillTimer leaves a WM_TIMER that is already queued: a stopped timer or a closing window ticks no more.
    if (!c || c->kind != rt::ControlKind::Timer || c->interval_ms <= 0 || w.closing)
        return;
    auto handler = w.handlers.tick.find(c->name);
    if (handler != w.handlers.tick.end() && handler->second)
        handler->second(w);
}

void Win32Runtime::on_command(WindowImpl& w, int id, int code) {
    ControlImpl* c = control_by_id(w, id);
    if (!c || w.closing)
        return;
    if (c->kind == rt::ControlKind::Button && code == BN_CLICKED) {
        auto handler = w.handlers.clicked.find(c->name);
        if (handler != w.handlers.clicked.end() && handler->second)
            handler->second(w);
    } else if (c->kind == rt::ControlKind::ComboBox && code == CBN_SELCHANGE) {
        auto handler = w.handlers.selection_changed.find(c->name);
        if (handler != w.handlers.selection_changed.end() && handler->second)
            handler->second(w);
    }
}

void Win32Runtime::on_destroy(WindowImpl& w) {
    w.closing = true;
    // Destroyed some other way than destroy() (e.g. with its owner): the owner still gets its input back.
    stop_timers_and_free_owner(w);
    delete_tray_icon(w);
    if (w.destroying_sent)
        return;
    w.destroying_sent = true;
    if (w.handlers.destroying)
        w.handlers.destroying(w);
}

void Win32Runtime::on_nc_destroy(WindowImpl& w) {
    // The controls are gone by now; their GDI objects and the window's go with them.
    SetWindowLongPtrW(w.hwnd, GWLP_USERDATA, 0);
    w.hwnd = nullptr;
    w.gone = true;
    for (ControlImpl& c : w.controls) {
        c.hwnd = nullptr;
        c.back_brush.reset();
        c.picture = {};
        c.jpeg.clear();
    }
    w.background = {};
    w.background_jpeg.clear();
    w.font.reset();
    w.big_icon.reset();
    w.small_icon.reset();
    w.tray_icon.reset();
    for (auto& other : windows_)
        if (other->owner == &w)
            other->owner = nullptr;
}

LRESULT Win32Runtime::on_input_message(WindowImpl& w, UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    // A window that takes no input: mouse and keys do nothing, but the system's close command (Alt+F4, which
    // DefWindowProc turns into SC_CLOSE and then WM_CLOSE) still reaches it.
    handled = true;
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
        (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK))
        return 0;
    switch (msg) {
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATEANDEAT;  // it may become active (so Alt+F4 works) but the click goes nowhere
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_DEADCHAR:
        case WM_SYSKEYUP:  // Alt released would open the system menu
        case WM_SYSCHAR:   // Alt+Space likewise
        case WM_SYSDEADCHAR:
        case WM_CONTEXTMENU:
            return 0;
        case WM_SYSKEYDOWN:
            if (wp == VK_F4)
                return DefWindowProcW(w.hwnd, msg, wp, lp);
            return 0;
        case WM_SYSCOMMAND:
            switch (wp & 0xFFF0) {
                case SC_CLOSE:
                case SC_SCREENSAVE:
                case SC_MONITORPOWER:
                    return DefWindowProcW(w.hwnd, msg, wp, lp);
                default:
                    return 0;
            }
    }
    handled = false;
    return 0;
}

LRESULT Win32Runtime::on_message(WindowImpl& w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE:
            enable_non_client_dpi_scaling(w.hwnd);
            break;
        case WM_SIZE:
            on_size(w, wp, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_DPICHANGED:
            on_dpi_changed(w, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
        case WM_SETTINGCHANGE:
            if (wp == SPI_SETNONCLIENTMETRICS)
                apply_dpi(w);  // the message font may have changed
            break;
        case WM_ERASEBKGND:
            if (w.background.bitmap) {
                RECT area{};
                GetClientRect(w.hwnd, &area);
                paint_centred(reinterpret_cast<HDC>(wp), area, w.background, GetSysColorBrush(COLOR_BTNFACE));
                return 1;
            }
            break;
        case WM_PAINT:
            if (options_.after_first_paint && !w.painted) {
                w.painted = true;
                const LRESULT result = DefWindowProcW(w.hwnd, msg, wp, lp);
                GdiFlush();
                options_.after_first_paint(w);
                return result;
            }
            break;
        case WM_CTLCOLORSTATIC:
            if (ControlImpl* c = control_by_hwnd(w, reinterpret_cast<HWND>(lp));
                c && c->custom_colors && c->back_brush) {
                HDC dc = reinterpret_cast<HDC>(wp);
                SetTextColor(dc, c->text_color);
                SetBkColor(dc, c->back_color);
                return reinterpret_cast<LRESULT>(c->back_brush.get());
            }
            break;
        case WM_COMMAND:
            if (lp)
                on_command(w, LOWORD(wp), HIWORD(wp));  // from a control (not a menu or accelerator)
            return 0;
        case WM_TIMER:
            on_timer(w, wp);
            return 0;
        case WM_ACTIVATE:
            if (!w.takes_input)
                break;
            if (LOWORD(wp) == WA_INACTIVE) {
                // Remember the focused control, as a dialog does, to give it back on return.
                HWND focus = GetFocus();
                if (focus && IsChild(w.hwnd, focus))
                    w.focus = focus;
                return 0;
            }
            if (!HIWORD(wp)) {  // not minimised
                HWND target = w.focus && IsChild(w.hwnd, w.focus) && IsWindowEnabled(w.focus) &&
                                      IsWindowVisible(w.focus)
                                  ? w.focus
                                  : GetNextDlgTabItem(w.hwnd, nullptr, FALSE);
                if (target) {
                    SetFocus(target);
                    return 0;
                }
            }
            break;
        case DM_GETDEFID: {
            // IsDialogMessage asks this on Enter: the focused push button is the default, so Enter presses it
            // (a dialog's own procedure does the same by moving BS_DEFPUSHBUTTON with the focus).
            HWND focus = GetFocus();
            const ControlImpl* c = control_by_hwnd(w, focus);
            if (c && c->kind == rt::ControlKind::Button && IsWindowEnabled(focus))
                return MAKELRESULT(c->id, DC_HASDEFID);
            return 0;
        }
        case WM_CLOSE: {
            if (w.closing)
                return 0;
            const bool may_close = !w.handlers.close_requested || w.handlers.close_requested(w);
            if (may_close)
                destroy(w);
            return 0;
        }
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wp && w.handlers.session_ending)
                w.handlers.session_ending(w);
            return 0;
        case WM_DESTROY:
            on_destroy(w);
            return 0;
        case WM_NCDESTROY: {
            HWND hwnd = w.hwnd;
            on_nc_destroy(w);
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
        default:
            if (msg == kTrayCallbackMessage) {
                on_tray_message(w, wp, lp);
                return 0;
            }
            if (msg == taskbar_created_ && taskbar_created_ != 0) {
                // The shell (re)started: it knows none of the icons it had.
                w.tray_added = false;
                if (w.tray_wanted)
                    update_tray_icon(w);
                return 0;
            }
            break;
    }
    if (!w.takes_input) {
        bool handled = false;
        const LRESULT result = on_input_message(w, msg, wp, lp, handled);
        if (handled)
            return result;
    }
    return DefWindowProcW(w.hwnd, msg, wp, lp);
}

}  // namespace win32
