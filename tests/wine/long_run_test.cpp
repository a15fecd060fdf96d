// The real program on the Windows backend for tens of thousands of timer ticks and over a hundred rests,
// through the backend's own message loop: nothing may pile up from one cycle to the next (GDI objects,
// windows, menus, icons, memory), every rest window must open and close, and the settings window, the
// tray tip and the settings file must agree at the end.
#include <windows.h>
// After windows.h; WIN32_LEAN_AND_MEAN leaves them out of it.
#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_window.h"
#include "common/program.h"
#include "resources/designs.h"
#include "runtime/win32/files.h"
#include "runtime/win32/utf16.h"
#include "runtime/win32/win32_ids.h"
#include "runtime/win32/win32_runtime.h"
#include "runtime/win32/window_impl.h"

namespace {

// Wine runs no timer more often than every 10 ms (USER_TIMER_MINIMUM), so a clock rate of 100 is as fast
// as a timer gets. To fit over 30,000 ticks into a minute or two, each real tick of the work countdown is
// followed by kExtraTicks copies of its WM_TIMER, posted to the same window: they take the same way
// through the runtime's loop, its window procedure and the program's handler as the real one. (A tick
// costs a few milliseconds under Wine, most of it the shell taking the new tray tip.)
constexpr double kClockRate = 100;
constexpr int kExtraTicks = 4;

// Five minutes of work and six seconds of rest a cycle, as the settings file gives them.
constexpr std::string_view kWorkMinutes = "5";
constexpr std::string_view kRestMinutes = "0.1";
constexpr int kWorkSeconds = 300;
constexpr int kRestSeconds = 6;
constexpr int kRests = 101;
constexpr int kTicksAfterLastRest = 5;  // then the final checks and 退出
constexpr int kTotalTicks = kRests * (kWorkSeconds + kRestSeconds) + kTicksAfterLastRest;
constexpr DWORD kDeadlineMs = 400000;  // far beyond a normal run; a hung run fails before CTest's timeout

// The picture chosen at the end of each cycle, for the next rest: all ten in turn, and the last one not
// the file's 0, so that the exit has something to save.
constexpr int picture_after_cycle(int cycle) {
    return cycle % 10;
}
static_assert(picture_after_cycle(kRests) != 0);

// How much the last tenth of the cycles (10 rests, about 3,000 ticks) may add. Committed memory moves in
// pages and heap steps and stays flat once the first cycles have warmed the heaps, so one 64 KB step is
// generous: 48 bytes lost a tick add 256 KB there. The working set also takes in pages of code and fonts
// touched late, hence more room.
constexpr std::int64_t kLastTenthCommittedGrowth = 64 * 1024;
constexpr std::int64_t kLastTenthWorkingSetGrowth = 256 * 1024;

std::string gbk(std::string_view utf8) {
    const std::wstring wide = win32::to_utf16(utf8);
    const int n =
        WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string settings_file(int picture) {
    std::string text = "[配置]\r\n背景序号=" + std::to_string(picture) + "\r\n提醒时间=";
    text += kWorkMinutes;
    text += "\r\n休息时间=";
    text += kRestMinutes;
    text += "\r\n开机运行=0\r\n";
    return gbk(text);
}

std::string hms(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string text_of(HWND hwnd) {
    wchar_t buffer[256] = {};
    const int n = GetWindowTextW(hwnd, buffer, 256);
    return win32::to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(std::max(n, 0))));
}

// --- What the process holds ---

// Live GDI objects, counted by probing handles (GetGuiResources is a stub under Wine).
int live_gdi_objects() {
    int n = 0;
    for (std::uintptr_t h = 1; h <= 0xFFFF; ++h)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(h)))
            ++n;
    return n;
}

BOOL CALLBACK count_child(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK count_top_level(HWND hwnd, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(hwnd, count_child, count);
    return TRUE;
}

// This thread's windows, top-level and child (Wine's own hidden ones included: only differences count).
int thread_windows() {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), count_top_level, reinterpret_cast<LPARAM>(&n));
    return n;
}

// Live menus and icons (cursors too) of this process, by probing USER handles. Under Wine a USER handle's
// low word is an even index from 0x20, and a handle whose high word is 0 matches whatever the generation;
// another process's objects don't answer here.
struct UserObjects {
    int menus = -1;  // -1: not counted
    int icons = -1;
};
UserObjects live_user_objects() {
    UserObjects n{0, 0};
    for (std::uintptr_t h = 0x20; h <= 0xFFFE; h += 2) {
        if (IsMenu(reinterpret_cast<HMENU>(h)))
            ++n.menus;
        ICONINFO info{};
        if (GetIconInfo(reinterpret_cast<HICON>(h), &info)) {
            ++n.icons;
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            if (info.hbmMask)
                DeleteObject(info.hbmMask);
        }
    }
    return n;
}

struct Memory {
    std::int64_t committed = 0;    // private committed bytes, walked with VirtualQuery
    std::int64_t working_set = 0;  // GetProcessMemoryInfo
    std::int64_t pagefile = 0;     // GetProcessMemoryInfo (Wine reports PrivateUsage as 0)
};
Memory memory_now() {
    Memory m;
    MEMORY_BASIC_INFORMATION region{};
    // What PrivateUsage means on Windows: committed pages of the process's own (not mapped images or files).
    for (std::uintptr_t at = 0;
         VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            m.committed += static_cast<std::int64_t>(region.RegionSize);
        const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        m.working_set = static_cast<std::int64_t>(counters.WorkingSetSize);
        m.pagefile = static_cast<std::int64_t>(counters.PagefileUsage);
    }
    return m;
}

struct Figures {
    int ticks = 0;
    int rests = 0;
    int gdi = 0;
    int windows = 0;
    UserObjects user;
    Memory memory;
};

// Menus and icons take a second to probe, so only where they are compared.
Figures measure(int ticks, int rests, bool with_menus_and_icons) {
    Figures f;
    f.ticks = ticks;
    f.rests = rests;
    f.gdi = live_gdi_objects();  // first: the icon probe makes (and frees) bitmaps
    f.windows = thread_windows();
    if (with_menus_and_icons)
        f.user = live_user_objects();
    f.memory = memory_now();
    return f;
}

void print(const char* when, const Figures& f) {
    std::printf(
        "%-22s ticks %6d  rests %4d  GDI %4d  windows %3d  menus %2d  icons %2d  committed %7lld KB"
        "  working set %7lld KB  pagefile %7lld KB\n",
        when, f.ticks, f.rests, f.gdi, f.windows, f.user.menus, f.user.icons,
        static_cast<long long>(f.memory.committed / 1024),
        static_cast<long long>(f.memory.working_set / 1024),
        static_cast<long long>(f.memory.pagefile / 1024));
    std::fflush(stdout);
}

// --- The run ---

// Watches the program between messages (from a WH_GETMESSAGE hook: every message the runtime's loops take
// passes through it after the previous one was handled), counts its ticks and rests from the state they
// change, measures at the end of every cycle and ends the program through its exit button.
class LongRun {
  public:
    LongRun(Program& program, win32::Win32Runtime& runtime) : p_(program), rt_(runtime) {
        current_ = this;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, on_get_message, nullptr, GetCurrentThreadId());
        watchdog_ = SetTimer(nullptr, 0, 1000, on_watchdog);
        started_at_ = GetTickCount64();
    }
    ~LongRun() {
        if (hook_)
            UnhookWindowsHookEx(hook_);
        KillTimer(nullptr, watchdog_);
        current_ = nullptr;
    }
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    bool hooked() const { return hook_ != nullptr; }
    bool timed_out() const { return timed_out_; }
    int ticks() const { return work_ticks_ + rest_ticks_; }
    int rests_opened() const { return opened_; }
    int rests_closed() const { return closed_; }
    bool exit_posted() const { return exit_posted_; }
    const std::vector<Figures>& cycle_ends() const { return cycle_ends_; }
    const Figures& after_last_cycle() const { return last_; }
    HWND last_rest_window() const { return rest_hwnd_; }

  private:
    static LRESULT CALLBACK on_get_message(int code, WPARAM wp, LPARAM lp) {
        if (code == HC_ACTION && wp == PM_REMOVE && current_)
            current_->observe(*reinterpret_cast<MSG*>(lp));
        return CallNextHookEx(nullptr, code, wp, lp);
    }

    static void CALLBACK on_watchdog(HWND, UINT, UINT_PTR, DWORD) {
        if (!current_ || GetTickCount64() - current_->started_at_ < kDeadlineMs)
            return;
        current_->timed_out_ = true;
        current_->rt_.end_program(-1);
    }

    // A settings window control's ID (timers have one too): kFirstControlId plus its place in the design.
    static int control_id(std::string_view name) {
        const rt::WindowDesign& design = designs::settings_window();
        for (std::size_t i = 0; i < design.controls.size(); ++i)
            if (design.controls[i].name == name)
                return win32::kFirstControlId + static_cast<int>(i);
        ADD_FAILURE() << "no control " << name;
        return -1;
    }
    HWND control(std::string_view name) const { return GetDlgItem(settings_hwnd_, control_id(name)); }

    void observe(const MSG& msg) {
        if (!p_.settings_window || exit_posted_ || timed_out_)
            return;
        if (!settings_hwnd_) {
            settings_hwnd_ = win32::Win32Runtime::handle(*p_.settings_window);
            last_work_ = p_.work_seconds_left;
            last_rest_ = p_.rest_seconds_left;
            print("at start", measure(0, 0, true));
        }

        // What the message handled before this one did: at most one tick.
        if (p_.work_seconds_left == last_work_ - 1) {
            ++work_ticks_;
            ++cycle_work_ticks_;
        }
        if (p_.rest_seconds_left == last_rest_ - 1) {
            ++rest_ticks_;
            ++cycle_rest_ticks_;
        }
        last_work_ = p_.work_seconds_left;
        last_rest_ = p_.rest_seconds_left;
        const bool resting = p_.rest_window != nullptr;
        if (resting && !resting_)
            rest_opened();
        if (!resting && resting_)
            rest_closed();
        resting_ = resting;
        if (closed_ == kRests && cycle_work_ticks_ == kTicksAfterLastRest)
            finish();

        // The faster clock: copies of a real work tick.
        if (msg.message == WM_TIMER && msg.hwnd == settings_hwnd_ &&
            static_cast<int>(msg.wParam) == control_id("时钟1")) {
            if (extra_pending_ > 0) {
                --extra_pending_;
            } else {
                for (int i = 0; i < kExtraTicks; ++i)
                    PostMessageW(settings_hwnd_, WM_TIMER, msg.wParam, 0);
                extra_pending_ = kExtraTicks;
            }
        }
    }

    void rest_opened() {
        ++opened_;
        rest_hwnd_ = win32::Win32Runtime::handle(*p_.rest_window);
        EXPECT_EQ(cycle_work_ticks_, kWorkSeconds) << "work ticks before rest " << opened_;
        EXPECT_TRUE(IsWindowVisible(rest_hwnd_)) << "rest " << opened_ << " isn't shown";
        EXPECT_FALSE(IsWindowEnabled(settings_hwnd_)) << "the settings window works during rest " << opened_;
        EXPECT_EQ(p_.picture_index, opened_ == 1 ? 0 : picture_after_cycle(opened_ - 1))
            << "rest " << opened_;
        cycle_work_ticks_ = 0;
        cycle_rest_ticks_ = 0;
    }

    void rest_closed() {
        ++closed_;
        EXPECT_FALSE(IsWindow(rest_hwnd_)) << "rest window " << closed_ << " still exists";
        EXPECT_EQ(cycle_rest_ticks_, kRestSeconds) << "ticks of rest " << closed_;
        EXPECT_TRUE(IsWindowEnabled(settings_hwnd_))
            << "the settings window stays disabled after rest " << closed_;
        EXPECT_EQ(p_.work_seconds_left, kWorkSeconds) << "the next work interval after rest " << closed_;

        // The end of a cycle: everything a rest made is gone again.
        const bool first_or_last = closed_ == 1 || closed_ == kRests;
        const Figures f = measure(ticks(), closed_, first_or_last);
        if (first_or_last) {
            print(closed_ == 1 ? "after the first cycle" : "after the last cycle", f);
        } else if (closed_ % 10 == 0) {
            print("", f);
        }
        if (closed_ == kRests)
            last_ = f;
        cycle_ends_.push_back(f);

        // The next rest's picture, chosen from the list while the countdown runs (as a user can).
        HWND combo = control("组合框_图片");
        PostMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(picture_after_cycle(closed_)), 0);
        PostMessageW(settings_hwnd_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }

    // A few ticks into the work after the last rest: the window, the tray and the program agree.
    void finish() {
        const std::string shown = text_of(control("标签_剩余时间"));
        EXPECT_EQ(p_.work_seconds_left, kWorkSeconds - kTicksAfterLastRest);
        EXPECT_EQ(shown, hms(kWorkSeconds - kTicksAfterLastRest));
        EXPECT_FALSE(IsWindowEnabled(control("按钮_应用")));
        EXPECT_TRUE(IsWindowEnabled(control("按钮_取消")));
        EXPECT_FALSE(IsWindowEnabled(control("编辑框_提醒时间")));
        EXPECT_FALSE(IsWindowEnabled(control("编辑框_休息时间")));
        EXPECT_EQ(SendMessageW(control("组合框_图片"), CB_GETCURSEL, 0, 0), picture_after_cycle(kRests));
        EXPECT_FALSE(IsWindowVisible(settings_hwnd_)) << "the settings window left the tray";
        EXPECT_EQ(p_.rest_window, nullptr);

        // The tip the backend gives the shell is the title and the time shown, and the shell has the icon.
        const auto& impl = static_cast<const win32::WindowImpl&>(*p_.settings_window);
        EXPECT_EQ(win32::to_utf8(impl.tray_tip), text_of(settings_hwnd_) + "\r\n" + shown);
        EXPECT_TRUE(impl.tray_added);
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = settings_hwnd_;
        icon.uID = win32::kTrayIconId;
        EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon)) << "the tray has no icon of ours";

        HWND exit_button = control("按钮_退出");
        PostMessageW(settings_hwnd_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(exit_button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(exit_button));
        exit_posted_ = true;
    }

    static inline LongRun* current_ = nullptr;
    Program& p_;
    win32::Win32Runtime& rt_;
    HHOOK hook_ = nullptr;
    UINT_PTR watchdog_ = 0;
    ULONGLONG started_at_ = 0;
    bool timed_out_ = false;

    HWND settings_hwnd_ = nullptr;
    HWND rest_hwnd_ = nullptr;
    std::int32_t last_work_ = 0, last_rest_ = 0;
    bool resting_ = false;
    int work_ticks_ = 0, rest_ticks_ = 0;
    int cycle_work_ticks_ = 0, cycle_rest_ticks_ = 0;
    int opened_ = 0, closed_ = 0;
    int extra_pending_ = 0;
    bool exit_posted_ = false;

    Figures last_;
    std::vector<Figures> cycle_ends_;
};

// A folder of its own under the temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        path_ = std::filesystem::path(temp) / (L"长时间运行_" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string utf8() const { return win32::to_utf8(path_.wstring() + L"\\"); }
    std::filesystem::path file(const wchar_t* name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

struct ComApartment {
    ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComApartment() { CoUninitialize(); }
};

TEST(LongRun, ThirtyThousandTicksAndAHundredRestsLeaveNothingBehind) {
    ComApartment com;
    TempFolder folder;
    ASSERT_TRUE(write_file(folder.file(L"配置.ini"), settings_file(0)));
    const int windows_before = thread_windows();

    win32::Win32Runtime runtime(
        win32::Win32Runtime::Options{.clock_rate = kClockRate, .program_folder = folder.utf8()});
    Program program(runtime);
    int exit_code = -2;
    {
        LongRun run(program, runtime);
        ASSERT_TRUE(run.hooked());
        const ULONGLONG began = GetTickCount64();
        open_settings_window(program);
        ASSERT_NE(program.settings_window, nullptr);
        exit_code = runtime.run_message_loop();
        std::printf("%d ticks and %d rests in %.1f s\n", run.ticks(), run.rests_closed(),
                    static_cast<double>(GetTickCount64() - began) / 1000.0);

        ASSERT_FALSE(run.timed_out())
            << "the run didn't end: " << run.ticks() << " ticks, " << run.rests_closed() << " rests";
        EXPECT_TRUE(run.exit_posted());
        EXPECT_EQ(run.ticks(), kTotalTicks);
        EXPECT_EQ(run.rests_opened(), kRests);
        EXPECT_EQ(run.rests_closed(), kRests);

        // From the end of the first cycle to the end of the last nothing piles up: no GDI object, no window
        // at any cycle's end, no menu or icon at the last.
        const std::vector<Figures>& ends = run.cycle_ends();
        ASSERT_EQ(ends.size(), static_cast<std::size_t>(kRests));
        const Figures& first = ends.front();
        const Figures& last = run.after_last_cycle();
        for (const Figures& f : ends) {
            EXPECT_EQ(f.gdi, first.gdi) << "GDI objects after rest " << f.rests;
            EXPECT_EQ(f.windows, first.windows) << "windows after rest " << f.rests;
        }
        EXPECT_EQ(last.user.menus, first.user.menus);
        EXPECT_EQ(last.user.icons, first.user.icons);

        // Memory settles: the last tenth of the cycles adds next to nothing.
        const Figures& tenth_before = ends[ends.size() - 1 - ends.size() / 10];
        const std::int64_t committed_growth = last.memory.committed - tenth_before.memory.committed;
        const std::int64_t working_set_growth = last.memory.working_set - tenth_before.memory.working_set;
        std::printf("growth over the last %zu cycles: committed %lld KB, working set %lld KB\n",
                    ends.size() / 10, static_cast<long long>(committed_growth / 1024),
                    static_cast<long long>(working_set_growth / 1024));
        EXPECT_LE(committed_growth, kLastTenthCommittedGrowth);
        EXPECT_LE(working_set_growth, kLastTenthWorkingSetGrowth);

        EXPECT_FALSE(IsWindow(run.last_rest_window()));
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(program.settings_window, nullptr);
    EXPECT_EQ(thread_windows(), windows_before) << "windows left after the program ended";
    print("after the exit", measure(0, 0, true));

    // The exit saved the last picture chosen and kept the rest of the file.
    EXPECT_EQ(win32::read_file(win32::to_utf8(folder.file(L"配置.ini").wstring())).value_or("<missing>"),
              settings_file(picture_after_cycle(kRests)));
}

}  // namespace
