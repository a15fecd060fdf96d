// The real program's start-up, its settings window, the tray icon and the ways out, driven as a user would.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "tests/wine/e2e/driver.h"

namespace {

using e2e::exit_through_tray_menu;
using e2e::expect_clean_exit;
using e2e::ProgramRun;
using e2e::wait_until;

constexpr std::string_view kTimeLeft = "标签_剩余时间";

// A file from an earlier version: a comment and another section around ours, CRLF line endings.
const std::string kSettings =
    "; 雀禾保护视力\r\n"
    "[窗口]\r\n"
    "位置=10,20\r\n"
    "\r\n"
    "[配置]\r\n"
    "背景序号=4\r\n"
    "提醒时间=60\r\n"
    "休息时间=3\r\n"
    "开机运行=0\r\n"
    "; 最后一行\r\n";

// `text` with the line "key=..." replaced by "key=value".
std::string with_value(std::string text, const std::string& key, const std::string& value) {
    const std::size_t at = text.find("\r\n" + key + "=");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no key " << key;
        return text;
    }
    const std::size_t begin = at + 2 + key.size() + 1;
    return text.replace(begin, text.find("\r\n", begin) - begin, value);
}

bool is_counting_display(const std::string& t) {
    return t.size() == 8 && t != "00:00:00" && t[2] == ':';
}

// In the tray the settings window exists but isn't shown. (Whether Windows also counts it as minimised is
// the backend's business: the program only records the state of a hidden window.)
bool in_tray(HWND w) {
    return !IsWindowVisible(w);
}
bool on_screen(HWND w) {
    return IsWindowVisible(w) && !IsIconic(w);
}
std::string window_state(HWND w) {
    std::string state = IsWindowVisible(w) ? "visible" : "hidden";
    state += IsIconic(w) ? ", minimised" : ", not minimised";
    return state;
}

// A left click on the tray icon; true once the window is on screen.
bool show_from_tray(ProgramRun& run, HWND window) {
    run.tray_left_click();
    return wait_until([&] { return on_screen(window); }, e2e::kActionTimeoutMs);
}

// While counting only 取消 works; stopped, 应用 and both fields do.
enum class Countdown { Running, Stopped };
void expect_control_states(ProgramRun& run, Countdown countdown) {
    const bool running = countdown == Countdown::Running;
    const char* when = running ? "while counting" : "when stopped";
    EXPECT_EQ(run.settings_enabled("按钮_应用"), !running) << "应用 " << when;
    EXPECT_EQ(run.settings_enabled("按钮_取消"), running) << "取消 " << when;
    EXPECT_EQ(run.settings_enabled("编辑框_提醒时间"), !running) << "编辑框_提醒时间 " << when;
    EXPECT_EQ(run.settings_enabled("编辑框_休息时间"), !running) << "编辑框_休息时间 " << when;
}

// The time left goes down from one read to the next, a second or so later.
void expect_counting_down(ProgramRun& run) {
    const std::string first = run.wait_for_settings_text(kTimeLeft, is_counting_display);
    const std::string next =
        run.wait_for_settings_text(kTimeLeft, [&](const std::string& t) { return t != first; });
    EXPECT_TRUE(is_counting_display(first)) << first;
    EXPECT_LT(next, first) << "the time left doesn't go down";
}

TEST(SettingsWindow, StartsInTheTrayCountingDownTheLoadedWorkTime) {
    ProgramRun run(e2e::to_gbk(kSettings));
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    EXPECT_TRUE(wait_until([&] { return in_tray(window); }, e2e::kActionTimeoutMs))
        << "not sent to the tray: " << window_state(window);

    // 60 minutes: the first tick shows 00:59:59.
    const std::string first = run.wait_for_settings_text(kTimeLeft, is_counting_display);
    EXPECT_TRUE(first.starts_with("00:59:5")) << first;
    expect_counting_down(run);
    expect_control_states(run, Countdown::Running);
    EXPECT_TRUE(e2e::tray_icon_exists(window));

    // Left click shows the window with what the file holds, and hides it again.
    run.tray_left_click();
    EXPECT_TRUE(wait_until([&] { return on_screen(window); }, e2e::kActionTimeoutMs))
        << "not shown: " << window_state(window);
    EXPECT_EQ(run.settings_text("编辑框_提醒时间"), "60");
    EXPECT_EQ(run.settings_text("编辑框_休息时间"), "3");
    EXPECT_EQ(run.combo_selection("组合框_图片"), 4);
    Sleep(300);  // for the screenshot only: let the window manager finish mapping it
    EXPECT_TRUE(e2e::save_artifact(e2e::window_shot(window), "settings_window.png"));
    run.tray_left_click();
    EXPECT_TRUE(wait_until([&] { return in_tray(window); }, e2e::kActionTimeoutMs))
        << "not hidden: " << window_state(window);

    // The menu's first item, 显示, shows it too.
    run.tray_right_click();
    ASSERT_TRUE(run.choose_tray_menu_item(/*last_item=*/false)) << "no tray menu, or 显示 didn't close it";
    EXPECT_TRUE(wait_until([&] { return on_screen(window); }, e2e::kActionTimeoutMs))
        << "显示 didn't show it";

    exit_through_tray_menu(run);
    expect_clean_exit(run);
    // Nothing changed, so the file is as it was.
    EXPECT_EQ(run.settings_file(), e2e::to_gbk(kSettings));
}

TEST(SettingsWindow, CancelStopsTheCountdownAndApplyStartsItFromTheFields) {
    ProgramRun run(e2e::to_gbk(kSettings));
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    ASSERT_TRUE(wait_until([&] { return in_tray(window); }, e2e::kActionTimeoutMs));
    ASSERT_TRUE(show_from_tray(run, window));

    run.click("按钮_取消");
    EXPECT_EQ(run.wait_for_settings_text(kTimeLeft, [](const std::string& t) { return t == "00:00:00"; }),
              "00:00:00");
    expect_control_states(run, Countdown::Stopped);
    EXPECT_TRUE(on_screen(window)) << "取消 isn't meant to hide the window";
    Sleep(1500);
    EXPECT_EQ(run.settings_text(kTimeLeft), "00:00:00") << "still counting after 取消";

    run.type_text("编辑框_提醒时间", "2");
    run.click("按钮_应用");
    EXPECT_TRUE(wait_until([&] { return in_tray(window); }, e2e::kActionTimeoutMs)) << "应用 didn't hide it";
    // Two minutes from the field: the first tick shows 00:01:59.
    const std::string first = run.wait_for_settings_text(kTimeLeft, is_counting_display);
    EXPECT_TRUE(first.starts_with("00:01:5")) << first;
    expect_counting_down(run);
    expect_control_states(run, Countdown::Running);

    exit_through_tray_menu(run);
    expect_clean_exit(run);
    EXPECT_EQ(run.settings_file(), e2e::to_gbk(with_value(kSettings, "提醒时间", "2")));
}

// The two ways out save what the window holds and end with exit code 0.
enum class WayOut { ExitButton, TrayMenu };
void PrintTo(WayOut way, std::ostream* out) {
    *out << (way == WayOut::ExitButton ? "exit button" : "tray menu");
}

class SettingsWindowExit : public ::testing::TestWithParam<WayOut> {};

TEST_P(SettingsWindowExit, SavesTheNewValuesKeepingTheRestOfTheFile) {
    ProgramRun run(e2e::to_gbk(kSettings));
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    ASSERT_TRUE(wait_until([&] { return in_tray(window); }, e2e::kActionTimeoutMs));
    ASSERT_TRUE(show_from_tray(run, window));
    run.click("按钮_取消");
    ASSERT_TRUE(wait_until([&] { return run.settings_enabled("编辑框_提醒时间"); }, e2e::kActionTimeoutMs));

    run.type_text("编辑框_提醒时间", "45");
    run.type_text("编辑框_休息时间", "5");
    run.choose_combo_item("组合框_图片", 7);
    EXPECT_EQ(run.combo_selection("组合框_图片"), 7);

    if (GetParam() == WayOut::ExitButton) {
        run.click("按钮_退出");
    } else {
        exit_through_tray_menu(run);
    }
    expect_clean_exit(run);
    std::string expected = with_value(kSettings, "背景序号", "7");
    expected = with_value(expected, "提醒时间", "45");
    expected = with_value(expected, "休息时间", "5");
    const std::optional<std::string> saved = run.settings_file();
    ASSERT_TRUE(saved.has_value()) << "no settings file";
    EXPECT_EQ(*saved, e2e::to_gbk(expected)) << "as text: " << e2e::from_gbk(*saved);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, SettingsWindowExit, ::testing::Values(WayOut::ExitButton, WayOut::TrayMenu),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                             return info.param == WayOut::ExitButton ? "ExitButton" : "TrayMenu";
                         });

TEST(SettingsWindow, WithoutASettingsFileStartsWithDefaultsAndWritesOne) {
    ProgramRun run(std::nullopt);
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    const std::string first = run.wait_for_settings_text(kTimeLeft, is_counting_display);
    EXPECT_TRUE(first.starts_with("00:59:5")) << first;
    ASSERT_TRUE(show_from_tray(run, window));
    EXPECT_EQ(run.settings_text("编辑框_提醒时间"), "60");
    EXPECT_EQ(run.settings_text("编辑框_休息时间"), "2");
    EXPECT_EQ(run.combo_selection("组合框_图片"), 0);

    run.click("按钮_退出");
    expect_clean_exit(run);
    const std::optional<std::string> saved = run.settings_file();
    ASSERT_TRUE(saved.has_value()) << "no settings file written";
    EXPECT_EQ(e2e::from_gbk(*saved), "[配置]\r\n背景序号=0\r\n提醒时间=60\r\n休息时间=2\r\n开机运行=0\r\n");
}

// Explorer restarting loses every tray icon and then tells each top-level window "TaskbarCreated".
TEST(SettingsWindow, PutsItsIconBackWhenTheTaskbarIsCreatedAgain) {
    const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    ProgramRun run(e2e::to_gbk(kSettings));
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    ASSERT_TRUE(wait_until([&] { return in_tray(window); }, e2e::kActionTimeoutMs));
    ASSERT_TRUE(wait_until([&] { return e2e::tray_icon_exists(window); }, e2e::kActionTimeoutMs));

    // While counting: the program carries on.
    PostMessageW(window, taskbar_created, 0, 0);
    expect_counting_down(run);
    EXPECT_TRUE(e2e::tray_icon_exists(window));

    // Stopped, nothing else touches the icon (the countdown refreshes its tip), so only the message can
    // bring it back.
    ASSERT_TRUE(show_from_tray(run, window));
    run.click("按钮_取消");
    ASSERT_EQ(run.wait_for_settings_text(kTimeLeft, [](const std::string& t) { return t == "00:00:00"; }),
              "00:00:00");
    ASSERT_TRUE(e2e::remove_tray_icon(window));
    // Wine's own tray window hides when its last icon goes: then the first icon it shows again is ours.
    HWND tray = e2e::wine_tray_window();
    const bool only_icon = tray && wait_until([&] { return !IsWindowVisible(tray); }, 2000);
    Sleep(1500);
    ASSERT_FALSE(e2e::tray_icon_exists(window)) << "the icon came back by itself";

    PostMessageW(window, taskbar_created, 0, 0);
    EXPECT_TRUE(wait_until([&] { return e2e::tray_icon_exists(window); }, e2e::kActionTimeoutMs))
        << "the icon didn't come back";
    if (only_icon) {
        EXPECT_TRUE(wait_until([&] { return e2e::first_tray_icon_pixels() > 50; }, e2e::kActionTimeoutMs))
            << "the tray shows no icon";
        EXPECT_TRUE(e2e::save_artifact(e2e::window_shot(tray), "tray_after_taskbar_created.png"));
    } else {
        std::cout << "not looking at the tray window: it has other icons, or there is none\n";
    }

    // The icon works again.
    run.tray_left_click();
    EXPECT_TRUE(wait_until([&] { return in_tray(window); }, e2e::kActionTimeoutMs))
        << "the icon doesn't work";
    exit_through_tray_menu(run);
    expect_clean_exit(run);
}

}  // namespace
