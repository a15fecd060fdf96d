// The real program's work/rest cycle on screen: the rest window over the whole monitor with the chosen
// picture and its countdown, closing by itself, the next work countdown, and the ways out during a rest.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "tests/wine/e2e/driver.h"

namespace {

using e2e::exit_through_tray_menu;
using e2e::expect_clean_exit;
using e2e::ProgramRun;
using e2e::wait_until;

constexpr std::string_view kTimeLeft = "标签_剩余时间";
constexpr DWORD kRestAppearsMs = 15000;  // three seconds of work, plus a slow start

// Built by appending: GCC 12 warns wrongly (-Wrestrict) about a literal + a temporary std::string.
std::string numbered(std::string_view prefix, int n, std::string_view suffix = {}) {
    std::string text(prefix);
    text += std::to_string(n);
    text += suffix;
    return text;
}

// Seconds-long intervals. No 开机运行 line: a save adds it, which shows that the exit saved.
std::string cycle_settings(int picture, std::string_view rest_minutes) {
    std::string text = numbered("[配置]\r\n背景序号=", picture, "\r\n提醒时间=0.05\r\n休息时间=");
    text += rest_minutes;
    text += "\r\n";
    return text;
}
std::string as_saved(const std::string& settings) {
    return settings + "开机运行=0\r\n";
}

// The rest label after its first tick (it shows 00:00:00 until then).
bool is_ticking(const std::string& t) {
    return t.size() == 8 && t.starts_with("00:00:") && t != "00:00:00";
}

RECT monitor_rect(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcMonitor;
}

std::string describe(const RECT& r) {
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return out.str();
}

int screen_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A borderless, topmost window over the whole monitor, without a taskbar button.
void expect_covers_the_monitor(HWND rest) {
    RECT window{};
    GetWindowRect(rest, &window);
    const RECT monitor = monitor_rect(rest);
    EXPECT_TRUE(EqualRect(&window, &monitor))
        << "window " << describe(window) << ", monitor " << describe(monitor);
    const LONG_PTR style = GetWindowLongPtrW(rest, GWL_STYLE);
    const LONG_PTR ex_style = GetWindowLongPtrW(rest, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME)) << "has a border";
    EXPECT_TRUE(ex_style & WS_EX_TOPMOST) << "not topmost";
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW) << "would get a taskbar button";
    EXPECT_FALSE(ex_style & WS_EX_APPWINDOW) << "would get a taskbar button";
}

// The screen during a rest: the chosen picture covering the monitor, and the countdown label yellow on
// black at the top-left. Keeps the screenshot as an artifact.
void expect_rest_screen(HWND rest, HWND label, const img::Image& expected, const img::Image& other_picture,
                        const std::string& artifact) {
    const img::Image screen = e2e::capture_screen();
    ASSERT_GT(screen.width, 0) << "no screenshot";
    EXPECT_TRUE(e2e::save_artifact(screen, artifact));

    // Screen pixels relative to the virtual screen's origin.
    const POINT origin{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)};
    RECT window{}, label_rect{};
    GetWindowRect(rest, &window);
    GetWindowRect(label, &label_rect);
    OffsetRect(&window, -origin.x, -origin.y);
    OffsetRect(&label_rect, -origin.x, -origin.y);

    const int dpi = screen_dpi();
    EXPECT_EQ(label_rect.left, window.left);
    EXPECT_EQ(label_rect.top, window.top);
    EXPECT_EQ(label_rect.right - label_rect.left, MulDiv(51, dpi, 96));
    EXPECT_EQ(label_rect.bottom - label_rect.top, MulDiv(24, dpi, 96));

    const e2e::ColourCounts label_colours = e2e::count_colours(screen, label_rect);
    std::ostringstream counts;
    counts << label_colours.total << " pixels, " << label_colours.black << " black, " << label_colours.yellow
           << " yellow";
    EXPECT_GT(label_colours.black, label_colours.total / 2)
        << "the label's background isn't black: " << counts.str();
    EXPECT_GE(label_colours.yellow, 20) << "no yellow text in the label: " << counts.str();

    // Away from the label the picture must be the chosen one, scaled to cover.
    const img::Image shown = e2e::crop(screen, window);
    RECT skip = label_rect;
    OffsetRect(&skip, -window.left, -window.top);
    InflateRect(&skip, 8, 8);
    const double difference = e2e::mean_abs_difference(shown, expected, skip);
    const double from_other = e2e::mean_abs_difference(shown, other_picture, skip);
    std::cout << "mean difference from the chosen picture " << difference << ", from picture 0 " << from_other
              << "\n";
    EXPECT_LT(difference, 4.0) << "the screen doesn't show the chosen picture covering the monitor";
    EXPECT_GT(from_other, difference + 10.0) << "the comparison can't tell the pictures apart";
}

TEST(RestCycle, TwoWholeCyclesThenExitFromTheTray) {
    constexpr int kPicture = 2;
    const std::string settings = cycle_settings(kPicture, "0.1");  // 3 s of work, 6 s of rest
    ProgramRun run(e2e::to_gbk(settings));
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";

    const RECT monitor = monitor_rect(window);
    const int width = monitor.right - monitor.left, height = monitor.bottom - monitor.top;
    const img::Image expected = e2e::expected_rest_picture(kPicture, width, height);
    const img::Image other = e2e::expected_rest_picture(0, width, height);

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(numbered("cycle ", cycle));
        HWND rest = run.wait_for_rest_window(kRestAppearsMs);
        ASSERT_NE(rest, nullptr) << "no rest window";
        expect_covers_the_monitor(rest);
        EXPECT_FALSE(IsWindowEnabled(window)) << "the settings window works during the rest";
        // The work countdown stopped at zero.
        EXPECT_EQ(run.settings_text(kTimeLeft), "00:00:00");
        EXPECT_TRUE(run.settings_enabled("按钮_应用"));
        EXPECT_FALSE(run.settings_enabled("按钮_取消"));

        HWND label = run.rest_control("标签1");
        ASSERT_NE(label, nullptr) << "no countdown label";
        // After the first tick the window has been painted (paint comes before timers).
        std::string first;
        ASSERT_TRUE(
            wait_until([&] { return is_ticking(first = e2e::window_text(label)); }, e2e::kActionTimeoutMs))
            << "the rest countdown shows " << first;
        // Six seconds of rest: the first tick shows 5 (4 if this poll came late).
        EXPECT_TRUE(first == "00:00:05" || first == "00:00:04") << first;
        expect_rest_screen(rest, label, expected, other, numbered("rest_cycle_", cycle, ".png"));
        std::string next;
        EXPECT_TRUE(
            wait_until([&] { return (next = e2e::window_text(label)) != first; }, e2e::kActionTimeoutMs));
        EXPECT_LT(next, first) << "the rest countdown doesn't go down";

        ASSERT_TRUE(run.wait_for_rest_window_gone(10000)) << "the rest window didn't close by itself";
        EXPECT_TRUE(wait_until([&] { return IsWindowEnabled(window) != FALSE; }, e2e::kActionTimeoutMs))
            << "the settings window stays disabled";
        // The next three seconds of work.
        const std::string work = run.wait_for_settings_text(
            kTimeLeft, [](const std::string& t) { return t == "00:00:02" || t == "00:00:01"; });
        EXPECT_TRUE(work == "00:00:02" || work == "00:00:01") << work;
        EXPECT_FALSE(run.settings_enabled("按钮_应用"));
        EXPECT_TRUE(run.settings_enabled("按钮_取消"));
    }

    exit_through_tray_menu(run);
    expect_clean_exit(run);
    EXPECT_EQ(run.settings_file(), e2e::to_gbk(as_saved(settings)));
}

TEST(RestCycle, ExitFromTheTrayDuringARest) {
    const std::string settings = cycle_settings(5, "1");
    ProgramRun run(e2e::to_gbk(settings));
    ASSERT_NE(run.settings_window(), nullptr) << "no settings window";
    HWND rest = run.wait_for_rest_window(kRestAppearsMs);
    ASSERT_NE(rest, nullptr) << "no rest window";
    HWND label = run.rest_control("标签1");
    std::string shown;
    ASSERT_TRUE(wait_until([&] { return (shown = e2e::window_text(label)).starts_with("00:00:5"); },
                           e2e::kActionTimeoutMs))
        << "the rest countdown shows " << shown;

    exit_through_tray_menu(run);
    expect_clean_exit(run);
    EXPECT_EQ(run.settings_file(), e2e::to_gbk(as_saved(settings)));
}

// Alt+F4 (the system's close command) ends a rest early; the next work interval starts.
TEST(RestCycle, ClosingARestEarlyStartsTheNextWorkInterval) {
    ProgramRun run(e2e::to_gbk(cycle_settings(1, "1")));
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    HWND rest = run.wait_for_rest_window(kRestAppearsMs);
    ASSERT_NE(rest, nullptr) << "no rest window";
    ASSERT_TRUE(wait_until([&] { return is_ticking(e2e::window_text(run.rest_control("标签1"))); },
                           e2e::kActionTimeoutMs));

    PostMessageW(rest, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(run.wait_for_rest_window_gone(e2e::kActionTimeoutMs)) << "the rest didn't end";
    EXPECT_TRUE(wait_until([&] { return IsWindowEnabled(window) != FALSE; }, e2e::kActionTimeoutMs));
    const std::string work = run.wait_for_settings_text(
        kTimeLeft, [](const std::string& t) { return t == "00:00:02" || t == "00:00:01"; });
    EXPECT_TRUE(work == "00:00:02" || work == "00:00:01") << work;
    EXPECT_TRUE(run.running());

    exit_through_tray_menu(run);
    expect_clean_exit(run);
}

}  // namespace
