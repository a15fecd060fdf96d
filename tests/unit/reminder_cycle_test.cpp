// The settings window and the work countdown, driven on the virtual clock.
#include <gtest/gtest.h>

#include "program_fixture.h"
#include "rest/pictures.h"

namespace {

using ReminderCycle = ProgramTest;

// Copies the view so that it compares by content with the picture a window holds.
std::vector<std::uint8_t> picture(int index) {
    rt::Bytes p = picture_by_index(index);
    return {p.begin(), p.end()};
}

TEST_F(ReminderCycle, StartsInTheTrayWithTheCountdownRunning) {
    start("60", "2");
    EXPECT_TRUE(rt.tray_icon_shown());
    // The tip has no time line until the first tick adds one.
    EXPECT_EQ(rt.tray_tip(), "雀禾保护视力 0.1");
    EXPECT_FALSE(rt.visible(settings(), ""));
    EXPECT_EQ(rt.window_state(settings()), rt::WindowState::Minimized);
    EXPECT_EQ(rt.timer_interval(settings(), "时钟1"), 1000);
    EXPECT_EQ(enabled_states(), kRunning);
    EXPECT_EQ(label(), "00:00:00");  // the first tick writes it
    EXPECT_EQ(program.settings_file_path, rt.program_folder() + "配置.ini");
}

// Sixty minutes are 3600 seconds, and the first tick already shows 3599 as 00:59:59. The ticks
// here add up to 1 + 1 + 3598 = 3600, so the last one reaches zero and opens the rest.
TEST_F(ReminderCycle, EachTickLowersTheCountBeforeShowingIt) {
    start("60");
    tick();
    EXPECT_EQ(label(), "00:59:59");
    EXPECT_EQ(rt.tray_tip(), "雀禾保护视力 0.1\r\n00:59:59");
    // One millisecond short of a full interval must change nothing; the next millisecond completes
    // the tick.
    rt.advance(999);
    EXPECT_EQ(label(), "00:59:59");
    rt.advance(1);
    EXPECT_EQ(label(), "00:59:58");
    tick(3598);
    EXPECT_EQ(label(), "00:00:00");
    EXPECT_EQ(rt.tray_tip(), "雀禾保护视力 0.1\r\n00:00:00");
    EXPECT_NE(rest(), nullptr);
}

TEST_F(ReminderCycle, AtZeroTheCountdownStopsAndThenTheRestOpens) {
    // 0.02 minutes are 1.2 seconds, cut to 1. By the same cut, 0.01 minutes give 0.6 and so 0
    // seconds, a case used in the next test.
    start("0.02");  // one second
    EXPECT_EQ(rest(), nullptr);
    tick();
    ASSERT_NE(rest(), nullptr);
    EXPECT_EQ(rt.owner(*rest()), &settings());
    EXPECT_TRUE(rt.is_modal(*rest()));
    EXPECT_TRUE(rt.visible(*rest(), ""));
    // Stopped before the rest window came: its own timer is the only one running.
    EXPECT_EQ(rt.timer_interval(settings(), "时钟1"), 0);
    EXPECT_EQ(rt.running_timers(), 1);
    EXPECT_EQ(label(), "00:00:00");
    EXPECT_EQ(rt.tray_tip(), "雀禾保护视力 0.1\r\n00:00:00");
    // Reaching zero leaves the controls as 取消 does, so the settings can be edited once the
    // countdown has stopped.
    EXPECT_EQ(enabled_states(), kStopped);
    // The settings window stays as it was: in the tray.
    EXPECT_FALSE(rt.visible(settings(), ""));
    EXPECT_EQ(program.work_seconds_left, 0);
}

// A count that starts at 0 or below is lowered before it is looked at, so it goes to -1 and
// further down and never meets zero.
TEST_F(ReminderCycle, NoRestWhenTheIntervalGivesNoSeconds) {
    struct Case {
        const char* minutes;
        const char* after_one;
        const char* after_61;
    };
    // Each part of the time is divided out with its sign and written after a 0. From 0, 61 ticks
    // give -61, which is -1 minute and -1 second: 00:0-1:0-1. From -60 they give -121, hence
    // 00:0-2:0-1.
    for (Case c : {Case{"0", "00:00:0-1", "00:0-1:0-1"},
                   {"0.01", "00:00:0-1", "00:0-1:0-1"},
                   {"abc", "00:00:0-1", "00:0-1:0-1"},
                   {"-1", "00:0-1:0-1", "00:0-2:0-1"}}) {
        SCOPED_TRACE(c.minutes);
        // Each case gets its own runtime and program in the fixture's folder, since start() is not
        // called here. The file must be written before the window opens, or the case would run on
        // the previous one's settings.
        headless::HeadlessRuntime runtime(rt.program_folder());
        Program p(runtime);
        write_settings(std::string("[配置]\r\n提醒时间=") + c.minutes + "\r\n");
        open_settings_window(p);
        runtime.advance(1000);
        EXPECT_EQ(runtime.text(*p.settings_window, "标签_剩余时间"), c.after_one);
        runtime.advance(60'000);
        EXPECT_EQ(runtime.text(*p.settings_window, "标签_剩余时间"), c.after_61);
        // A further day shows that the count doesn't come round to a rest, while the timer keeps
        // running.
        runtime.advance(24 * 3600'000);
        EXPECT_EQ(runtime.find_window("休息窗口"), nullptr);
        EXPECT_EQ(runtime.timer_interval(*p.settings_window, "时钟1"), 1000);
    }
}

// Follows one full round: running, stopped by 取消, then started again by 应用 with a new interval.
TEST_F(ReminderCycle, ApplyAndCancelSetTheEnabledStates) {
    start("60");
    tick(5);
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    ASSERT_TRUE(rt.visible(settings(), ""));
    EXPECT_FALSE(rt.click(settings(), "按钮_应用")) << "disabled while the countdown runs";

    ASSERT_TRUE(rt.click(settings(), "按钮_取消"));
    EXPECT_EQ(enabled_states(), kStopped);
    EXPECT_EQ(rt.timer_interval(settings(), "时钟1"), 0);
    EXPECT_EQ(label(), "00:00:00");
    EXPECT_EQ(rt.tray_tip(), "雀禾保护视力 0.1\r\n00:00:00");
    EXPECT_TRUE(rt.visible(settings(), "")) << "取消 leaves the window on screen";
    // Ten seconds with the timer off must leave the label alone; a timer still running would have
    // changed it.
    tick(10);
    EXPECT_EQ(label(), "00:00:00");

    // The field accepts text only now that 取消 has enabled it. The new minute counts from 60, so
    // the first tick shows 59, with nothing left of the old count.
    ASSERT_TRUE(rt.type(settings(), "编辑框_提醒时间", "1"));
    ASSERT_TRUE(rt.click(settings(), "按钮_应用"));
    EXPECT_EQ(enabled_states(), kRunning);
    EXPECT_FALSE(rt.visible(settings(), "")) << "应用 sends the window to the tray";
    EXPECT_EQ(label(), "00:00:00") << "the first tick writes the label, not 应用";
    tick();
    EXPECT_EQ(label(), "00:00:59");
}

// The choice takes effect at once, in the program's index and in the preview, without 应用 and
// without restarting the countdown. The rest that opens on the third tick then shows it, although
// the settings file named picture 0.
TEST_F(ReminderCycle, ThePictureChosenWhileCountingIsTheNextRestsPicture) {
    start("0.05");  // three seconds
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    ASSERT_TRUE(rt.choose(settings(), "组合框_图片", 7));  // "图片08"
    EXPECT_EQ(program.picture_index, 7);
    EXPECT_EQ(rt.picture(settings(), "图片框1"), picture(7));
    tick(3);
    ASSERT_NE(rest(), nullptr);
    EXPECT_EQ(rt.background_picture(*rest()), picture(7));
    EXPECT_EQ(rt.background_mode(*rest()), 1);
}

// Index 12 is outside 0 to 9. The list then has no selection (-1), yet the preview and the rest
// both fall back to picture 0, so the list's selection can't stand for the picture shown.
TEST_F(ReminderCycle, AnIndexNamingNoPictureShowsPictureZero) {
    start("0.02", "2", "12");
    EXPECT_EQ(rt.picture(settings(), "图片框1"), picture(0));
    EXPECT_EQ(rt.selection(settings(), "组合框_图片"), -1);
    tick();
    ASSERT_NE(rest(), nullptr);
    EXPECT_EQ(rt.background_picture(*rest()), picture(0));
}

TEST_F(ReminderCycle, CloseHidesAndTheTrayShowsAndHides) {
    start();
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    EXPECT_TRUE(rt.visible(settings(), ""));
    EXPECT_EQ(rt.window_state(settings()), rt::WindowState::Normal);

    // False means the window refused to close: it goes to the tray instead and the program runs
    // on.
    EXPECT_FALSE(rt.request_close(settings()));
    EXPECT_FALSE(rt.visible(settings(), ""));
    EXPECT_EQ(rt.window_state(settings()), rt::WindowState::Minimized);
    EXPECT_FALSE(rt.program_ended());

    // The same tray action works both ways, showing a hidden window and hiding a visible one.
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    EXPECT_TRUE(rt.visible(settings(), ""));
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    EXPECT_FALSE(rt.visible(settings(), ""));
}

// Tries both menu items in turn; 退出 comes last because it ends the program.
TEST_F(ReminderCycle, TrayMenuShowsTheWindowOrEndsTheProgram) {
    start();
    ASSERT_TRUE(rt.tray_action(rt::kTrayMenu));
    ASSERT_NE(rt.open_menu(), nullptr);
    EXPECT_EQ(rt.open_menu()->name, "右键");
    ASSERT_EQ(rt.open_menu()->items.size(), 2u);
    EXPECT_EQ(rt.open_menu()->items[0].text, "显示");
    EXPECT_TRUE(rt.open_menu()->items[0].is_default);
    EXPECT_EQ(rt.open_menu()->items[1].text, "退出");

    ASSERT_TRUE(rt.choose_menu_item("显示"));
    EXPECT_TRUE(rt.visible(settings(), ""));
    EXPECT_FALSE(rt.program_ended());

    ASSERT_TRUE(rt.tray_action(rt::kTrayMenu));
    ASSERT_TRUE(rt.choose_menu_item("退出"));
    EXPECT_TRUE(rt.program_ended());
    EXPECT_EQ(rt.exit_code(), 0);
    // The program object outlives its windows, so its fields can still be read here, but
    // settings() can't be used any more.
    EXPECT_TRUE(program.exit_requested);
    EXPECT_FALSE(rt.tray_icon_shown());
    EXPECT_TRUE(rt.windows().empty());
}

TEST_F(ReminderCycle, ExitSavesWhatTheWindowHolds) {
    start("60", "2", "3");
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    // The edit fields are disabled while the countdown runs, so it has to be stopped before
    // typing.
    ASSERT_TRUE(rt.click(settings(), "按钮_取消"));
    ASSERT_TRUE(rt.type(settings(), "编辑框_提醒时间", "45"));
    ASSERT_TRUE(rt.type(settings(), "编辑框_休息时间", "1.5"));
    ASSERT_TRUE(rt.choose(settings(), "组合框_图片", 9));
    ASSERT_TRUE(rt.click(settings(), "按钮_退出"));
    EXPECT_TRUE(rt.program_ended());
    EXPECT_EQ(rt.exit_code(), 0);
    // 应用 was never clicked, so the saved values come straight from the window. They are stored as
    // typed: 1.5 stays 1.5 and isn't turned into seconds.
    EXPECT_EQ(settings_text(), "[配置]\r\n背景序号=9\r\n提醒时间=45\r\n休息时间=1.5\r\n开机运行=0\r\n");
}

// The end of the session saves too, without a click on 退出 and with the countdown still running.
// Only the picture number differs from what start() wrote; key order and line ends stay the same.
TEST_F(ReminderCycle, LogOffSavesTheSettings) {
    start("60", "2");
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    ASSERT_TRUE(rt.choose(settings(), "组合框_图片", 4));
    rt.end_session();
    EXPECT_EQ(settings_text(), "[配置]\r\n背景序号=4\r\n提醒时间=60\r\n休息时间=2\r\n开机运行=0\r\n");
}

}  // namespace
