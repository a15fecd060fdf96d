/*
 * Runs the work half of the work and rest cycle and keeps its settings in a file. Creating the
 * window loads the settings into the controls and starts the countdown; each timer tick takes one
 * second off, and at zero the rest window opens, whose end starts the work countdown again. The
 * handlers share one Program, while the minutes live only in the edit boxes, from which both the
 * countdown and saving read them. p.settings_window has to be set before the countdown, picture
 * and loading functions run, as they dereference it unchecked.
 */
#include "app/settings_window.h"

#include <string>

#include "app/settings_file.h"
#include "app/time_display.h"
#include "common/minutes.h"
#include "resources/designs.h"
#include "rest/pictures.h"
#include "rest/rest_window.h"
#include "runtime/runtime.h"

namespace {

// The section and key names are converted to GBK before each lookup, because the settings file is
// matched byte by byte in that encoding.
constexpr std::string_view kSettingsFileName = "配置.ini";
constexpr std::string_view kSection = "配置";
constexpr std::string_view kKeyPicture = "背景序号";
constexpr std::string_view kKeyWorkMinutes = "提醒时间";
constexpr std::string_view kKeyRestMinutes = "休息时间";
constexpr std::string_view kKeyStartWithSystem = "开机运行";

// Reads the time label back, so a caller that changes the time has to update the label first.
void refresh_tray_tip(Program& p) {
    rt::Window& w = *p.settings_window;
    p.rt.set_tray_icon(w, p.rt.text(w, "") + "\r\n" + p.rt.text(w, "标签_剩余时间"));
}

void show_settings(Program& p) {
    rt::Window& w = *p.settings_window;
    p.rt.set_window_state(w, rt::WindowState::Normal);
    p.rt.set_visible(w, "", true);
}

// Minimising hides it: the size-or-state handler sends a minimised settings window to the tray.
void hide_settings(Program& p) {
    p.rt.set_window_state(*p.settings_window, rt::WindowState::Minimized);
}

void exit_program(Program& p) {
    // Set before the program ends: the close handler returns this flag, and a rest window
    // destroyed on the way out checks it so as not to start another countdown.
    p.exit_requested = true;
    save_settings(p);
    p.rt.end_program(0);
}

void on_settings_window_created(Program& p, rt::Window& w) {
    // The order matters: loading and starting both use this pointer, loading needs the file path,
    // and starting reads the minutes that loading has put into the edit box.
    p.settings_window = &w;
    p.rt.set_tray_icon(w, p.rt.text(w, ""));
    p.settings_file_path = p.rt.program_folder() + std::string(kSettingsFileName);
    load_settings(p);
    start_work_countdown(p);
}

void on_tray_action(Program& p, int action) {
    rt::Window& w = *p.settings_window;
    if (action == rt::kTrayShowHide) {
        // A minimised window counts as hidden, so the same tray action brings it back.
        bool shown = p.rt.visible(w, "") && p.rt.window_state(w) != rt::WindowState::Minimized;
        shown ? hide_settings(p) : show_settings(p);
    } else if (action == rt::kTrayMenu) {
        p.rt.popup_menu(w, designs::tray_menu());
    }
}

}  // namespace

// The handlers hold a reference to the program, which therefore has to outlive the window.
void open_settings_window(Program& program) {
    Program& p = program;
    rt::WindowHandlers h;
    h.created = [&p](rt::Window& w) { on_settings_window_created(p, w); };
    h.size_or_state_changed = [&p](rt::Window& w) {
        if (p.rt.window_state(w) == rt::WindowState::Minimized)
            p.rt.set_visible(w, "", false);
    };
    // An ordinary close only minimises the window, as the flag is false until exit_program sets
    // it.
    h.close_requested = [&p](rt::Window& w) {
        p.rt.set_window_state(w, rt::WindowState::Minimized);
        return p.exit_requested;
    };
    // Saving reads the edit boxes through p.settings_window, so the pointer is cleared last. After
    // that, save_settings does nothing and the end of a rest starts no countdown.
    h.destroying = [&p](rt::Window& w) {
        p.rt.remove_tray_icon(w);
        save_settings(p);
        p.settings_window = nullptr;
    };
    h.session_ending = [&p](rt::Window&) { save_settings(p); };
    h.tray_action = [&p](rt::Window&, int action) { on_tray_action(p, action); };
    h.clicked["按钮_应用"] = [&p](rt::Window&) { start_work_countdown(p); };
    h.clicked["按钮_取消"] = [&p](rt::Window&) { stop_work_countdown(p); };
    h.clicked["按钮_退出"] = [&p](rt::Window&) { exit_program(p); };
    h.selection_changed["组合框_图片"] = [&p](rt::Window&) { on_picture_choice_changed(p); };
    h.tick["时钟1"] = [&p](rt::Window&) { work_countdown_tick(p); };
    h.menu_chosen["显示"] = [&p](rt::Window&) { show_settings(p); };
    h.menu_chosen["退出"] = [&p](rt::Window&) { exit_program(p); };
    p.rt.open_window(designs::settings_window(), std::move(h), nullptr, false);
}

void work_countdown_tick(Program& p) {
    rt::Window& w = *p.settings_window;
    // Subtracting as unsigned makes a step below the smallest int32 wrap around; in signed
    // arithmetic it would be undefined.
    p.work_seconds_left = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.work_seconds_left) - 1u);
    show_seconds_as_hms(p.rt, p.work_seconds_left, w, "标签_剩余时间");
    refresh_tray_tip(p);
    // Tested after the subtraction: 1 minute starts at 60, and the sixtieth tick gets here with 0.
    if (p.work_seconds_left == 0) {
        // Stops before the rest opens: the end of the rest starts a new work countdown, which a
        // later stop would cancel.
        stop_work_countdown(p);
        open_rest_window(p);  // last: the whole rest may run inside this call
    }
}

// Only the label goes to zero; work_seconds_left keeps its value until the next start overwrites
// it.
void stop_work_countdown(Program& p) {
    rt::Window& w = *p.settings_window;
    p.rt.set_timer_interval(w, "时钟1", 0);
    show_seconds_as_hms(p.rt, 0, w, "标签_剩余时间");
    p.rt.set_enabled(w, "按钮_应用", true);
    p.rt.set_enabled(w, "按钮_取消", false);
    p.rt.set_enabled(w, "编辑框_提醒时间", true);
    p.rt.set_enabled(w, "编辑框_休息时间", true);
    // Comes after the label is reset, so the tip shows 00:00:00 too.
    refresh_tray_tip(p);
}

void start_work_countdown(Program& p) {
    rt::Window& w = *p.settings_window;
    // Replaces the index loaded from the file with what the combo box has selected now.
    p.picture_index = p.rt.selection(w, "组合框_图片");
    // "60" gives 3600. The label isn't touched here, so the first tick is what shows the new time,
    // as 00:59:59.
    p.work_seconds_left = minutes_to_seconds(p.rt.text(w, "编辑框_提醒时间"));
    p.rt.set_timer_interval(w, "时钟1", 1000);
    // Also sends the window to the tray, through the size-or-state handler.
    p.rt.set_window_state(w, rt::WindowState::Minimized);
    p.rt.set_enabled(w, "按钮_应用", false);
    p.rt.set_enabled(w, "按钮_取消", true);
    p.rt.set_enabled(w, "编辑框_提醒时间", false);
    p.rt.set_enabled(w, "编辑框_休息时间", false);
}

void on_picture_choice_changed(Program& p) {
    rt::Window& w = *p.settings_window;
    p.picture_index = p.rt.selection(w, "组合框_图片");
    p.rt.set_picture(w, "图片框1", picture_by_index(p.picture_index));
}

void show_picture_choice(Program& p) {
    rt::Window& w = *p.settings_window;
    p.rt.set_selection(w, "组合框_图片", p.picture_index);
    // The preview uses the same lookup as the rest window, so both show picture 0 for an index
    // outside 0 to 9.
    p.rt.set_picture(w, "图片框1", picture_by_index(p.picture_index));
}

void load_settings(Program& p) {
    rt::Window& w = *p.settings_window;
    // A file that can't be read counts as empty, so each setting gets its default.
    const std::string file = p.rt.read_file(p.settings_file_path).value_or("");
    const std::string section = p.rt.utf8_to_gbk(kSection).value_or("");
    // A missing key, or a value that isn't GBK text, gives the default.
    auto value = [&](std::string_view key, std::string_view fallback) {
        std::optional<std::string> raw =
            settings_file::read_value(file, section, p.rt.utf8_to_gbk(key).value_or(""));
        std::optional<std::string> text = raw ? p.rt.gbk_to_utf8(*raw) : std::nullopt;
        return text ? *text : std::string(fallback);
    };
    p.picture_index = truncate_to_int32(rt::text_to_number(value(kKeyPicture, "0")));
    show_picture_choice(p);
    p.rt.set_text(w, "编辑框_提醒时间", value(kKeyWorkMinutes, "60"));
    p.rt.set_text(w, "编辑框_休息时间", value(kKeyRestMinutes, "2"));
    p.start_with_system = value(kKeyStartWithSystem, "0");
}

void save_settings(Program& p) {
    // Both are set when the window is created; before that, or once it is destroyed, there is
    // nothing to save.
    if (!p.settings_window || p.settings_file_path.empty())
        return;
    rt::Window& w = *p.settings_window;
    const std::optional<std::string> old_file = p.rt.read_file(p.settings_file_path);
    std::string file = old_file.value_or("");
    const std::string section = p.rt.utf8_to_gbk(kSection).value_or("");
    // Only our four lines change. A value GBK can't hold, or one with a line break (which would become
    // lines of its own), keeps the line the file had.
    auto put = [&](std::string_view key, const std::string& value) {
        if (value.find_first_of("\r\n") != std::string::npos)
            return;
        std::optional<std::string> gbk = p.rt.utf8_to_gbk(value);
        // Each call edits the result of the one before, so in an empty file the first adds the
        // section and the others append their keys in order.
        if (gbk)
            file = settings_file::write_value(file, section, p.rt.utf8_to_gbk(key).value_or(""), *gbk);
    };
    put(kKeyPicture, std::to_string(p.picture_index));
    put(kKeyWorkMinutes, p.rt.text(w, "编辑框_提醒时间"));
    put(kKeyRestMinutes, p.rt.text(w, "编辑框_休息时间"));
    put(kKeyStartWithSystem, p.start_with_system);
    // Skips the write when nothing changed, which also makes repeated saves during an exit cheap.
    if (old_file && *old_file == file)
        return;
    // A failed save is silent and leaves the old file whole.
    p.rt.replace_file(p.settings_file_path, file);
}
