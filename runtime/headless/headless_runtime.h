// The headless runtime: every window, control, timer and tray icon lives in memory, time is a virtual
// clock that the test advances, and the test plays the user (clicks, typing, tray actions, menu choices).
//
// Implements all of rt::Runtime. Not implemented: painting, fonts, DPI (nothing is drawn); pictures are
// kept as the bytes that were set, not decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/headless/files.h"
#include "runtime/runtime.h"

namespace headless {

class HeadlessWindow;

class HeadlessRuntime : public rt::Runtime {
  public:
    // `program_folder` stands for the folder of the program file; it ends with a separator.
    explicit HeadlessRuntime(std::string program_folder);
    ~HeadlessRuntime() override;

    // --- rt::Runtime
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

    // --- The virtual clock
    std::int64_t now_ms() const { return now_ms_; }
    // Moves the clock on by `ms`, delivering every timer tick that falls due on the way, in time order.
    void advance(std::int64_t ms);
    // Moves the clock to the next tick of any running timer and delivers it; false when no timer runs.
    bool step();

    // --- The user. Each returns false (and does nothing) where a user couldn't do it: the window or the
    // control is disabled or hidden, or the program has ended.
    bool click(rt::Window& window, std::string_view button);
    bool choose(rt::Window& window, std::string_view combo, int index);  // picks an item of a combo box
    bool type(rt::Window& window, std::string_view edit, std::string_view text);  // replaces the content
    bool tray_action(int action);                                                 // on the one tray icon
    bool request_close(rt::Window& window);        // the system's close command; true if it closed
    bool choose_menu_item(std::string_view item);  // in the open popup menu, which then closes
    void dismiss_menu();
    void end_session();  // Windows logs off

    // --- What the program did
    std::vector<rt::Window*> windows() const;  // open windows, in opening order
    rt::Window* find_window(std::string_view design_name) const;
    rt::Window* owner(rt::Window& window) const;
    bool is_modal(rt::Window& window) const;
    std::vector<std::uint8_t> picture(rt::Window& window, std::string_view control) const;
    std::vector<std::uint8_t> background_picture(rt::Window& window) const;
    int background_mode(rt::Window& window) const;
    bool tray_icon_shown() const { return tray_window_ != nullptr; }
    const std::string& tray_tip() const { return tray_tip_; }
    int tray_icon_sets() const { return tray_icon_sets_; }
    const rt::MenuDesign* open_menu() const { return menu_; }
    bool program_ended() const { return ended_; }
    int exit_code() const { return exit_code_; }
    int running_timers() const;
    int pictures_held() const;  // picture boxes and backgrounds holding a picture, over all open windows
    FileFaults& file_faults() { return faults_; }

  private:
    HeadlessWindow& live(rt::Window& window) const;
    bool is_live(const HeadlessWindow* window) const;
    void destroy(HeadlessWindow& window);
    void free_closed_windows();

    std::string folder_;
    std::int64_t now_ms_ = 0;
    std::int64_t next_order_ = 0;  // breaks ties between timers due at the same moment
    int dispatch_depth_ = 0;       // windows closed inside a handler are freed once it returns
    std::vector<std::unique_ptr<HeadlessWindow>> windows_;
    std::vector<std::unique_ptr<HeadlessWindow>> closed_;
    HeadlessWindow* tray_window_ = nullptr;
    std::string tray_tip_;
    int tray_icon_sets_ = 0;
    HeadlessWindow* menu_window_ = nullptr;
    const rt::MenuDesign* menu_ = nullptr;
    bool ended_ = false;
    int exit_code_ = 0;
    FileFaults faults_;
};

}  // namespace headless
