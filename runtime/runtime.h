// The runtime the system runs on: windows built from designs, control properties, events bound to
// handlers, timers, the tray icon, popup menus, the message loop, files and text services.
//
// Two backends implement it: runtime/win32 (the product) and runtime/headless (in memory, virtual clock,
// for the unit tests). The system's code sees only this header. Texts are UTF-8 everywhere.
//
// Controls are named as in their window's design; the window itself is the control named "". Naming a
// control the window doesn't have is a programmer error and asserts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/design.h"

namespace rt {

// A read-only run of bytes the caller owns; the runtime copies or decodes what it keeps during the call.
using Bytes = std::span<const std::uint8_t>;

// A window the runtime built. Each backend derives its own; the system's code only passes it back.
class Window {
  public:
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

  protected:
    Window() = default;
};

enum class WindowState { Normal, Minimized, Maximized };

// Tray icon actions as the system numbers them.
inline constexpr int kTrayShowHide = 2;  // left click
inline constexpr int kTrayMenu = 3;      // right click or the context-menu key

template <class F>
using HandlerMap = std::map<std::string, std::function<F>, std::less<>>;

// Events of one window, bound when it is opened. Unbound events do nothing (an unbound close request
// lets the window close).
struct WindowHandlers {
    std::function<void(Window&)> created;  // after the window and its controls exist, before it is shown
    std::function<bool(Window&)> close_requested;  // true: the window may close
    std::function<void(Window&)> destroying;       // once per window, whatever destroys it
    std::function<void(Window&)> size_or_state_changed;
    std::function<void(Window&, int action)> tray_action;
    std::function<void(Window&)> session_ending;  // Windows is logging off or shutting down
    HandlerMap<void(Window&)> clicked;            // by button name
    HandlerMap<void(Window&)> selection_changed;  // by combo box name
    HandlerMap<void(Window&)> tick;               // by timer name
    HandlerMap<void(Window&)> menu_chosen;        // by menu item name
};

class Runtime {
  public:
    virtual ~Runtime() = default;

    // Builds a window from its design and delivers its created event before returning or showing it.
    // With an owner and `modal` the owner is disabled while the window is open; a backend may return only
    // once the window is gone (win32 does), so callers make this their last step. The window is shown
    // even while its owner is minimised or hidden. The result is valid until its destroying event ends.
    virtual Window* open_window(const WindowDesign& design, WindowHandlers handlers, Window* owner,
                                bool modal) = 0;
    // Destroys the window with its controls; safe inside a tick of its own timer, no tick comes after.
    virtual void close_window(Window& window) = 0;

    virtual std::string text(Window& window, std::string_view control) = 0;
    virtual void set_text(Window& window, std::string_view control, std::string_view text) = 0;
    virtual bool enabled(Window& window, std::string_view control) = 0;
    virtual void set_enabled(Window& window, std::string_view control, bool enabled) = 0;
    virtual bool visible(Window& window, std::string_view control) = 0;
    virtual void set_visible(Window& window, std::string_view control, bool visible) = 0;
    // Combo box selection, 0-based; -1 when no item is selected. Any value may be set; one outside the
    // items selects none.
    virtual int selection(Window& window, std::string_view control) = 0;
    virtual void set_selection(Window& window, std::string_view control, int index) = 0;
    // A picture box's picture: a whole JPEG file, fitted into the box with its aspect kept.
    virtual void set_picture(Window& window, std::string_view control, Bytes jpeg) = 0;
    // The window's background picture and how it is fitted; mode 1 covers the window with the aspect
    // kept, centred, the overflow cropped.
    virtual void set_background_picture(Window& window, Bytes jpeg) = 0;
    virtual void set_background_mode(Window& window, int mode) = 0;
    // Timer interval in milliseconds; 0 stops it.
    virtual int timer_interval(Window& window, std::string_view timer) = 0;
    virtual void set_timer_interval(Window& window, std::string_view timer, int interval_ms) = 0;
    virtual WindowState window_state(Window& window) = 0;
    virtual void set_window_state(Window& window, WindowState state) = 0;

    // One tray icon per window, with the program's own icon; its actions go to the window's tray_action.
    virtual void set_tray_icon(Window& window, std::string_view tip) = 0;
    virtual void remove_tray_icon(Window& window) = 0;
    // Opens the menu at the mouse; the chosen item goes to the window's menu_chosen handler.
    virtual void popup_menu(Window& window, const MenuDesign& menu) = 0;

    // The folder the program file is in, ending with its separator, and the program file's path.
    virtual std::string program_folder() = 0;
    virtual std::string program_file_name() = 0;
    // Runs events until end_program; returns its exit code.
    virtual int run_message_loop() = 0;
    // Destroys the remaining windows (owned ones first) and ends the message loop with `exit_code`.
    virtual void end_program(int exit_code) = 0;

    // Whole-file access for the settings file. read_file gives nothing when the file can't be read.
    // replace_file writes a temporary file beside `path` and renames it over, so the old file stays whole
    // if anything fails; it reports whether the new contents are in place.
    virtual std::optional<std::string> read_file(const std::string& path) = 0;
    virtual bool replace_file(const std::string& path, std::string_view bytes) = 0;

    // The GBK (code page 936) codec, the same on every system locale. Nothing when the input isn't valid
    // GBK (or, encoding, has a character GBK lacks).
    virtual std::optional<std::string> gbk_to_utf8(std::string_view gbk) = 0;
    virtual std::optional<std::string> utf8_to_gbk(std::string_view utf8) = 0;
};

// Text to number, the same on every locale: leading spaces and tabs skipped, an optional sign, decimal
// digits with an optional fraction and exponent; the rest is ignored. No number gives 0.
double text_to_number(std::string_view text);

}  // namespace rt
