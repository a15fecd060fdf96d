// A virtual week of work and rest: every cycle must leave the program as a fresh cycle finds it, and the
// runtime must hold no more windows, timers or pictures than at the start.
#include <gtest/gtest.h>

#include "program_fixture.h"
#include "rest/pictures.h"

namespace {

using LongRun = ProgramTest;

TEST_F(LongRun, AWeekOfCyclesLeavesNothingBehind) {
    constexpr int kWorkSeconds = 60;
    constexpr int kRestSeconds = 30;
    start("1", "0.5");
    const std::size_t windows_at_start = rt.windows().size();
    const int timers_at_start = rt.running_timers();
    const int pictures_at_start = rt.pictures_held();
    ASSERT_EQ(windows_at_start, 1u);
    ASSERT_EQ(timers_at_start, 1);

    const std::int64_t week_ms = 7LL * 24 * 3600 * 1000;
    int rests = 0;
    while (rt.now_ms() < week_ms) {
        const int cycle = rests;
        // Now and then the user picks another picture from the tray while the work countdown runs.
        if (cycle % 7 == 3) {
            ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
            ASSERT_TRUE(rt.choose(settings(), "组合框_图片", cycle % kPictureCount));
            ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
        }
        const int chosen = rt.selection(settings(), "组合框_图片");
        tick(kWorkSeconds - 1);
        ASSERT_EQ(rest(), nullptr) << "cycle " << cycle;
        ASSERT_EQ(label(), "00:00:01") << "cycle " << cycle;
        tick();
        ASSERT_NE(rest(), nullptr) << "cycle " << cycle;
        ASSERT_EQ(rt.background_picture(*rest()).size(), picture_by_index(chosen).size())
            << "cycle " << cycle;
        ASSERT_EQ(rt.running_timers(), 1) << "only the rest's timer, cycle " << cycle;
        tick(kRestSeconds);
        ASSERT_EQ(rest(), nullptr) << "cycle " << cycle;
        ++rests;

        // What a fresh cycle finds.
        ASSERT_EQ(program.work_seconds_left, kWorkSeconds) << "cycle " << cycle;
        ASSERT_EQ(program.rest_seconds_left, 0) << "cycle " << cycle;
        ASSERT_EQ(program.picture_index, chosen) << "cycle " << cycle;
        ASSERT_EQ(enabled_states(), kRunning) << "cycle " << cycle;
        ASSERT_EQ(rt.tray_tip(), "雀禾保护视力 0.1\r\n00:00:00") << "cycle " << cycle;
        ASSERT_FALSE(rt.visible(settings(), "")) << "cycle " << cycle;
        ASSERT_TRUE(rt.enabled(settings(), "")) << "cycle " << cycle;
        ASSERT_EQ(rt.windows().size(), windows_at_start) << "cycle " << cycle;
        ASSERT_EQ(rt.running_timers(), timers_at_start) << "cycle " << cycle;
        ASSERT_EQ(rt.pictures_held(), pictures_at_start) << "cycle " << cycle;
    }
    EXPECT_GT(rests, 6000);
    std::printf("virtual run: %lld s, %d rests\n", static_cast<long long>(rt.now_ms() / 1000), rests);

    ASSERT_TRUE(rt.tray_action(rt::kTrayMenu));
    ASSERT_TRUE(rt.choose_menu_item("退出"));
    EXPECT_EQ(rt.exit_code(), 0);
    EXPECT_TRUE(rt.windows().empty());
    EXPECT_EQ(rt.running_timers(), 0);
}

}  // namespace
