/*
 * Simulates windows, controls, timers, a tray icon and a popup menu in memory, so a program's
 * handlers run without a screen. The program sets state directly, while simulated user actions and
 * the virtual clock look up a handler in the window and run it through dispatch. windows_ holds
 * the open windows; destroy moves one to closed_, where it stays until dispatch_depth_ is back at
 * zero, because its own handler may still be running. live and control check the window and
 * control name they are given and abort the process on a wrong one. Once end_program has set
 * ended_, no window opens and clicks, choices and typing are refused.
 */
#include "runtime/headless/headless_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runtime/headless/text_codec.h"

namespace headless {

namespace {

// Takes string views, which need not end in a zero byte, hence the explicit lengths in the format.
// Aborting stops the test at the wrong call instead of letting it go on with a made-up result.
[[noreturn]] void fail(std::string_view what, std::string_view name) {
    std::fprintf(stderr, "headless runtime: %.*s '%.*s'\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(name.size()), name.data());
    std::abort();
}

// One struct serves all kinds of control, and also the window itself, for which design stays null.
struct Control {
    const rt::ControlDesign* design = nullptr;
    std::string text;
    bool enabled = true;
    bool visible = true;
    int selection = -1;
    std::vector<std::uint8_t> picture;
    // Timers
    int interval_ms = 0;
    // Virtual clock time of the next tick; it counts only while interval_ms is above 0.
    std::int64_t due_ms = 0;
    std::int64_t order = 0;
};

}  // namespace

// State of one window. The runtime owns it through windows_ or closed_; the program holds it as a
// plain rt::Window.
class HeadlessWindow : public rt::Window {
  public:
    // Keeps pointers to the design and to its controls, so the design must outlive the window.
    HeadlessWindow(const rt::WindowDesign& d, rt::WindowHandlers h, HeadlessWindow* o, bool m)
        : design(&d), handlers(std::move(h)), owner(o), modal(m) {
        self.text = std::string(d.title);
        for (const rt::ControlDesign& c : d.controls) {
            Control& control = controls.emplace_back();
            control.design = &c;
            control.text = std::string(c.text);
            control.enabled = !c.disabled;
            control.visible = c.visible;
            control.selection = c.selection;
            control.interval_ms = c.interval_ms;
        }
    }

    // An empty name means the window itself, which lets text, enabled and visible serve windows
    // and controls alike. Otherwise the first control with that name is returned.
    Control& control(std::string_view name) {
        if (name.empty())
            return self;
        for (Control& c : controls) {
            if (c.design->name == name)
                return c;
        }
        fail("no control", name);
    }

    Control& control_of_kind(std::string_view name, rt::ControlKind kind) {
        Control& c = control(name);
        // The empty name is tested first because the window's own entry has a null design, which
        // the second test would dereference.
        if (name.empty() || c.design->kind != kind)
            fail("wrong kind of control", name);
        return c;
    }

    const rt::WindowDesign* design;
    rt::WindowHandlers handlers;
    HeadlessWindow* owner;
    bool modal;
    bool destroying = false;
    Control self;  // the window's own title, enabled state and visibility
    // Filled in the constructor and not resized later, so references and pointers to a Control
    // hold for the life of the window.
    std::vector<Control> controls;
    rt::WindowState state = rt::WindowState::Normal;
    std::vector<std::uint8_t> background;
    int background_mode = 0;
};

HeadlessRuntime::HeadlessRuntime(std::string program_folder) : folder_(std::move(program_folder)) {
    if (folder_.empty() || folder_.back() != '/')
        folder_ += '/';
}

// Defined here because destroying the unique_ptr members needs the complete HeadlessWindow.
// Windows still open are freed without their destroying handlers being run.
HeadlessRuntime::~HeadlessRuntime() = default;

// The cast is unchecked, so the window must have been opened by a HeadlessRuntime.
HeadlessWindow& HeadlessRuntime::live(rt::Window& window) const {
    auto* w = static_cast<HeadlessWindow*>(&window);
    if (!is_live(w))
        fail("window used after it was destroyed", w->design->name);
    return *w;
}

bool HeadlessRuntime::is_live(const HeadlessWindow* window) const {
    return std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
}

// Inside a handler this does nothing; the windows wait for a call made at depth zero, such as the
// one click makes after its dispatch.
void HeadlessRuntime::free_closed_windows() {
    if (dispatch_depth_ == 0)
        closed_.clear();
}

// Runs a handler the way a message dispatch does: a window closed inside it is kept until it returns.
template <class F>
static void dispatch(int& depth, F&& f) {
    // A count rather than a flag, since handlers nest: a click may open a window whose created
    // handler runs at depth 2, and returning from that must not look like being outside all
    // handlers.
    ++depth;
    f();
    --depth;
}

rt::Window* HeadlessRuntime::open_window(const rt::WindowDesign& design, rt::WindowHandlers handlers,
                                         rt::Window* owner, bool modal) {
    if (ended_)
        return nullptr;
    HeadlessWindow* owner_window = owner ? &live(*owner) : nullptr;
    auto window = std::make_unique<HeadlessWindow>(design, std::move(handlers), owner_window, modal);
    HeadlessWindow* w = window.get();
    windows_.push_back(std::move(window));
    // The window counts as hidden while created runs, whatever the design says.
    w->self.visible = false;
    // Set directly, so size_or_state_changed is not called for the initial state.
    if (design.starts_maximized)
        w->state = rt::WindowState::Maximized;
    if (w->handlers.created)
        dispatch(dispatch_depth_, [&] { w->handlers.created(*w); });
    // The created handler may have closed its own window or ended the program. The pointer can
    // still be compared, as nothing is freed during a dispatch and so no new window can have taken
    // its address.
    if (!is_live(w))
        return nullptr;
    // Shown after `created`, unless that hid it; whether its owner is shown doesn't matter.
    bool hidden_by_created = !w->self.visible && w->state == rt::WindowState::Minimized;
    // Being hidden is not enough, as that is the state created starts from: only a window left
    // both hidden and minimized stays hidden.
    if (!hidden_by_created)
        w->self.visible = true;
    // A disabled owner refuses click, choose and type until destroy enables it again.
    if (owner_window && modal)
        owner_window->self.enabled = false;
    return w;
}

void HeadlessRuntime::destroy(HeadlessWindow& w) {
    // The window stays in windows_ while its destroying handler runs, so that handler can close it
    // again; the second call ends here.
    if (w.destroying)
        return;
    w.destroying = true;
    // Owned windows go first, as Windows destroys them.
    for (auto& other : windows_) {
        if (other->owner == &w)
            destroy(*other);
    }
    // Done before the destroying handler runs, so that handler already finds the owner enabled.
    if (w.modal && w.owner && is_live(w.owner))
        w.owner->self.enabled = true;
    // Stops the timers first; the window is still listed, and a step taken inside the destroying
    // handler would otherwise tick them.
    for (Control& c : w.controls)
        c.interval_ms = 0;
    if (w.handlers.destroying)
        dispatch(dispatch_depth_, [&] { w.handlers.destroying(w); });
    if (tray_window_ == &w)
        tray_window_ = nullptr;
    if (menu_window_ == &w)
        dismiss_menu();
    // Looked up only now, because the destroying handler may have opened or closed windows and so
    // moved the entries.
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& p) { return p.get() == &w; });
    closed_.push_back(std::move(*it));
    windows_.erase(it);
}

// Closing a window that is no longer open does nothing, unlike the other window calls, which
// abort.
void HeadlessRuntime::close_window(rt::Window& window) {
    auto* w = static_cast<HeadlessWindow*>(&window);
    if (!is_live(w))
        return;
    destroy(*w);
    free_closed_windows();
}

std::string HeadlessRuntime::text(rt::Window& window, std::string_view control) {
    return live(window).control(control).text;
}

void HeadlessRuntime::set_text(rt::Window& window, std::string_view control, std::string_view text) {
    live(window).control(control).text = std::string(text);
}

bool HeadlessRuntime::enabled(rt::Window& window, std::string_view control) {
    return live(window).control(control).enabled;
}

void HeadlessRuntime::set_enabled(rt::Window& window, std::string_view control, bool enabled) {
    live(window).control(control).enabled = enabled;
}

bool HeadlessRuntime::visible(rt::Window& window, std::string_view control) {
    return live(window).control(control).visible;
}

void HeadlessRuntime::set_visible(rt::Window& window, std::string_view control, bool visible) {
    live(window).control(control).visible = visible;
}

int HeadlessRuntime::selection(rt::Window& window, std::string_view control) {
    return live(window).control_of_kind(control, rt::ControlKind::ComboBox).selection;
}

// Does not run selection_changed; only choose, the user's way, does.
void HeadlessRuntime::set_selection(rt::Window& window, std::string_view control, int index) {
    Control& c = live(window).control_of_kind(control, rt::ControlKind::ComboBox);
    // As a drop-down list does: an index naming no item selects none.
    c.selection = (index >= 0 && index < static_cast<int>(c.design->items.size())) ? index : -1;
}

// Empty bytes clear the picture, and pictures_held then no longer counts it.
void HeadlessRuntime::set_picture(rt::Window& window, std::string_view control, rt::Bytes jpeg) {
    live(window)
        .control_of_kind(control, rt::ControlKind::PictureBox)
        .picture.assign(jpeg.begin(), jpeg.end());
}

void HeadlessRuntime::set_background_picture(rt::Window& window, rt::Bytes jpeg) {
    live(window).background.assign(jpeg.begin(), jpeg.end());
}

void HeadlessRuntime::set_background_mode(rt::Window& window, int mode) {
    live(window).background_mode = mode;
}

int HeadlessRuntime::timer_interval(rt::Window& window, std::string_view timer) {
    return live(window).control_of_kind(timer, rt::ControlKind::Timer).interval_ms;
}

void HeadlessRuntime::set_timer_interval(rt::Window& window, std::string_view timer, int interval_ms) {
    Control& c = live(window).control_of_kind(timer, rt::ControlKind::Timer);
    // Zero or less stops the timer. Any call restarts the period from now, even with the same
    // interval: at 300 ms, setting 100 makes the next tick due at 400.
    c.interval_ms = std::max(interval_ms, 0);
    c.due_ms = now_ms_ + c.interval_ms;
    c.order = next_order_++;
}

rt::WindowState HeadlessRuntime::window_state(rt::Window& window) {
    return live(window).state;
}

void HeadlessRuntime::set_window_state(rt::Window& window, rt::WindowState state) {
    HeadlessWindow& w = live(window);
    if (w.state == state)
        return;  // Windows reports a size or state change only when there is one
    // Stored before the handler runs, so the handler reads the new state, and setting that same
    // state again inside it doesn't call it once more.
    w.state = state;
    if (w.handlers.size_or_state_changed) {
        dispatch(dispatch_depth_, [&] { w.handlers.size_or_state_changed(w); });
    }
}

// There is one icon for the whole runtime, so a call for another window takes it over.
void HeadlessRuntime::set_tray_icon(rt::Window& window, std::string_view tip) {
    tray_window_ = &live(window);
    tray_tip_ = std::string(tip);
    ++tray_icon_sets_;
}

void HeadlessRuntime::remove_tray_icon(rt::Window& window) {
    // Only the window that holds the icon can remove it; the tip text is kept.
    if (tray_window_ == &live(window))
        tray_window_ = nullptr;
}

// Returns at once, with the menu left open for choose_menu_item or dismiss_menu. The design is
// kept by pointer and must live that long; a second call replaces the open menu.
void HeadlessRuntime::popup_menu(rt::Window& window, const rt::MenuDesign& menu) {
    menu_window_ = &live(window);
    menu_ = &menu;
}

std::string HeadlessRuntime::program_folder() {
    return folder_;
}

std::string HeadlessRuntime::program_file_name() {
    return folder_ + "program.exe";
}

int HeadlessRuntime::run_message_loop() {
    // With no running timer nothing more can happen by itself, so the loop ends there too and
    // returns -1, leaving the windows open.
    while (!ended_ && step()) {
    }
    return ended_ ? exit_code_ : -1;
}

void HeadlessRuntime::end_program(int exit_code) {
    // The first exit code stays: after end_program(0), end_program(3) changes nothing.
    if (ended_)
        return;
    // Set before the windows go, so that their destroying handlers can't open new ones and the
    // loop below can empty the list.
    ended_ = true;
    exit_code_ = exit_code;
    dismiss_menu();
    // Owned windows first, then the rest, newest first.
    while (!windows_.empty()) {
        // With A, then B owned by A, then C opened in that order, B goes first, then C, then A.
        auto owned = std::find_if(windows_.rbegin(), windows_.rend(), [](const auto& w) { return w->owner; });
        destroy(owned != windows_.rend() ? **owned : *windows_.back());
    }
    // Called from a handler, this frees nothing yet; the windows go after the outermost handler
    // returns.
    free_closed_windows();
}

std::optional<std::string> HeadlessRuntime::read_file(const std::string& path) {
    return headless::read_file(path);
}

bool HeadlessRuntime::replace_file(const std::string& path, std::string_view bytes) {
    // Passes the faults set through file_faults, so a test can make the program's own save fail.
    return headless::replace_file(path, bytes, faults_);
}

std::optional<std::string> HeadlessRuntime::gbk_to_utf8(std::string_view gbk) {
    return headless::gbk_to_utf8(gbk);
}

std::optional<std::string> HeadlessRuntime::utf8_to_gbk(std::string_view utf8) {
    return headless::utf8_to_gbk(utf8);
}

bool HeadlessRuntime::step() {
    HeadlessWindow* next_window = nullptr;
    Control* next = nullptr;
    for (auto& w : windows_) {
        for (Control& c : w->controls) {
            if (c.design->kind != rt::ControlKind::Timer || c.interval_ms <= 0)
                continue;
            // Earliest due first. For equal times the lower order wins, and since a tick gets a
            // fresh order, two timers due together take turns.
            if (!next || c.due_ms < next->due_ms || (c.due_ms == next->due_ms && c.order < next->order)) {
                next = &c;
                next_window = w.get();
            }
        }
    }
    if (!next)
        return false;
    // Never moves the clock back. With the clock at 1000, a timer due at 400 and an interval of
    // 250, the tick comes at 1000 and the next is due at 1250.
    now_ms_ = std::max(now_ms_, next->due_ms);
    next->due_ms = now_ms_ + next->interval_ms;  // a tick missed is not queued
    next->order = next_order_++;
    // The timer is rescheduled before this, so the handler can change or stop it, or close its
    // window, without being overwritten. A timer with no handler still moves the clock.
    auto handler = next_window->handlers.tick.find(next->design->name);
    if (handler != next_window->handlers.tick.end()) {
        dispatch(dispatch_depth_, [&] { handler->second(*next_window); });
        free_closed_windows();
    }
    return true;
}

void HeadlessRuntime::advance(std::int64_t ms) {
    const std::int64_t target = now_ms_ + ms;
    for (;;) {
        // Worked out afresh after each tick, since a handler may start, stop or change timers. The
        // maximum stands for no timer running.
        std::int64_t due = std::numeric_limits<std::int64_t>::max();
        for (auto& w : windows_) {
            for (Control& c : w->controls) {
                if (c.design->kind == rt::ControlKind::Timer && c.interval_ms > 0)
                    due = std::min(due, c.due_ms);
            }
        }
        // A tick due exactly at the target is delivered. From 0, with timers of 100 and 250 ms due
        // at 100 and 250, advance(250) ticks at 100, 200 and 250.
        if (due > target)
            break;
        step();
    }
    now_ms_ = target;
}

bool HeadlessRuntime::click(rt::Window& window, std::string_view button) {
    if (ended_)
        return false;
    HeadlessWindow& w = live(window);
    // Looked up before the checks below, so a wrong name aborts even when the window is disabled.
    Control& c = w.control_of_kind(button, rt::ControlKind::Button);
    if (!w.self.enabled || !w.self.visible || !c.enabled || !c.visible)
        return false;
    auto handler = w.handlers.clicked.find(button);
    if (handler != w.handlers.clicked.end()) {
        dispatch(dispatch_depth_, [&] { handler->second(w); });
        free_closed_windows();
    }
    // True means the user could click, even if the program has no handler for the button.
    return true;
}

bool HeadlessRuntime::choose(rt::Window& window, std::string_view combo, int index) {
    if (ended_)
        return false;
    HeadlessWindow& w = live(window);
    Control& c = w.control_of_kind(combo, rt::ControlKind::ComboBox);
    if (!w.self.enabled || !w.self.visible || !c.enabled || !c.visible)
        return false;
    // Aborts where set_selection would select nothing, since a user can't pick an item that isn't
    // there.
    if (index < 0 || index >= static_cast<int>(c.design->items.size()))
        fail("no such item in", combo);
    c.selection = index;
    // Runs even when the chosen item was already selected.
    auto handler = w.handlers.selection_changed.find(combo);
    if (handler != w.handlers.selection_changed.end()) {
        dispatch(dispatch_depth_, [&] { handler->second(w); });
        free_closed_windows();
    }
    return true;
}

bool HeadlessRuntime::type(rt::Window& window, std::string_view edit, std::string_view text) {
    if (ended_)
        return false;
    HeadlessWindow& w = live(window);
    Control& c = w.control_of_kind(edit, rt::ControlKind::Edit);
    if (!w.self.enabled || !w.self.visible || !c.enabled || !c.visible)
        return false;
    // Replaces the text without running any handler.
    c.text = std::string(text);
    return true;
}

bool HeadlessRuntime::tray_action(int action) {
    // Whether the window is visible doesn't matter, so a program hidden to the tray can still be
    // reached.
    if (ended_ || !tray_window_)
        return false;
    HeadlessWindow& w = *tray_window_;
    if (w.handlers.tray_action) {
        dispatch(dispatch_depth_, [&] { w.handlers.tray_action(w, action); });
        free_closed_windows();
    }
    return true;
}

bool HeadlessRuntime::request_close(rt::Window& window) {
    if (ended_)
        return false;
    HeadlessWindow& w = live(window);
    // Without a close_requested handler the window closes.
    bool may_close = true;
    if (w.handlers.close_requested)
        dispatch(dispatch_depth_, [&] { may_close = w.handlers.close_requested(w); });
    // The handler may have closed the window itself; it is then in closed_, so the reference holds
    // but it must not be destroyed twice.
    if (may_close && is_live(&w))
        destroy(w);
    free_closed_windows();
    return may_close;
}

bool HeadlessRuntime::choose_menu_item(std::string_view item) {
    if (ended_ || !menu_)
        return false;
    const rt::MenuDesign* menu = menu_;
    HeadlessWindow* w = menu_window_;
    // Closed before the handler runs, so a popup menu the handler opens is not dismissed
    // afterwards. The window pointer is still good, as destroy dismisses the menu of a window that
    // goes.
    dismiss_menu();
    bool found =
        std::any_of(menu->items.begin(), menu->items.end(), [&](const auto& i) { return i.name == item; });
    if (!found)
        fail("no such menu item", item);
    auto handler = w->handlers.menu_chosen.find(item);
    if (handler != w->handlers.menu_chosen.end()) {
        dispatch(dispatch_depth_, [&] { handler->second(*w); });
        free_closed_windows();
    }
    return true;
}

void HeadlessRuntime::dismiss_menu() {
    menu_ = nullptr;
    menu_window_ = nullptr;
}

void HeadlessRuntime::end_session() {
    if (ended_)
        return;
    // Every top-level window hears it, as with WM_ENDSESSION; then the process goes.
    std::vector<HeadlessWindow*> all;
    // Works on a copy of the list, because handlers may open or close windows. Those closed
    // meanwhile are skipped below, and those opened meanwhile are not told.
    for (auto& w : windows_)
        all.push_back(w.get());
    for (HeadlessWindow* w : all) {
        if (is_live(w) && w->handlers.session_ending) {
            dispatch(dispatch_depth_, [&] { w->handlers.session_ending(*w); });
        }
    }
    // Left until after the loop, so the copied pointers can't match a new window at a reused
    // address.
    free_closed_windows();
}

std::vector<rt::Window*> HeadlessRuntime::windows() const {
    std::vector<rt::Window*> out;
    for (auto& w : windows_)
        out.push_back(w.get());
    return out;
}

rt::Window* HeadlessRuntime::find_window(std::string_view design_name) const {
    // With several windows of one design, the one opened first is returned.
    for (auto& w : windows_) {
        if (w->design->name == design_name)
            return w.get();
    }
    return nullptr;
}

rt::Window* HeadlessRuntime::owner(rt::Window& window) const {
    return live(window).owner;
}

bool HeadlessRuntime::is_modal(rt::Window& window) const {
    return live(window).modal;
}

std::vector<std::uint8_t> HeadlessRuntime::picture(rt::Window& window, std::string_view control) const {
    return live(window).control_of_kind(control, rt::ControlKind::PictureBox).picture;
}

std::vector<std::uint8_t> HeadlessRuntime::background_picture(rt::Window& window) const {
    return live(window).background;
}

int HeadlessRuntime::background_mode(rt::Window& window) const {
    return live(window).background_mode;
}

int HeadlessRuntime::running_timers() const {
    int n = 0;
    for (auto& w : windows_) {
        // Each comparison adds 0 or 1; a stopped timer has interval 0 and isn't counted.
        for (const Control& c : w->controls)
            n += (c.design->kind == rt::ControlKind::Timer && c.interval_ms > 0);
    }
    return n;
}

int HeadlessRuntime::pictures_held() const {
    int n = 0;
    for (auto& w : windows_) {
        // The background counts as one more picture: a window with a background and one of two
        // picture boxes filled gives 2.
        n += !w->background.empty();
        for (const Control& c : w->controls)
            n += !c.picture.empty();
    }
    return n;
}

}  // namespace headless
