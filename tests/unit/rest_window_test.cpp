// The rest window: its countdown, its picture, its end, and the work countdown it hands back to.
#include <gtest/gtest.h>

#include "program_fixture.h"
#include "rest/pictures.h"

namespace {

using RestWindow = ProgramTest;

// Ticks are numbered from 1, so -1 can't be mistaken for the tick of a real close.
constexpr int kNever = -1;

// Ticks of the rest window until it closed by itself (kNever if it was still open after `limit`).
int ticks_until_closed(headless::HeadlessRuntime& runtime, int limit) {
    // Time moves before the look, so the result is 1 for a window that closes at the first tick. A
    // window still open has been run for the full `limit`.
    for (int tick = 1; tick <= limit; ++tick) {
        runtime.advance(1000);
        if (!runtime.find_window("休息窗口"))
            return tick;
    }
    return kNever;
}

TEST_F(RestWindow, ClosesAtTheTickItsCountReachesZero) {
    struct Case {
        const char* minutes;
        int closing_tick;
    };
    // The expected ticks follow from minutes * 60, cut to whole seconds and wrapped to 32 bits:
    // 0.02 gives 1.2, so 1; 71582789 gives 4294967340, which is 44 past 2^32; 35791395 gives
    // 2147483700, which is negative as a signed number. A count that starts at zero or below is
    // already past the closing value at its first tick, so it never closes.
    for (Case c : {Case{"2", 120},
                   {"1.5", 90},
                   {"0.5", 30},
                   {"0.7", 42},
                   {"0.02", 1},
                   {"71582789", 44},
                   {"0", kNever},
                   {"0.01", kNever},
                   {"-1", kNever},
                   {"35791395", kNever},
                   {"", kNever}}) {
        SCOPED_TRACE(c.minutes);
        headless::HeadlessRuntime runtime(rt.program_folder());
        Program p(runtime);
        // Written before the settings window opens, as the case's rest length comes only from this
        // text. The work time of 0.02 minutes is one second, so a single tick brings up the rest
        // window.
        write_settings(std::string("[配置]\r\n提醒时间=0.02\r\n休息时间=") + c.minutes + "\r\n");
        open_settings_window(p);
        runtime.advance(1000);
        ASSERT_NE(runtime.find_window("休息窗口"), nullptr);
        EXPECT_EQ(ticks_until_closed(runtime, 130), c.closing_tick);
    }
}

TEST_F(RestWindow, TheLabelCountsDownFromOneSecondLessThanTheRest) {
    start("0.02", "2");
    tick();
    rt::Window* r = rest();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rt.text(*r, "标签1"), "00:00:00") << "the design's text until the first tick";
    EXPECT_EQ(rt.timer_interval(*r, "时钟1"), 1000);
    tick();
    EXPECT_EQ(rt.text(*r, "标签1"), "00:01:59");
    // With the tick before, 119 of the 120 seconds are gone. The next tick reaches zero and closes
    // the window.
    tick(118);
    EXPECT_EQ(rt.text(*r, "标签1"), "00:00:01");
    tick();
    EXPECT_EQ(rest(), nullptr);
}

TEST_F(RestWindow, ARestThatGivesNoSecondsShowsTheNegativeCounts) {
    start("0.02", "-1");
    // The first tick opens the rest window and the second takes its count from -60 to -61.
    // Division that truncates toward zero splits this into 0 hours, -1 minutes and -1 seconds,
    // each with a zero put before its single digit.
    tick(2);
    ASSERT_NE(rest(), nullptr);
    EXPECT_EQ(rt.text(*rest(), "标签1"), "00:0-1:0-1");  // -61
    tick(60);
    EXPECT_EQ(rt.text(*rest(), "标签1"), "00:0-2:0-1");  // -121
    EXPECT_EQ(rt.timer_interval(settings(), "时钟1"), 0) << "the work countdown stays stopped";
}

TEST_F(RestWindow, ItsEndStartsTheNextWorkCountdownFromTheFields) {
    start("0.05", "0.05", "2");  // three seconds each
    tick(3);
    ASSERT_NE(rest(), nullptr);
    EXPECT_EQ(rt.background_picture(*rest()),
              std::vector<std::uint8_t>(picture_by_index(2).begin(), picture_by_index(2).end()));
    tick(3);
    EXPECT_EQ(rest(), nullptr);
    EXPECT_TRUE(rt.enabled(settings(), "")) << "the owner is usable again";
    EXPECT_EQ(rt.timer_interval(settings(), "时钟1"), 1000);
    EXPECT_EQ(enabled_states(), kRunning);
    EXPECT_EQ(program.work_seconds_left, 3);
    EXPECT_FALSE(rt.visible(settings(), ""));
    // Two more cycles run the same way.
    for (int cycle = 0; cycle < 2; ++cycle) {
        // Exactly three ticks per phase: a tick lost or counted twice at a handover would move a
        // later opening or closing off these checks.
        tick(3);
        ASSERT_NE(rest(), nullptr) << cycle;
        tick(3);
        ASSERT_EQ(rest(), nullptr) << cycle;
    }
}

TEST_F(RestWindow, TheOwnerIsDisabledWhileItIsOpen) {
    start("0.02", "0.05");
    // Brings up the settings window, so that the refused click below is due to its being disabled,
    // not hidden.
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    tick();
    ASSERT_NE(rest(), nullptr);
    EXPECT_FALSE(rt.enabled(settings(), ""));
    EXPECT_FALSE(rt.click(settings(), "按钮_应用")) << "modal: the settings window takes no input";
}

TEST_F(RestWindow, TheRestLengthIsReadWhenTheWindowIsCreated) {
    start("60", "2");
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    ASSERT_TRUE(rt.click(settings(), "按钮_取消"));
    ASSERT_TRUE(rt.type(settings(), "编辑框_提醒时间", "0.02"));
    ASSERT_TRUE(rt.type(settings(), "编辑框_休息时间", "0.05"));
    ASSERT_TRUE(rt.click(settings(), "按钮_应用"));
    tick();
    ASSERT_NE(rest(), nullptr);
    // 0.05 minutes from the edited field; the "2" given at the start would have made it 120.
    EXPECT_EQ(program.rest_seconds_left, 3);
    EXPECT_EQ(ticks_until_closed(rt, 10), 3);
}

TEST_F(RestWindow, ClosedByTheSystemItStillStartsTheWorkCountdownOnce) {
    start("0.05", "2");
    tick(3);
    ASSERT_NE(rest(), nullptr);
    EXPECT_TRUE(rt.request_close(*rest()));  // Alt+F4
    EXPECT_EQ(rest(), nullptr);
    // Only the work countdown may be left running: the closed window's own timer has to be gone.
    EXPECT_EQ(rt.running_timers(), 1);
    EXPECT_EQ(program.work_seconds_left, 3);
    tick(2);
    EXPECT_EQ(rest(), nullptr);
    tick();
    EXPECT_NE(rest(), nullptr) << "the next rest comes after one whole work interval";
}

TEST_F(RestWindow, ExitDuringARestSavesAndStartsNothing) {
    start("0.02", "2", "6");
    tick(5);
    ASSERT_NE(rest(), nullptr);
    ASSERT_TRUE(rt.tray_action(rt::kTrayMenu));
    ASSERT_TRUE(rt.choose_menu_item("退出"));
    EXPECT_TRUE(rt.program_ended());
    EXPECT_EQ(rt.exit_code(), 0);
    EXPECT_TRUE(rt.windows().empty());
    EXPECT_FALSE(rt.tray_icon_shown());
    EXPECT_EQ(program.work_seconds_left, 0) << "no work countdown was started on the way out";
    EXPECT_EQ(settings_text(), "[配置]\r\n背景序号=6\r\n提醒时间=0.02\r\n休息时间=2\r\n开机运行=0\r\n");
}

TEST_F(RestWindow, LogOffDuringARestSavesTheSettings) {
    start("0.02", "2");
    tick();
    ASSERT_NE(rest(), nullptr);
    // With the file gone, the text compared below can only have been written by the end of the
    // session.
    std::filesystem::remove(settings_path());
    rt.end_session();
    EXPECT_EQ(settings_text(), "[配置]\r\n背景序号=0\r\n提醒时间=0.02\r\n休息时间=2\r\n开机运行=0\r\n");
}

}  // namespace
