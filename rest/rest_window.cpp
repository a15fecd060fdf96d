/*
 * Runs the rest half of the cycle: creating the window starts a one-second timer, the tick that
 * reaches zero closes it, and its destruction starts the next work countdown.
 */
#include "rest/rest_window.h"

#include "app/settings_window.h"
#include "app/time_display.h"
#include "common/minutes.h"
#include "resources/designs.h"
#include "rest/pictures.h"
#include "runtime/runtime.h"

void open_rest_window(Program& program) {
    Program& p = program;
    rt::WindowHandlers h;
    h.created = [&p](rt::Window& w) { on_rest_window_created(p, w); };
    h.tick["时钟1"] = [&p](rt::Window& w) { rest_countdown_tick(p, w); };
    h.destroying = [&p](rt::Window&) { on_rest_window_destroyed(p); };
    p.rt.open_window(designs::rest_window(), std::move(h), p.settings_window, true);
}

void on_rest_window_created(Program& p, rt::Window& w) {
    p.rest_window = &w;
    p.rt.set_background_picture(w, picture_by_index(p.picture_index));
    p.rt.set_background_mode(w, 1);
    // Read from the settings window's edit box when the rest opens, so that window has to exist;
    // "2" gives 120 seconds.
    p.rest_seconds_left = minutes_to_seconds(p.rt.text(*p.settings_window, "编辑框_休息时间"));
    p.rt.set_timer_interval(w, "时钟1", 1000);
}

void rest_countdown_tick(Program& p, rt::Window& w) {
    p.rest_seconds_left = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.rest_seconds_left) - 1u);
    show_seconds_as_hms(p.rt, p.rest_seconds_left, w, "标签1");
    // Only closes the window; the next work countdown starts from the destroying handler.
    if (p.rest_seconds_left == 0)
        p.rt.close_window(w);  // its timer goes with it
}

void on_rest_window_destroyed(Program& p) {
    p.rest_window = nullptr;
    // When the program is ending nothing is started on a settings window that is going away.
    if (p.exit_requested || !p.settings_window)
        return;
    // Reached however the window was closed, so a rest cut short also leads into a full work
    // countdown.
    start_work_countdown(p);
}
