// Win32Runtime's interface: opening and closing windows, control properties, timers, the message loop and
// the services it forwards. Building and painting windows is in window.cpp, the tray and menus in tray.cpp.
#include "runtime/win32/win32_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/win32/dpi.h"
#include "runtime/win32/files.h"
#include "runtime/win32/text_codec.h"
#include "runtime/win32/utf16.h"
#include "runtime/win32/win32_ids.h"
#include "runtime/win32/window_impl.h"

namespace win32 {
namespace {

// A mistake in the calling code (a control its window doesn't have, a property the control doesn't have):
// stop at once with a message, in every build, so that it can't pass unnoticed.
[[noreturn]] void programmer_error(const std::string& message) {
    std::fprintf(stderr, "runtime: %s\n", message.c_str());
    std::fflush(stderr);
    OutputDebugStringW(to_utf16("runtime: " + message + "\n").c_str());
    std::abort();
}

std::string window_text(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return to_utf8(text);
}

std::string module_file_name() {
    // The path may be longer than MAX_PATH; grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return to_utf8(path);
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace

Pin::Pin(WindowImpl& w) : w_(w) {
    ++w_.pins;
}

Pin::~Pin() {
    if (--w_.pins == 0 && w_.gone)
        w_.runtime.reap(w_);
}

Win32Runtime::Win32Runtime() : Win32Runtime(Options{}) {}

Win32Runtime::Win32Runtime(Options options)
    : options_(std::move(options)), instance_(GetModuleHandleW(nullptr)) {
    if (!(options_.clock_rate > 0))
        options_.clock_rate = 1.0;
    register_classes();
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
}

Win32Runtime::~Win32Runtime() {
    // No window may outlive the object its window procedure points to.
    ending_ = true;
    destroy_all();
}

void Win32Runtime::reap(WindowImpl& w) {
    std::erase_if(windows_, [&](const std::unique_ptr<WindowImpl>& p) { return p.get() == &w; });
}

WindowImpl* Win32Runtime::find(HWND hwnd) {
    for (auto& w : windows_)
        if (w->hwnd == hwnd && hwnd)
            return w.get();
    return nullptr;
}

WindowImpl& Win32Runtime::impl(rt::Window& window) {
    auto* w = static_cast<WindowImpl*>(&window);
    const bool known = std::any_of(windows_.begin(), windows_.end(), [&](auto& p) { return p.get() == w; });
    if (!known)
        programmer_error("a window this runtime didn't open, or one that is gone");
    return *w;
}

ControlImpl& Win32Runtime::control(WindowImpl& w, std::string_view name, const char* operation) {
    for (ControlImpl& c : w.controls)
        if (c.name == name)
            return c;
    programmer_error(std::string(operation) + ": window \"" + w.name + "\" has no control \"" +
                     std::string(name) + "\"");
}

ControlImpl* Win32Runtime::control_by_id(WindowImpl& w, int id) {
    const int index = id - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(w.controls.size()))
        return nullptr;
    return &w.controls[static_cast<std::size_t>(index)];
}

ControlImpl* Win32Runtime::control_by_hwnd(WindowImpl& w, HWND hwnd) {
    for (ControlImpl& c : w.controls)
        if (c.hwnd == hwnd && hwnd)
            return &c;
    return nullptr;
}

HWND Win32Runtime::handle(rt::Window& window) {
    return static_cast<WindowImpl&>(window).hwnd;
}

int Win32Runtime::scaled_interval(int interval_ms) const {
    const double ms = std::round(interval_ms / options_.clock_rate);
    return static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(USER_TIMER_MAXIMUM)));
}

rt::Window* Win32Runtime::open_window(const rt::WindowDesign& design, rt::WindowHandlers handlers,
                                      rt::Window* owner, bool modal) {
    if (ending_)
        return nullptr;
    WindowImpl* owner_impl = owner ? &impl(*owner) : nullptr;
    if (owner_impl && !owner_impl->hwnd)
        owner_impl = nullptr;

    windows_.push_back(std::make_unique<WindowImpl>(*this, design, std::move(handlers)));
    WindowImpl& w = *windows_.back();
    w.owner = owner_impl;
    Pin pin(w);  // the created handler may close the window

    // No WS_CLIPCHILDREN: a group box doesn't paint its inside, so the window's own background must show
    // through it (as in a dialog).
    DWORD style = 0;
    DWORD ex_style = 0;
    if (design.border)
        style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    else
        style |= WS_POPUP;
    if (design.topmost)
        ex_style |= WS_EX_TOPMOST;
    if (!design.taskbar_button)
        ex_style |= WS_EX_TOOLWINDOW;
    else if (owner_impl)
        ex_style |= WS_EX_APPWINDOW;  // an owned window has no taskbar button unless asked for

    // Place it where it will be shown, at that monitor's DPI, so that it is created at its final size.
    HMONITOR monitor = primary_monitor();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) {
        info.rcMonitor = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        info.rcWork = info.rcMonitor;
    }
    w.dpi = monitor_dpi(monitor);
    auto place = [&](UINT dpi) {
        // Placed over the monitor rather than maximised: Windows fits a maximised popup to the work area, and
        // Wine without a window manager doesn't resize it at all. It reports the state it was asked for.
        if (design.covers_monitor)
            return info.rcMonitor;
        RECT r{0, 0, DpiScale(design.width, dpi), DpiScale(design.height, dpi)};
        if (!design.border) {
            OffsetRect(&r, info.rcMonitor.left + DpiScale(design.x, dpi),
                       info.rcMonitor.top + DpiScale(design.y, dpi));
            return r;
        }
        adjust_window_rect(r, style, ex_style, dpi);
        const RECT& work = info.rcWork;
        OffsetRect(&r, work.left + ((work.right - work.left) - (r.right - r.left)) / 2 - r.left,
                   work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2 - r.top);
        return r;
    };
    RECT r = place(w.dpi);

    HWND created = CreateWindowExW(ex_style, kWindowClass, to_utf16(design.title).c_str(), style, r.left,
                                   r.top, r.right - r.left, r.bottom - r.top,
                                   owner_impl ? owner_impl->hwnd : nullptr, nullptr, instance_, &w);
    if (!created) {
        w.gone = true;  // freed when the pin goes
        return nullptr;
    }
    // Windows may have given it another DPI than the monitor's (e.g. not per-monitor aware).
    if (const UINT actual = window_dpi(created); actual != w.dpi) {
        w.dpi = actual;
        r = place(actual);
        SetWindowPos(created, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT client{};
    GetClientRect(created, &client);
    w.client = {client.right, client.bottom};

    create_controls(w, design);
    apply_dpi(w);

    w.ready = true;
    if (w.handlers.created)
        w.handlers.created(w);
    if (w.gone || w.closing)
        return nullptr;

    const bool runs_modal = modal && owner_impl;
    if (runs_modal && IsWindowEnabled(owner_impl->hwnd)) {
        EnableWindow(owner_impl->hwnd, FALSE);
        w.disabled_owner = true;
    }
    w.shown = true;
    if (w.visible)
        show(w);
    if (!runs_modal)
        return &w;

    // Modal: events run here until the window is gone or the program ends.
    int quit_code = 0;
    while (!w.gone) {
        if (!pump_message(quit_code)) {
            PostQuitMessage(quit_code);  // for the loops further out
            break;
        }
    }
    return w.gone ? nullptr : &w;
}

void Win32Runtime::close_window(rt::Window& window) {
    destroy(impl(window));
}

std::string Win32Runtime::text(rt::Window& window, std::string_view name) {
    WindowImpl& w = impl(window);
    if (name.empty())
        return w.hwnd ? window_text(w.hwnd) : std::string();
    ControlImpl& c = control(w, name, "text");
    return c.hwnd ? window_text(c.hwnd) : c.text;
}

void Win32Runtime::set_text(rt::Window& window, std::string_view name, std::string_view text) {
    WindowImpl& w = impl(window);
    if (name.empty()) {
        if (w.hwnd)
            SetWindowTextW(w.hwnd, to_utf16(text).c_str());
        return;
    }
    ControlImpl& c = control(w, name, "set_text");
    if (c.hwnd)
        SetWindowTextW(c.hwnd, to_utf16(text).c_str());
    else
        c.text = text;
}

bool Win32Runtime::enabled(rt::Window& window, std::string_view name) {
    WindowImpl& w = impl(window);
    if (name.empty())
        return w.hwnd && IsWindowEnabled(w.hwnd);
    ControlImpl& c = control(w, name, "enabled");
    return c.hwnd ? IsWindowEnabled(c.hwnd) != FALSE : c.enabled;
}

void Win32Runtime::set_enabled(rt::Window& window, std::string_view name, bool enabled) {
    WindowImpl& w = impl(window);
    if (name.empty()) {
        if (w.hwnd)
            EnableWindow(w.hwnd, enabled);
        return;
    }
    ControlImpl& c = control(w, name, "set_enabled");
    c.enabled = enabled;
    if (!c.hwnd)
        return;
    // A disabled control that keeps the focus leaves the keyboard with nowhere to go: pass the focus on.
    if (!enabled && GetFocus() == c.hwnd) {
        HWND next = GetNextDlgTabItem(w.hwnd, c.hwnd, FALSE);
        SetFocus(next && next != c.hwnd ? next : w.hwnd);
    }
    EnableWindow(c.hwnd, enabled);
}

bool Win32Runtime::visible(rt::Window& window, std::string_view name) {
    WindowImpl& w = impl(window);
    if (name.empty())
        return w.visible && w.hwnd;
    ControlImpl& c = control(w, name, "visible");
    // The control's own flag: IsWindowVisible would also say false for a control of a hidden window.
    return c.hwnd ? (GetWindowLongW(c.hwnd, GWL_STYLE) & WS_VISIBLE) != 0 : c.visible;
}

void Win32Runtime::set_visible(rt::Window& window, std::string_view name, bool visible) {
    WindowImpl& w = impl(window);
    if (name.empty()) {
        w.visible = visible;
        if (!w.hwnd || !w.shown || w.closing)
            return;  // before the end of open_window: only recorded
        if (visible)
            show(w);
        else
            ShowWindow(w.hwnd, SW_HIDE);
        return;
    }
    ControlImpl& c = control(w, name, "set_visible");
    c.visible = visible;
    if (c.hwnd)
        ShowWindow(c.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

int Win32Runtime::selection(rt::Window& window, std::string_view name) {
    ControlImpl& c = control(impl(window), name, "selection");
    if (c.kind != rt::ControlKind::ComboBox)
        programmer_error("selection: \"" + c.name + "\" is not a combo box");
    if (!c.hwnd)
        return -1;
    const LRESULT index = SendMessageW(c.hwnd, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32Runtime::set_selection(rt::Window& window, std::string_view name, int index) {
    ControlImpl& c = control(impl(window), name, "set_selection");
    if (c.kind != rt::ControlKind::ComboBox)
        programmer_error("set_selection: \"" + c.name + "\" is not a combo box");
    if (!c.hwnd)
        return;
    const LRESULT count = SendMessageW(c.hwnd, CB_GETCOUNT, 0, 0);
    // -1 clears the selection; so does anything outside the items. Like a user's choice made in code, it
    // sends no CBN_SELCHANGE, so no selection_changed event.
    const WPARAM item = (index >= 0 && index < count) ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1);
    SendMessageW(c.hwnd, CB_SETCURSEL, item, 0);
}

void Win32Runtime::set_picture(rt::Window& window, std::string_view name, rt::Bytes jpeg) {
    WindowImpl& w = impl(window);
    ControlImpl& c = control(w, name, "set_picture");
    if (c.kind != rt::ControlKind::PictureBox)
        programmer_error("set_picture: \"" + c.name + "\" is not a picture box");
    c.jpeg.assign(jpeg.begin(), jpeg.end());
    rebuild_picture(w, c);
}

void Win32Runtime::set_background_picture(rt::Window& window, rt::Bytes jpeg) {
    WindowImpl& w = impl(window);
    w.background_jpeg.assign(jpeg.begin(), jpeg.end());
    rebuild_background(w);
}

void Win32Runtime::set_background_mode(rt::Window& window, int mode) {
    WindowImpl& w = impl(window);
    if (mode == w.background_mode)
        return;
    w.background_mode = mode;
    rebuild_background(w);
}

int Win32Runtime::timer_interval(rt::Window& window, std::string_view name) {
    ControlImpl& c = control(impl(window), name, "timer_interval");
    if (c.kind != rt::ControlKind::Timer)
        programmer_error("timer_interval: \"" + c.name + "\" is not a timer");
    return c.interval_ms;
}

void Win32Runtime::set_timer_interval(rt::Window& window, std::string_view name, int interval_ms) {
    WindowImpl& w = impl(window);
    ControlImpl& c = control(w, name, "set_timer_interval");
    if (c.kind != rt::ControlKind::Timer)
        programmer_error("set_timer_interval: \"" + c.name + "\" is not a timer");
    c.interval_ms = std::max(interval_ms, 0);
    if (!w.hwnd || w.closing)
        return;
    // SetTimer with the same ID replaces the timer, so a new interval starts counting from now.
    if (c.interval_ms > 0) {
        if (!SetTimer(w.hwnd, static_cast<UINT_PTR>(c.id), static_cast<UINT>(scaled_interval(c.interval_ms)),
                      nullptr))
            c.interval_ms = 0;  // out of timers: it doesn't run, and says so
    } else {
        KillTimer(w.hwnd, static_cast<UINT_PTR>(c.id));
    }
}

rt::WindowState Win32Runtime::window_state(rt::Window& window) {
    return impl(window).state;
}

void Win32Runtime::set_window_state(rt::Window& window, rt::WindowState state) {
    WindowImpl& w = impl(window);
    if (!w.hwnd || w.closing)
        return;
    if (state != rt::WindowState::Minimized)
        w.restored_state = state;
    if (!IsWindowVisible(w.hwnd)) {
        // ShowWindow would show it: record the state (applied when it is shown) and tell the handler here.
        if (state == w.state)
            return;
        w.state = state;
        deliver_size_or_state(w);
        return;
    }
    if (state == rt::WindowState::Minimized) {
        ShowWindow(w.hwnd, SW_MINIMIZE);  // WM_SIZE records the new state and delivers the event
        return;
    }
    if (w.covers_monitor) {
        // Never really maximised (see open_window): restoring puts it back over the monitor, and between
        // normal and maximised only the reported state changes.
        if (IsIconic(w.hwnd)) {
            ShowWindow(w.hwnd, SW_RESTORE);
        } else if (state != w.state) {
            w.state = state;
            deliver_size_or_state(w);
        }
        return;
    }
    if (state == rt::WindowState::Normal && IsIconic(w.hwnd)) {
        // Restoring a window minimised from maximised maximises it again. Windows takes "normal" from the
        // placement; Wine restores to maximised anyway, so a second restore follows. Only the end result is
        // delivered.
        const rt::WindowState before = w.state;
        const SIZE before_size = w.client;
        w.quiet = true;
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(w.hwnd, &placement)) {
            placement.flags &= ~WPF_RESTORETOMAXIMIZED;
            placement.showCmd = SW_SHOWNORMAL;
            SetWindowPlacement(w.hwnd, &placement);
        }
        if (IsIconic(w.hwnd) || IsZoomed(w.hwnd))
            ShowWindow(w.hwnd, SW_RESTORE);
        w.quiet = false;
        if (w.state != before || w.client.cx != before_size.cx || w.client.cy != before_size.cy)
            deliver_size_or_state(w);
        return;
    }
    ShowWindow(w.hwnd, state == rt::WindowState::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

std::string Win32Runtime::program_folder() {
    if (!options_.program_folder.empty())
        return options_.program_folder;
    std::string path = module_file_name();
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Win32Runtime::program_file_name() {
    return module_file_name();
}

bool Win32Runtime::pump_message(int& quit_code) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
        quit_code = static_cast<int>(msg.wParam);
        return false;
    }
    if (got == -1)
        return true;
    // Tab, the arrow keys, Enter and mnemonics move between controls as in a dialog, for windows that take
    // input.
    if (msg.hwnd) {
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        if (WindowImpl* w = find(root); w && w->takes_input && IsDialogMessageW(root, &msg))
            return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

int Win32Runtime::run_message_loop() {
    int quit_code = 0;
    while (pump_message(quit_code)) {
    }
    ending_ = true;
    destroy_all();
    // The loop may be run again (tests do): the program's end is over once its windows are gone.
    ending_ = false;
    return quit_code;
}

void Win32Runtime::end_program(int exit_code) {
    ending_ = true;
    // WM_QUIT ends every loop: a modal open_window passes it on to the loop it runs in.
    PostQuitMessage(exit_code);
}

void Win32Runtime::destroy_all() {
    // Owned windows first: each time, a live window that owns no live window.
    for (;;) {
        WindowImpl* leaf = nullptr;
        for (auto& w : windows_) {
            if (w->gone || w->closing || !w->hwnd)
                continue;
            const bool owns = std::any_of(windows_.begin(), windows_.end(), [&](auto& other) {
                return other->owner == w.get() && !other->gone && !other->closing && other->hwnd;
            });
            if (!owns) {
                leaf = w.get();
                break;
            }
        }
        if (!leaf)
            break;
        destroy(*leaf);
    }
}

std::optional<std::string> Win32Runtime::read_file(const std::string& path) {
    return win32::read_file(path);
}

bool Win32Runtime::replace_file(const std::string& path, std::string_view bytes) {
    return win32::replace_file(path, bytes);
}

std::optional<std::string> Win32Runtime::gbk_to_utf8(std::string_view gbk) {
    return win32::gbk_to_utf8(gbk);
}

std::optional<std::string> Win32Runtime::utf8_to_gbk(std::string_view utf8) {
    return win32::utf8_to_gbk(utf8);
}

}  // namespace win32
