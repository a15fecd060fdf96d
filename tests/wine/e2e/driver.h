// Drives the real program (雀禾保护视力.exe) from another process under the same wineserver, the way a
// user would: it starts the program from a folder of its own, finds its windows and controls, reads what
// they show, clicks, types, works the tray icon and its menu, takes screenshots, and ends the program.
//
// Everything goes through public USER and GDI calls on the program's windows, so what a test sees is what
// the program really shows. Waits poll with a deadline; none of them measures speed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/design.h"
#include "runtime/image/image.h"

namespace e2e {

// Generous deadlines: a cold Wine start takes seconds, and a loaded machine slows everything down.
inline constexpr DWORD kStartTimeoutMs = 20000;
inline constexpr DWORD kActionTimeoutMs = 5000;
inline constexpr DWORD kExitTimeoutMs = 10000;

// Polls `done` every few milliseconds until it holds or `timeout_ms` has passed; true when it held.
bool wait_until(const std::function<bool()>& done, DWORD timeout_ms);

// UTF-8 <-> the settings file's GBK (code page 936), made independently of the program's own codec.
std::string to_gbk(std::string_view utf8);
std::string from_gbk(std::string_view gbk);

// A build path (a Unix path when the build ran on Linux) as Windows sees it.
std::wstring windows_path(std::string_view build_path);

// A control's ID in the real program: win32::kFirstControlId plus its index in the window's design.
int control_id(const rt::WindowDesign& design, std::string_view control_name);

// Top-level windows of a process with the program's window class, visible or not.
std::vector<HWND> program_windows(DWORD process_id);

// A window's or control's text, read with WM_GETTEXT (which works across processes), as UTF-8.
std::string window_text(HWND hwnd);

// The whole virtual screen as the user sees it, read back through GDI (opaque BGRA pixels).
img::Image capture_screen();
// The part `r` of `image` (in its pixel coordinates); empty if `r` isn't inside.
img::Image crop(const img::Image& image, const RECT& r);
// Writes `image` as a PNG file (through WIC); false if it couldn't.
bool save_png(const img::Image& image, const std::wstring& path);
// The artifact folder (made if needed), as a Windows path ending with a backslash.
std::wstring artifact_dir();
// Saves `image` there as `file_name` (a .png) and prints where; false if it couldn't.
bool save_artifact(const img::Image& image, std::string_view file_name);
// The screen's part under `window`.
img::Image window_shot(HWND window);

// Picture `index` of the program's own set as the rest window must show it over width x height: covered
// with the aspect kept, centred, the overflow cropped.
img::Image expected_rest_picture(int index, int width, int height);

// Mean absolute difference per colour channel (0-255) between `a` and `b` (same size) over all pixels
// outside `skip`.
double mean_abs_difference(const img::Image& a, const img::Image& b, const RECT& skip);

// How a rectangle of the screen looks, for the rest window's countdown label.
struct ColourCounts {
    int total = 0;
    int black = 0;   // all channels dark
    int yellow = 0;  // red and green bright, blue dark
};
ColourCounts count_colours(const img::Image& screen, const RECT& area);

// One run of the program, started from a fresh folder of its own. The destructor ends it if a test didn't:
// first as a user would (the exit button), then, failing that, by terminating it (and removing its tray
// icon, which a killed process leaves behind); either counts as a test failure.
class ProgramRun {
  public:
    // Makes <work dir>/<test name> anew with a copy of the program and, unless nullopt, a 配置.ini with
    // exactly `settings_file_bytes`; then starts the program with another folder as its current one.
    explicit ProgramRun(std::optional<std::string> settings_file_bytes);
    // The same in <base dir>/<test name> instead, `base_dir` a build path (e.g. a small filesystem's).
    ProgramRun(std::optional<std::string> settings_file_bytes, std::string_view base_dir);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    DWORD process_id() const { return process_id_; }
    bool running() const;
    // Waits for the process to end; its exit code, or nothing if it still runs at the deadline.
    std::optional<DWORD> wait_for_exit(DWORD timeout_ms = kExitTimeoutMs);

    // The settings window "雀禾保护视力 0.1" (waited for on the first call); null if it never came.
    HWND settings_window();
    // A control of the settings window by its design name.
    HWND settings_control(std::string_view name);
    std::string settings_text(std::string_view name) { return window_text(settings_control(name)); }
    bool settings_enabled(std::string_view name) { return IsWindowEnabled(settings_control(name)) != FALSE; }
    int combo_selection(std::string_view name);

    // The rest window (the program's untitled window) while it is on screen, else null.
    HWND rest_window() const;
    HWND wait_for_rest_window(DWORD timeout_ms);
    bool wait_for_rest_window_gone(DWORD timeout_ms);
    HWND rest_control(std::string_view name);

    // What a user does.
    void click(std::string_view button_name);
    void type_text(std::string_view edit_name, std::string_view utf8);
    void choose_combo_item(std::string_view combo_name, int index);
    void tray_left_click();   // NIN_SELECT
    void tray_right_click();  // WM_CONTEXTMENU
    // With the tray menu open (waited for), picks its first or last item with the keyboard; false if no
    // menu came or it didn't close.
    bool choose_tray_menu_item(bool last_item);
    // The program's open popup menu window ("#32768"), or null.
    HWND popup_menu() const;

    // Waits until the settings control's text satisfies `pred`; the last text seen.
    std::string wait_for_settings_text(std::string_view name,
                                       const std::function<bool(const std::string&)>& pred,
                                       DWORD timeout_ms = kActionTimeoutMs);

    // The settings file's bytes now; nothing if it can't be read.
    std::optional<std::string> settings_file() const;
    std::wstring folder() const { return folder_; }

  private:
    void end_as_cleanup();

    std::wstring folder_;
    HANDLE process_ = nullptr;
    DWORD process_id_ = 0;
    HWND settings_ = nullptr;
};

// Steps the tests share; each reports its own failure.
// The tray menu's 退出.
void exit_through_tray_menu(ProgramRun& run);
// The program ends (before kExitTimeoutMs) with exit code 0.
void expect_clean_exit(ProgramRun& run);

// Tray icon probes under the program's window and icon ID, made through the shell as any program can.
bool tray_icon_exists(HWND owner);
bool remove_tray_icon(HWND owner);
// The window Wine shows its tray icons in when there is no taskbar ("Wine System Tray"), or null.
HWND wine_tray_window();
// How many pixels of that window's first icon place differ from its background: 0 when it shows none.
int first_tray_icon_pixels();

}  // namespace e2e
