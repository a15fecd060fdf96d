// How quickly the rest window shows its picture, for each built-in picture at this screen's size:
//   decode   the JPEG alone, with the platform codec (win32::decode_jpeg);
//   prepare  decoded, cropped and resampled into the DIB section the window paints (win32::covering_picture);
//   open     from the work countdown reaching zero to the end of the rest window's first paint (GdiFlush):
//            the program itself on a Win32Runtime in this process, its countdown's last tick called here
//            (a column gives the fastest open too, which a busy machine disturbs least).
// Each figure is the median of --runs runs (9 by default), the pictures taken in turn within each run so
// that a change in the machine's load falls on all of them alike. A warm-up round goes first (its first
// open, the process's first rest window, is printed on its own). Then whether the rest window's memory and
// bitmaps go with it. It reports and asserts nothing; tools/run_bench.sh runs it at two sizes.
#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_window.h"
#include "common/program.h"
#include "rest/pictures.h"
#include "runtime/win32/dpi.h"
#include "runtime/win32/jpeg_decoder.h"
#include "runtime/win32/picture_bitmap.h"
#include "runtime/win32/win32_runtime.h"

namespace {

// The goals this reports against: the picture is up within 100 ms at 1920 x 1080, and opening the window
// costs at most half a decode on top of the decode itself.
constexpr double kOpenGoalMs = 100;
constexpr int kOpenGoalWidth = 1920, kOpenGoalHeight = 1080;
constexpr double kOpenOverDecodeGoal = 1.5;

double now_ms() {
    static const double ticks_per_ms = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticks_per_ms;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the messages that are waiting, and those that come within `ms`.
void pump_for(double ms) {
    const double end = now_ms() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const double left = end - now_ms();
        if (left <= 0)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
    }
}

// Committed private memory, walked with VirtualQuery (DIB sections and large heap blocks are allocated
// there), and the system's own figure for it.
struct Memory {
    double committed_mb = 0;
    double private_usage_mb = 0;
};

Memory memory_now() {
    Memory m;
    std::uintptr_t committed = 0;
    MEMORY_BASIC_INFORMATION info;
    for (auto* at = static_cast<const char*>(nullptr); VirtualQuery(at, &info, sizeof info) == sizeof info;) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            committed += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    m.committed_mb = static_cast<double>(committed) / (1024.0 * 1024.0);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters))
        m.private_usage_mb = static_cast<double>(counters.PrivateUsage) / (1024.0 * 1024.0);
    return m;
}

// Live bitmaps, counted by probing handles (GetGuiResources is a stub under Wine).
int live_bitmaps() {
    int n = 0;
    for (std::uintptr_t h = 1; h <= 0xFFFF; ++h)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(h)) == OBJ_BITMAP)
            ++n;
    return n;
}

// A few points of the picture as the window should show it, to check that the first paint drew it. The
// top-left corner is left out: the rest countdown's label sits there.
struct Sample {
    int x, y;
    COLORREF color;
};

std::vector<Sample> samples_of(const win32::ScaledPicture& picture) {
    std::vector<Sample> samples;
    DIBSECTION dib{};
    if (!picture.bitmap || GetObjectW(picture.bitmap.get(), sizeof dib, &dib) != sizeof dib ||
        !dib.dsBm.bmBits)
        return samples;
    const int w = picture.size.cx, h = picture.size.cy;
    const auto* bits = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);  // top-down rows
    for (const auto& [fx, fy] : {std::pair{2, 2}, {1, 1}, {3, 1}, {1, 3}, {3, 3}, {2, 1}, {2, 3}}) {
        const int x = w * fx / 4, y = h * fy / 4;
        const std::uint32_t p = bits[static_cast<std::size_t>(y) * w + x];
        samples.push_back({x, y, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)});
    }
    return samples;
}

bool shows(HWND hwnd, const std::vector<Sample>& samples) {
    if (samples.empty())
        return false;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return false;
    bool all = true;
    for (const Sample& s : samples) {
        const COLORREF got = GetPixel(dc, s.x, s.y);
        auto close_to = [](int a, int b) { return std::abs(a - b) <= 2; };
        all = all && got != CLR_INVALID && close_to(GetRValue(got), GetRValue(s.color)) &&
              close_to(GetGValue(got), GetGValue(s.color)) && close_to(GetBValue(got), GetBValue(s.color));
    }
    ReleaseDC(hwnd, dc);
    return all;
}

struct Bench {
    Program* program = nullptr;
    // Set for the open being timed.
    const std::vector<Sample>* expected = nullptr;
    double t0 = 0, t1 = 0;
    bool painted = false, drawn = false;
    Memory while_open;
};

struct Row {
    std::vector<double> decode, prepare, open;
    std::vector<Sample> samples;
    bool always_drawn = true;
};

int parse_runs(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return 9;
}

bool has_flag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = parse_runs(argc, argv);
    const bool header = !has_flag(argc, argv, "--no-header");
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "rest_open_bench: COM didn't start\n");
        return 1;
    }

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(win32::primary_monitor(), &monitor);
    const int width = monitor.rcMonitor.right - monitor.rcMonitor.left;
    const int height = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
    const bool open_goal_applies = width == kOpenGoalWidth && height == kOpenGoalHeight;

    Bench bench;
    win32::Win32Runtime::Options options;
    options.after_first_paint = [&bench](rt::Window& w) {
        if (!bench.program || &w != bench.program->rest_window || bench.painted)
            return;
        bench.t1 = now_ms();
        bench.painted = true;
        // Outside the time: did that paint show the picture, and what does the open window hold.
        const HWND hwnd = win32::Win32Runtime::handle(w);
        bench.drawn = bench.expected && shows(hwnd, *bench.expected);
        bench.while_open = memory_now();
        // Posted: the window isn't destroyed inside its own paint.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    };

    std::array<Row, kPictureCount> rows;
    double cold_open = 0;
    Memory before{}, while_open{}, after{};
    int bitmaps_before = 0, bitmaps_after = 0;
    {
        win32::Win32Runtime runtime(std::move(options));
        Program program(runtime);
        bench.program = &program;
        open_settings_window(program);
        if (!program.settings_window) {
            std::fprintf(stderr, "rest_open_bench: the settings window didn't open\n");
            return 1;
        }
        program.settings_file_path.clear();  // a benchmark leaves no settings file behind
        rt::Window& settings = *program.settings_window;
        runtime.set_text(settings, "编辑框_休息时间", "1");

        auto open_rest = [&](int picture) {
            // As the user would: the picture chosen and "应用" (which starts the countdown and sends the
            // window to the tray); then the countdown's last two seconds.
            runtime.set_selection(settings, "组合框_图片", picture);
            start_work_countdown(program);
            // The second before the last, so that the last tick changes the time shown, as it would.
            program.work_seconds_left = 2;
            work_countdown_tick(program);
            pump_for(30);
            bench.expected = &rows[picture].samples;
            bench.painted = bench.drawn = false;
            bench.t0 = now_ms();
            work_countdown_tick(program);  // returns once the rest window is gone
            if (!bench.painted) {
                std::fprintf(stderr, "rest_open_bench: picture %02d: the rest window never painted\n",
                             picture + 1);
                std::exit(1);
            }
            return bench.t1 - bench.t0;
        };

        auto decode_and_prepare = [&](int picture, Row& row, bool record) {
            const rt::Bytes jpeg = picture_by_index(picture);
            double t = now_ms();
            std::optional<img::Image> decoded = win32::decode_jpeg(jpeg);
            const double decode = now_ms() - t;
            decoded.reset();
            t = now_ms();
            win32::ScaledPicture prepared = win32::covering_picture(jpeg, width, height);
            const double prepare = now_ms() - t;
            if (row.samples.empty())
                row.samples = samples_of(prepared);
            if (record) {
                row.decode.push_back(decode);
                row.prepare.push_back(prepare);
            }
        };

        // Warm-up: the codec, and whatever a first rest window loads, are loaded here, not in the figures.
        for (int i = 0; i < kPictureCount; ++i)
            decode_and_prepare(i, rows[i], false);
        for (int i = 0; i < kPictureCount; ++i) {
            const double t = open_rest(i);
            if (i == 0)
                cold_open = t;
        }
        pump_for(100);
        before = memory_now();
        bitmaps_before = live_bitmaps();

        for (int r = 0; r < runs; ++r) {
            for (int i = 0; i < kPictureCount; ++i)
                decode_and_prepare(i, rows[i], true);
            for (int i = 0; i < kPictureCount; ++i) {
                rows[i].open.push_back(open_rest(i));
                rows[i].always_drawn = rows[i].always_drawn && bench.drawn;
                while_open.committed_mb = std::max(while_open.committed_mb, bench.while_open.committed_mb);
                while_open.private_usage_mb =
                    std::max(while_open.private_usage_mb, bench.while_open.private_usage_mb);
            }
        }
        pump_for(100);
        after = memory_now();
        bitmaps_after = live_bitmaps();

        program.exit_requested = true;
        runtime.end_program(0);
        runtime.run_message_loop();
        bench.program = nullptr;
    }
    CoUninitialize();

    if (header) {
        std::printf(
            "| screen    | picture | decode ms (a) | prepare ms | open ms (b) | fastest open | b / a "
            "| b <= %.0f ms | b <= %.1f a |\n",
            kOpenGoalMs, kOpenOverDecodeGoal);
        std::printf(
            "|-----------|---------|---------------|------------|-------------|--------------|-------"
            "|-------------|------------|\n");
    }
    for (int i = 0; i < kPictureCount; ++i) {
        const Row& row = rows[i];
        const double a = median(row.decode), prep = median(row.prepare), b = median(row.open);
        // A first paint without the picture meets no goal, however fast.
        const char* goal = !open_goal_applies ? "-" : row.always_drawn && b <= kOpenGoalMs ? "PASS" : "MISS";
        const char* ratio_goal = row.always_drawn && b <= kOpenOverDecodeGoal * a ? "PASS" : "MISS";
        const double fastest = *std::min_element(row.open.begin(), row.open.end());
        std::printf("| %4dx%-4d | %02d%s     | %13.1f | %10.1f | %11.1f | %12.1f | %5.2f | %-11s | %-10s |\n",
                    width, height, i + 1, row.always_drawn ? " " : "!", a, prep, b, fastest,
                    a > 0 ? b / a : 0, goal, ratio_goal);
    }
    bool all_drawn = true;
    for (const Row& row : rows)
        all_drawn = all_drawn && row.always_drawn;
    if (!all_drawn)
        std::printf("! a first paint didn't show the picture as prepared\n");
    std::printf(
        "%dx%d: %d runs; first open of the process %.1f ms; memory committed %.1f MB before, "
        "%.1f MB at most with a rest window open, %.1f MB after (PrivateUsage %.1f / %.1f / %.1f MB); "
        "live bitmaps %d before, %d after\n",
        width, height, runs, cold_open, before.committed_mb, while_open.committed_mb, after.committed_mb,
        before.private_usage_mb, while_open.private_usage_mb, after.private_usage_mb, bitmaps_before,
        bitmaps_after);
    return 0;
}
