// What the Windows backend keeps for each window it built and for each of its controls. Internal to
// runtime/win32; the system's code sees only rt::Window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/win32/gdi.h"
#include "runtime/win32/picture_bitmap.h"

namespace win32 {

class Win32Runtime;

struct ControlImpl {
    std::string name;
    rt::ControlKind kind = rt::ControlKind::Label;
    int id = 0;                               // kFirstControlId + index in the design
    int x = 0, y = 0, width = 0, height = 0;  // design pixels
    HWND hwnd = nullptr;                      // none for a timer (or if creating the control failed)

    // What a control without a window holds of the common properties.
    std::string text;
    bool enabled = true;
    bool visible = true;

    int interval_ms = 0;  // timer: as set, before any test clock rate

    bool custom_colors = false;  // label
    COLORREF text_color = 0;
    COLORREF back_color = 0;
    Brush back_brush;

    // Picture box: the JPEG as given (to scale it again when the DPI changes) and the picture at box size.
    std::vector<std::uint8_t> jpeg;
    ScaledPicture picture;
};

struct WindowImpl final : rt::Window {
    WindowImpl(Win32Runtime& rt, const rt::WindowDesign& design, rt::WindowHandlers h)
        : runtime(rt),
          name(design.name),
          handlers(std::move(h)),
          border(design.border),
          covers_monitor(design.covers_monitor),
          takes_input(design.takes_input),
          state(design.starts_maximized ? rt::WindowState::Maximized : rt::WindowState::Normal),
          restored_state(state) {}

    Win32Runtime& runtime;
    std::string name;  // the design's, for diagnostics
    rt::WindowHandlers handlers;
    const bool border;
    const bool covers_monitor;
    const bool takes_input;
    std::vector<ControlImpl> controls;  // in design order; reserved once, so addresses stay put

    HWND hwnd = nullptr;
    WindowImpl* owner = nullptr;
    bool disabled_owner = false;  // opened modal: the owner is enabled again when this window goes

    UINT dpi = 96;
    Font font;                  // the message font at `dpi`, shared by all controls of the window
    Icon big_icon, small_icon;  // the program's icon at `dpi`, for the caption, Alt+Tab and the taskbar

    // Top-level visibility as the program set it. Until `shown` (the end of open_window) it is only
    // recorded, so a window its created handler hides never flashes on screen.
    bool visible = true;
    bool shown = false;
    rt::WindowState state;
    // A window over the monitor is never really maximised (see open_window); this is the state it reports
    // when it isn't minimised.
    rt::WindowState restored_state;
    SIZE client{};         // last client size seen, for size_or_state_changed and the background
    bool ready = false;    // the created event has started: size and state changes are delivered from now on
    bool quiet = false;    // a change in steps: only its end result is delivered
    HWND focus = nullptr;  // control to give the focus back to when the window is activated again

    // Background picture (mode 1 covers the client area). The JPEG is copied, since the caller's bytes last
    // only for the call and a new client size or DPI needs it scaled again from the source; it is small
    // beside the decoded picture, which is never kept: only the bitmap at the client size is.
    std::vector<std::uint8_t> background_jpeg;
    int background_mode = 0;
    ScaledPicture background;

    // Tray icon.
    bool tray_wanted = false;  // set_tray_icon was called and remove_tray_icon not since
    bool tray_added = false;   // the shell has it
    std::wstring tray_tip;
    std::wstring tray_tip_shown;  // the tip the shell has, while tray_added
    Icon tray_icon;
    UINT tray_icon_dpi = 0;

    // Lifetime: a window is freed only when it is gone and no call on the stack is using it.
    int pins = 0;
    bool closing = false;  // DestroyWindow has started: no more ticks, no second destroy
    bool destroying_sent = false;
    bool gone = false;     // WM_NCDESTROY has come
    bool painted = false;  // its first WM_PAINT is done (for Options::after_first_paint)
};

// Keeps a window object alive while a handler or a window procedure is using it; the last one out frees a
// window that has gone meanwhile.
class Pin {
  public:
    explicit Pin(WindowImpl& w);
    ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

  private:
    WindowImpl& w_;
};

}  // namespace win32
