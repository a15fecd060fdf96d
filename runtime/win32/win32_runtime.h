// The Windows backend of rt::Runtime: windows of standard controls built from designs, timers, the tray
// icon, popup menus and the message loop, all on the calling thread, which must have initialised COM
// (apartment-threaded) for the JPEG decoder. Files and the GBK codec are forwarded to files.h and
// text_codec.h. Everything lives in this object; several may exist one after another (tests do that).
//
// Where runtime.h leaves room, this backend:
// - opens a window with an owner and `modal` as a modal window: the owner is disabled and open_window runs
//   the events until the window is gone, then returns null (also null when the window couldn't be built or
//   the program is ending). `modal` without an owner opens an ordinary window;
// - places a window that covers the monitor over it instead of maximising it, and reports the state asked;
// - implements background mode 1 (cover); other modes show the dialog background colour;
// - sends no selection_changed for a selection made in code, as Windows doesn't;
// - answers STM_GETIMAGE on a picture box with the bitmap it shows, for tests and accessibility tools.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace win32 {

struct WindowImpl;
struct ControlImpl;

class Win32Runtime final : public rt::Runtime {
  public:
    struct Options {
        // Test executables only: every timer runs this many times faster than its interval says.
        double clock_rate = 1.0;
        // Benchmarks only: called once for each window, right after its first WM_PAINT has finished and
        // GDI has flushed, i.e. when it first shows its whole content.
        std::function<void(rt::Window&)> after_first_paint = nullptr;
        // Test executables only: the folder program_folder() reports (ending with its separator), so that a
        // test's settings file lives in a folder of its own. Empty: the program file's folder.
        std::string program_folder = {};
    };

    Win32Runtime();
    explicit Win32Runtime(Options options);
    ~Win32Runtime() override;
    Win32Runtime(const Win32Runtime&) = delete;
    Win32Runtime& operator=(const Win32Runtime&) = delete;

    rt::Window* open_window(const rt::WindowDesign& design, rt::WindowHandlers handlers, rt::Window* owner,
                            bool modal) override;
    void close_window(rt::Window& window) override;

    std::string text(rt::Window& window, std::string_view control) override;
    void set_text(rt::Window& window, std::string_view control, std::string_view text) override;
    bool enabled(rt::Window& window, std::string_view control) override;
    void set_enabled(rt::Window& window, std::string_view control, bool enabled) override;
    bool visible(rt::Window& window, std::string_view control) override;
    void set_visible(rt::Window& window, std::string_view control, bool visible) override;
    int selection(rt::Window& window, std::string_view control) override;
    void set_selection(rt::Window& window, std::string_view control, int index) override;
    void set_picture(rt::Window& window, std::string_view control, rt::Bytes jpeg) override;
    void set_background_picture(rt::Window& window, rt::Bytes jpeg) override;
    void set_background_mode(rt::Window& window, int mode) override;
    int timer_interval(rt::Window& window, std::string_view timer) override;
    void set_timer_interval(rt::Window& window, std::string_view timer, int interval_ms) override;
    rt::WindowState window_state(rt::Window& window) override;
    void set_window_state(rt::Window& window, rt::WindowState state) override;

    void set_tray_icon(rt::Window& window, std::string_view tip) override;
    void remove_tray_icon(rt::Window& window) override;
    void popup_menu(rt::Window& window, const rt::MenuDesign& menu) override;

    std::string program_folder() override;
    std::string program_file_name() override;
    int run_message_loop() override;
    void end_program(int exit_code) override;

    std::optional<std::string> read_file(const std::string& path) override;
    bool replace_file(const std::string& path, std::string_view bytes) override;
    std::optional<std::string> gbk_to_utf8(std::string_view gbk) override;
    std::optional<std::string> utf8_to_gbk(std::string_view utf8) override;

    // The window's own handle (null once it is gone), for tests that look at it through Win32.
    static HWND handle(rt::Window& window);

  private:
    friend class Pin;

    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK picture_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT on_message(WindowImpl& w, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT on_input_message(WindowImpl& w, UINT msg, WPARAM wp, LPARAM lp, bool& handled);

    WindowImpl& impl(rt::Window& window);
    ControlImpl& control(WindowImpl& w, std::string_view name, const char* operation);
    ControlImpl* control_by_id(WindowImpl& w, int id);
    ControlImpl* control_by_hwnd(WindowImpl& w, HWND hwnd);
    WindowImpl* find(HWND hwnd);

    // window.cpp: building, laying out and painting.
    void register_classes();
    void create_controls(WindowImpl& w, const rt::WindowDesign& design);
    void apply_dpi(WindowImpl& w);
    void set_window_icons(WindowImpl& w);
    void rebuild_picture(WindowImpl& w, ControlImpl& c);
    void rebuild_background(WindowImpl& w);
    void show(WindowImpl& w);
    void destroy(WindowImpl& w);
    void on_size(WindowImpl& w, WPARAM kind, int width, int height);
    void on_dpi_changed(WindowImpl& w, UINT dpi, const RECT& suggested);
    void on_timer(WindowImpl& w, UINT_PTR id);
    void on_command(WindowImpl& w, int id, int code);
    void on_destroy(WindowImpl& w);
    void on_nc_destroy(WindowImpl& w);
    void deliver_size_or_state(WindowImpl& w);
    int scaled_interval(int interval_ms) const;

    // tray.cpp
    void update_tray_icon(WindowImpl& w);
    void delete_tray_icon(WindowImpl& w);
    void on_tray_message(WindowImpl& w, WPARAM wp, LPARAM lp);

    bool pump_message(int& quit_code);
    void destroy_all();
    void reap(WindowImpl& w);

    Options options_;
    HINSTANCE instance_;
    UINT taskbar_created_ =
        0;  // registered "TaskbarCreated": the shell restarted, tray icons must be added again
    std::vector<std::unique_ptr<WindowImpl>> windows_;
    bool ending_ = false;              // end_program was called: no new windows
    std::optional<POINT> tray_point_;  // where the tray event being handled happened, for popup_menu
};

// The tip as the tray takes it: UTF-16, at most 127 units, never ending inside a surrogate pair.
std::wstring fit_tray_tip(std::string_view tip);

}  // namespace win32
