// The Windows runtime under Wine: windows built from small test designs, their properties set through the
// runtime and read back through Win32 itself; timers, closing, modal windows, the window over the monitor,
// pictures, DPI changes, GDI objects, the tray, menus, the session's end and the program's resources.
#include <windows.h>
// After windows.h; WIN32_LEAN_AND_MEAN leaves them out of it.
#include <objbase.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/win32/dpi.h"
#include "runtime/win32/utf16.h"
#include "runtime/win32/win32_ids.h"
#include "runtime/win32/win32_runtime.h"

namespace {

using rt::ControlKind;
using win32::Win32Runtime;

// Baseline JPEGs drawn for these tests: 64x64 with a green band over the top 8 rows, a blue band over the
// bottom 8 and red between (each band whole 8x8 blocks, so the colours stay clean); 64x32 plain blue.
const std::uint8_t kBands64x64[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03,
    0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07, 0x07, 0x06, 0x08,
    0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b,
    0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14, 0x18,
    0x12, 0x14, 0x15, 0x14, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03, 0x04, 0x04, 0x05, 0x04, 0x05, 0x09, 0x05,
    0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x40, 0x00, 0x40, 0x03, 0x01, 0x11,
    0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x17, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x07, 0x08, 0xff, 0xc4,
    0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x18, 0x01, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x08, 0x09, 0x0a, 0xff, 0xc4, 0x00, 0x14, 0x11,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x82, 0x54, 0xf5,
    0x1f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0xdd, 0x26, 0xba, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x8b, 0x62, 0x19, 0x54,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0xff, 0xd9,
};
const std::uint8_t kBlue64x32[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03,
    0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07, 0x07, 0x06, 0x08,
    0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b,
    0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14, 0x18,
    0x12, 0x14, 0x15, 0x14, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03, 0x04, 0x04, 0x05, 0x04, 0x05, 0x09, 0x05,
    0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x20, 0x00, 0x40, 0x03, 0x01, 0x11,
    0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xff, 0xc4, 0x00, 0x14,
    0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xff, 0xc4, 0x00, 0x16, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c,
    0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x9d, 0x8d, 0x25, 0x47, 0x80, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x0f, 0xff, 0xd9,
};

// A pointer no longer knows how long its array was, so the length comes along separately. Callers
// pass sizeof of the array, which is also its element count because the elements are single bytes.
rt::Bytes bytes_of(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}
// sizeof is taken of the arrays themselves, so it gives the whole table's length; taken of a
// pointer to one it would give only the pointer's own size.
const rt::Bytes kBandsJpeg = bytes_of(kBands64x64, sizeof kBands64x64);
const rt::Bytes kBlueJpeg = bytes_of(kBlue64x32, sizeof kBlue64x32);

// Makes one entry for a design's list of controls. Place and text default to zero and empty, so a
// timer needs only its kind and name. Rarer properties (alignment, items, colours, disabled,
// hidden) aren't parameters: they are set through controls.back() straight after the push_back.
rt::ControlDesign control(ControlKind kind, std::string_view name, int x = 0, int y = 0, int width = 0,
                          int height = 0, std::string_view text = {}) {
    rt::ControlDesign c;
    c.kind = kind;
    c.name = name;
    c.x = x, c.y = y, c.width = width, c.height = height;
    c.text = text;
    return c;
}

// A dialog with one control of each kind, the preview box the size of the settings window's.
rt::WindowDesign dialog_design() {
    // The order of the push_back calls is part of the design: a control's position becomes its
    // dialog ID in item(), the tab-order check follows it, and the timer test reaches the timer as
    // controls.back(). A new control therefore goes before the timer, and one put among the
    // buttons changes the tab stops tested.
    rt::WindowDesign d;
    d.name = "测试窗口";
    d.title = "运行时测试";
    d.width = 240;
    d.height = 320;
    d.controls.push_back(control(ControlKind::Label, "标签", 12, 15, 100, 20, "右对齐"));
    // back() is whatever was pushed last, so a line like this has to stay directly below the
    // push_back it belongs to.
    d.controls.back().align = rt::TextAlign::Right;
    d.controls.push_back(control(ControlKind::Edit, "编辑框", 124, 12, 100, 23, "60"));
    d.controls.push_back(control(ControlKind::Button, "按钮", 12, 44, 66, 26, "应用"));
    d.controls.push_back(control(ControlKind::Button, "按钮_禁止", 85, 44, 66, 26, "取消"));
    // The disabled button stands between two enabled ones, so that the tab-order check can see it
    // skipped: the stop after 按钮 has to be 按钮_末.
    d.controls.back().disabled = true;
    d.controls.push_back(control(ControlKind::Button, "按钮_末", 158, 44, 66, 26, "退出"));
    d.controls.push_back(control(ControlKind::GroupBox, "分组框", 12, 78, 212, 198, "分组"));
    // The 200 takes in the list when it is dropped down. Closed, the control is about one line
    // high, which is why the layout test leaves its height out.
    d.controls.push_back(control(ControlKind::ComboBox, "组合框", 26, 102, 184, 200));
    d.controls.back().items = {"甲", "乙", "丙"};
    d.controls.back().selection = 1;
    // At 184 x 128 a square picture is limited by the box's height and one twice as wide as tall
    // by its width, so the picture test gets margins at the sides in one case and above and below
    // in the other.
    d.controls.push_back(control(ControlKind::PictureBox, "图片框", 26, 136, 184, 128));
    d.controls.push_back(control(ControlKind::Label, "隐藏标签", 12, 290, 100, 20, "看不见"));
    d.controls.back().visible = false;
    // No interval is set here. Tests that want ticks set one, either on a copy of the design
    // before opening or through the runtime afterwards.
    d.controls.push_back(control(ControlKind::Timer, "时钟"));
    return d;
}

// Like the rest window: over the whole monitor, on top, no taskbar button, no input, a coloured label.
rt::WindowDesign cover_design() {
    // The place and size asked for here must lose to covers_monitor: the covering test compares
    // the window with the monitor's whole rectangle, not with 380 x 250 at 50,50.
    rt::WindowDesign d;
    d.name = "覆盖窗口";
    d.x = 50, d.y = 50, d.width = 380, d.height = 250;
    d.border = false;
    d.starts_maximized = true;
    d.covers_monitor = true;
    d.topmost = true;
    d.taskbar_button = false;
    d.takes_input = false;
    d.controls.push_back(control(ControlKind::Label, "标签1", 0, 0, 51, 24, "00:00:00"));
    d.controls.back().align = rt::TextAlign::Center;
    d.controls.back().custom_colors = true;
    d.controls.back().text_color = {216, 216, 0};
    // Black differs clearly from the red picture that the covering test puts behind the label, so
    // one pixel at the label's corner tells whether the label painted its own background.
    d.controls.back().back_color = {0, 0, 0};
    d.controls.push_back(control(ControlKind::Timer, "时钟1"));
    return d;
}

// Shared by the tests and const: a test that needs something different changes a copy, as the
// timer test does for its starting interval.
const rt::WindowDesign kDialog = dialog_design();
const rt::WindowDesign kCover = cover_design();

// The first match wins, so names within a design have to be unique. A name that isn't there
// records a failure but doesn't stop the test, and gives -1; callers that index the controls with
// the result rely on the name being in the design.
int index_of(const rt::WindowDesign& d, std::string_view name) {
    for (std::size_t i = 0; i < d.controls.size(); ++i)
        if (d.controls[i].name == name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no control " << name;
    return -1;
}

// Finds a child by its dialog ID, which is kFirstControlId plus the control's position in the
// design: 图片框 is at position 7, so its ID is kFirstControlId + 7. `d` has to be the design the
// window was opened with. Timers use up a position too but have no window, so asking for one gives
// null.
HWND item(HWND window, const rt::WindowDesign& d, std::string_view name) {
    return GetDlgItem(window, win32::kFirstControlId + index_of(d, name));
}

// Asks the window itself, not the runtime, and converts the answer to UTF-8 so that it compares
// directly with the designs' strings. The buffer holds 511 units and the terminator; a longer text
// would come back cut.
std::string text_of(HWND hwnd) {
    wchar_t buffer[512] = {};
    const int n = GetWindowTextW(hwnd, buffer, 512);
    return win32::to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(n)));
}

// The buffer starts out all zero, so a call that fails gives an empty string, which then matches
// no class name.
std::wstring class_of(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, 256);
    return buffer;
}

// A child's rectangle in its parent's client coordinates.
RECT rect_in_parent(HWND child) {
    // GetWindowRect answers in screen coordinates. A null source window tells MapWindowPoints to
    // convert from the screen, and the 2 makes it treat the rectangle as two points, its top left
    // and bottom right corners.
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Gives 0 x 0 for a null handle or one that GetObject refuses, so a missing bitmap fails a size
// comparison instead of needing a check of its own. The height's sign is dropped: only the extent
// counts here.
SIZE bitmap_size(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info))
        return {};
    return {info.bmWidth, std::abs(info.bmHeight)};
}

// Reads what has already been painted, at a point in client coordinates, so callers force the
// painting with UpdateWindow first. A point outside the visible area gives CLR_INVALID, which
// reads as 255,255,255 when split into channels.
COLORREF pixel(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

// Compares the channels one by one, because JPEG coding and scaling shift colours a little. With
// the usual tolerance, 220 accepts 180 to 255 and 0 accepts up to 40, so red, green and blue can't
// be mistaken for each other. The channel values are widened to int before the subtraction, so a
// negative difference is handled properly.
bool near_color(COLORREF c, COLORREF want, int tolerance = 40) {
    return std::abs(GetRValue(c) - GetRValue(want)) <= tolerance &&
           std::abs(GetGValue(c) - GetGValue(want)) <= tolerance &&
           std::abs(GetBValue(c) - GetBValue(want)) <= tolerance;
}

// For failure messages. Printed as a plain number, a COLORREF would show blue in the higher byte
// and red in the lowest, which is easily misread.
std::string describe(COLORREF c) {
    return "rgb(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c)) + ")";
}

// What the red and blue parts of the test pictures should look like on screen. They are compared
// through near_color, never for equality.
constexpr COLORREF kRedPixel = RGB(220, 0, 0);
constexpr COLORREF kBluePixel = RGB(0, 0, 220);

// Runs this thread's messages (not through the runtime's loop) until `done` holds or `timeout_ms` passes.
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 5000) {
    // Each round empties the queue, then tests the condition, then the time. So the condition is
    // tested at least once even with a timeout of 0, and one that comes true in the last round
    // still counts. The unsigned subtraction survives GetTickCount's wrap: from 0xFFFFFFF0 to
    // 0x00000010 is 32 ms.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        // With no window named, this takes the messages of all this thread's windows as well as
        // thread timers such as OneShot's. There is no dialog key handling and no look at WM_QUIT
        // here, so tests about Tab and Enter or about end_program use run_loop instead.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= timeout_ms)
            return false;
        // Sleeps until a message arrives, but 10 ms at most, so that a condition which changes
        // without any message is still noticed soon and the loop doesn't spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The condition never holds, so pump_until runs for its full time and its result, false, says
// nothing. Tests use this to give something unwanted the chance to happen before they check that
// it didn't.
void pump_for(DWORD ms) {
    pump_until([] { return false; }, ms);
}

// A thread timer that runs `action` once, from whichever message loop is running (the runtime's, a modal
// one or a menu's).
class OneShot {
  public:
    // Without a window SetTimer picks the timer's ID itself, and that ID is the key of the action.
    // Storing the action after the timer has started loses nothing: the timer is delivered only
    // when this thread dispatches messages, and the constructor doesn't.
    OneShot(DWORD delay_ms, std::function<void()> action) {
        id_ = SetTimer(nullptr, 0, delay_ms, fire);
        actions()[id_] = std::move(action);
    }
    // If the timer hasn't fired, its action is dropped here, so an action that refers to a test's
    // local variables can't run once they are gone. If it has fired, fire() has already killed the
    // timer and removed the entry.
    ~OneShot() {
        KillTimer(nullptr, id_);
        actions().erase(id_);
    }
    // A copy would hold the same timer ID, and its destructor would take the timer and the pending
    // action away from the original.
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

  private:
    // A timer procedure gets no pointer of the caller's, only the timer's ID, so this map leads
    // from the ID back to the action. Being local to the function, it is made at the first use.
    static std::map<UINT_PTR, std::function<void()>>& actions() {
        static std::map<UINT_PTR, std::function<void()>> pending;
        return pending;
    }
    static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
        // A Windows timer repeats until it is killed. Killing it before the action runs keeps it
        // to one shot even if the action runs a message loop for longer than the delay.
        KillTimer(nullptr, id);
        auto found = actions().find(id);
        // KillTimer doesn't take back a WM_TIMER that is already in the queue, so a late one can
        // arrive after its OneShot has gone. It finds no entry and does nothing.
        if (found == actions().end())
            return;
        // The action is moved out and its entry erased before the call. It may run a nested loop
        // or make another OneShot, both of which can change the map, and the function being run
        // must not be destroyed while it runs.
        std::function<void()> action = std::move(found->second);
        actions().erase(found);
        if (action)
            action();
    }
    UINT_PTR id_ = 0;
};

// An exit code that none of the tests asks for (they use 0, 5 and 7), so a loop that the watchdog
// had to end shows up as a wrong result of run_loop.
constexpr int kTimedOut = -99;

// Ties COM to an object's lifetime, so that the order of the fixture's members decides when it is
// opened and closed.
struct ComApartment {
    ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComApartment() { CoUninitialize(); }
};

// GoogleTest builds a new fixture object for each test, so each has its own runtime, and a runtime
// that was told to end its program isn't carried over into the next test.
class RuntimeTest : public ::testing::Test {
  protected:
    // Timers 50 times faster: 1000 ms ticks every 20 ms.
    ComApartment com;
    // Declared after `com`: members are built in order and destroyed in reverse, so COM is open
    // before the runtime exists and closes only after it has gone.
    Win32Runtime runtime{Win32Runtime::Options{.clock_rate = 50}};

    // Runs the runtime's own loop, ended by the test or, if that doesn't come, after 10 s with kTimedOut.
    int run_loop() {
        // OneShot calls SetTimer directly, so these 10 s are real time, not shortened by the
        // runtime's clock rate. The watchdog is a local: its timer ends with this call and can't
        // break into a later loop. The test has to arrange its own end_program beforehand, from a
        // tick or a OneShot.
        OneShot watchdog(10000, [this] { runtime.end_program(kTimedOut); });
        return runtime.run_message_loop();
    }
};

// Opens the dialog without owner or handlers and walks through its design, asking Win32 for each
// control's class, style, place, text and font. The controls that start disabled or hidden are
// looked at separately after the loop.
TEST_F(RuntimeTest, BuildsStandardControlsAtTheirDesignPlaces) {
    rt::Window* w = runtime.open_window(kDialog, {}, nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    // The expected places go through DpiScale with the window's own DPI, so this test holds at
    // whatever scaling the monitor has.
    const UINT dpi = win32::window_dpi(hwnd);
    EXPECT_EQ(class_of(hwnd), win32::kWindowClass);
    EXPECT_EQ(text_of(hwnd), "运行时测试");

    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    // Compared with the whole mask, not just with zero: WS_CAPTION alone is two bits, and a test
    // for nonzero would pass with only some of them set.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_POPUP), 0) << "fixed size, no maximise box";
    RECT client{};
    GetClientRect(hwnd, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height. The design's
    // size is that of the client area; caption and frame come on top of it.
    EXPECT_EQ(client.right, win32::DpiScale(kDialog.width, dpi));
    EXPECT_EQ(client.bottom, win32::DpiScale(kDialog.height, dpi));

    // Centred on the primary monitor's work area.
    MONITORINFO monitor{};
    // GetMonitorInfo fails unless the structure's size is filled in first.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(win32::primary_monitor(), &monitor);
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    // The middles are compared, with one pixel allowed for halving: a frame 349 high in a work
    // area of 1040 leaves 691, which can only be split into 345 and 346.
    EXPECT_NEAR((frame.left + frame.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 1);

    // `type_mask` cuts out the bits that together hold one number, the control's type, and that
    // number has to equal `type`. `flags` are independent bits that all have to be set. A mask of
    // 0 with type 0 checks nothing, as for the edit box and the picture box.
    struct Case {
        std::string_view name;
        std::wstring_view window_class;
        DWORD type_mask, type;  // the control's own type bits
        DWORD flags;            // window style bits it must have
        bool check_height;      // a drop-down list's height is its list's
    };
    // The loop expects WS_VISIBLE of each control listed, so the hidden label can't be added here.
    // The combo box's mask 0x3 covers its three types, simple 1, drop-down 2 and drop-down list 3,
    // so both bits have to be set.
    const Case cases[] = {
        {"标签", L"Static", SS_TYPEMASK, SS_RIGHT, SS_NOPREFIX, true},
        {"编辑框", L"Edit", 0, 0, WS_TABSTOP | ES_AUTOHSCROLL, true},
        {"按钮", L"Button", BS_TYPEMASK, BS_PUSHBUTTON, WS_TABSTOP, true},
        {"分组框", L"Button", BS_TYPEMASK, BS_GROUPBOX, 0, true},
        {"组合框", L"ComboBox", 0x3, CBS_DROPDOWNLIST, WS_TABSTOP, false},
        {"图片框", L"EyeRest.Picture", 0, 0, 0, true},
    };
    // The first label's font is the measure for the others. It mustn't be null, which would mean
    // that the control was never given a font and draws in the system's old one. Handles are
    // compared, so a second font that merely looks the same would fail.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(item(hwnd, kDialog, "标签"), WM_GETFONT, 0, 0));
    EXPECT_NE(font, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        HWND child = item(hwnd, kDialog, c.name);
        ASSERT_NE(child, nullptr);
        const std::wstring cls = class_of(child);
        // Common Controls 6 may prefix its classes with their version ("6.0...!Button").
        EXPECT_TRUE(cls.ends_with(c.window_class)) << win32::to_utf8(cls);
        const DWORD child_style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        EXPECT_EQ(child_style & c.type_mask, c.type);
        EXPECT_EQ(child_style & c.flags, c.flags);
        EXPECT_TRUE(child_style & WS_VISIBLE);
        const rt::ControlDesign& d = kDialog.controls[static_cast<std::size_t>(index_of(kDialog, c.name))];
        const RECT r = rect_in_parent(child);
        EXPECT_EQ(r.left, win32::DpiScale(d.x, dpi));
        EXPECT_EQ(r.top, win32::DpiScale(d.y, dpi));
        EXPECT_EQ(r.right - r.left, win32::DpiScale(d.width, dpi));
        if (c.check_height) {
            EXPECT_EQ(r.bottom - r.top, win32::DpiScale(d.height, dpi));
        }
        // A drop-down list's own text is that of its selected item, not the design's text, so the
        // combo box is left out here and checked through its selection after the loop.
        if (d.kind != ControlKind::ComboBox) {
            EXPECT_EQ(text_of(child), d.text);
        }
        if (d.kind != ControlKind::PictureBox) {  // the picture box draws no text
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), font)
                << "one font per window";
        }
    }

    EXPECT_FALSE(IsWindowEnabled(item(hwnd, kDialog, "按钮_禁止")));
    // Reads the label's own style bit. IsWindowVisible would also answer no because of a hidden
    // parent, and so couldn't tell the two apart.
    EXPECT_FALSE(GetWindowLongW(item(hwnd, kDialog, "隐藏标签"), GWL_STYLE) & WS_VISIBLE);
    HWND combo = item(hwnd, kDialog, "组合框");
    // The items and the selection are asked of the control itself; the runtime's text must then be
    // that of the item at index 1, 乙.
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(runtime.text(*w, "组合框"), "乙");
    // Timers have no window; the ID after the last control's is free.
    EXPECT_EQ(GetDlgItem(hwnd, win32::kFirstControlId + index_of(kDialog, "时钟")), nullptr);
    // Inside the group box (which paints only its frame and caption) the window's background shows.
    UpdateWindow(hwnd);
    // The point 18,200 lies inside the group box, which spans 12 to 224 across and 78 to 276 down,
    // and left of the combo box and the picture box, which start at 26. So nothing but the group
    // box and the window can have painted it.
    const COLORREF inside = pixel(hwnd, win32::DpiScale(18, dpi), win32::DpiScale(200, dpi));
    EXPECT_TRUE(near_color(inside, GetSysColor(COLOR_BTNFACE), 2)) << describe(inside);
    // Tab order is the design's order, skipping the disabled button.
    EXPECT_EQ(GetNextDlgTabItem(hwnd, item(hwnd, kDialog, "按钮"), FALSE), item(hwnd, kDialog, "按钮_末"));
    EXPECT_EQ(GetNextDlgTabItem(hwnd, item(hwnd, kDialog, "按钮_末"), FALSE), combo)
        << "the group box is no stop";
}

// Each property is set through the runtime and then read twice, from Win32 and through the
// runtime's own getter. That catches a setter that doesn't reach the control as well as a getter
// that answers with something other than the control's state.
TEST_F(RuntimeTest, PropertiesAreTheControlsOwn) {
    rt::Window* w = runtime.open_window(kDialog, {}, nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    // An empty name stands for the window itself, as it does in the runtime's property calls, so
    // one table can cover the title and the controls.
    auto target = [&](std::string_view name) { return name.empty() ? hwnd : item(hwnd, kDialog, name); };

    // The edit box first gets a text and later an empty one, which has to replace it. 𠀀 needs two
    // UTF-16 units, so it tests the way to UTF-16 and back for characters beyond 16 bits. The
    // hidden label has to take a text without being shown.
    const struct {
        std::string_view control, text;
    } texts[] = {
        {"", "新的标题 0.1"}, {"标签", "中文 and ASCII"},       {"编辑框", "12.5"},    {"按钮", "确定"},
        {"编辑框", ""},       {"标签", "𠀀 outside the BMP ✓"}, {"隐藏标签", "still"}, {"分组框", "组"},
    };
    for (const auto& c : texts) {
        runtime.set_text(*w, c.control, c.text);
        EXPECT_EQ(text_of(target(c.control)), c.text) << c.control;
        EXPECT_EQ(runtime.text(*w, c.control), c.text) << c.control;
    }

    for (std::string_view name : {"", "按钮", "编辑框", "组合框"}) {
        // Each name is switched off and on again before the next, so both directions are seen and
        // the window itself, the empty name, is enabled again before its controls are tried.
        runtime.set_enabled(*w, name, false);
        EXPECT_FALSE(IsWindowEnabled(target(name))) << name;
        EXPECT_FALSE(runtime.enabled(*w, name)) << name;
        runtime.set_enabled(*w, name, true);
        EXPECT_TRUE(IsWindowEnabled(target(name))) << name;
        EXPECT_TRUE(runtime.enabled(*w, name)) << name;
    }

    for (std::string_view name : {"标签", "按钮", "图片框"}) {
        runtime.set_visible(*w, name, false);
        EXPECT_FALSE(GetWindowLongW(target(name), GWL_STYLE) & WS_VISIBLE) << name;
        EXPECT_FALSE(runtime.visible(*w, name)) << name;
        runtime.set_visible(*w, name, true);
        EXPECT_TRUE(GetWindowLongW(target(name), GWL_STYLE) & WS_VISIBLE) << name;
        EXPECT_TRUE(runtime.visible(*w, name)) << name;
    }
    runtime.set_visible(*w, "隐藏标签", true);
    // Here IsWindowVisible is the stricter question: it holds only if the label and its parent are
    // both visible.
    EXPECT_TRUE(IsWindowVisible(target("隐藏标签")));
}

TEST_F(RuntimeTest, ComboSelectionAndUserEvents) {
    // `selection_seen` starts at -2, which no selection gives (-1 means none), so a handler that
    // never ran can't pass for one that saw an empty selection.
    int selection_events = 0, clicks = 0, selection_seen = -2;
    rt::WindowHandlers h;
    h.selection_changed["组合框"] = [&](rt::Window& w) {
        ++selection_events;
        selection_seen = runtime.selection(w, "组合框");
    };
    h.clicked["按钮"] = [&](rt::Window&) { ++clicks; };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    HWND combo = item(hwnd, kDialog, "组合框");

    // Three items make 0 to 2 valid. Anything else has to leave no selection, -1, and not the
    // nearest item or the last one: 3, -1 and -7 each come after a valid choice, so for them the
    // selection really has to be cleared.
    const struct {
        int set, want;
    } cases[] = {{2, 2}, {0, 0}, {3, -1}, {1, 1}, {-1, -1}, {2, 2}, {-7, -1}, {1000000, -1}};
    for (const auto& c : cases) {
        runtime.set_selection(*w, "组合框", c.set);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.want) << "set " << c.set;
        EXPECT_EQ(runtime.selection(*w, "组合框"), c.want) << "set " << c.set;
    }
    EXPECT_EQ(selection_events, 0) << "a selection made in code is no user's choice";

    // The user picks the third item: the list selects it and tells its parent.
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL doesn't notify the parent, so the message that a user's pick would bring is
    // sent by hand. The selection is made first because the handler reads it. SendMessage returns
    // only after the handler has run, so the counts can be checked at once.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(selection_events, 1);
    EXPECT_EQ(selection_seen, 2);

    // BM_CLICK makes the button act as if it had been pressed and let go, so the click reaches the
    // window as the button's own notification.
    SendMessageW(item(hwnd, kDialog, "按钮"), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);
    // An unbound button and a group box's notifications do nothing.
    SendMessageW(item(hwnd, kDialog, "按钮_末"), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RuntimeTest, WindowStateFollowsTheWindow) {
    int changes = 0;
    rt::WindowHandlers h;
    h.size_or_state_changed = [&](rt::Window&) { ++changes; };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(runtime.window_state(*w), rt::WindowState::Normal);

    // Each step differs from the state before it, because exactly one change is expected for each.
    // The last step goes to normal after a maximised window was minimised: a plain restore in
    // Windows would bring back the maximised size there, so the runtime has to ask for the normal
    // one.
    const struct {
        rt::WindowState state;
        bool iconic, zoomed;
    } steps[] = {{rt::WindowState::Minimized, true, false},
                 {rt::WindowState::Normal, false, false},
                 {rt::WindowState::Maximized, false, true},
                 {rt::WindowState::Minimized, true, false},
                 {rt::WindowState::Normal, false, false}};
    for (const auto& s : steps) {
        // Counted afresh for each step, so that changes reported while the window was opened don't
        // matter.
        const int before = changes;
        runtime.set_window_state(*w, s.state);
        SCOPED_TRACE(static_cast<int>(s.state));
        EXPECT_EQ(IsIconic(hwnd) != FALSE, s.iconic);
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, s.zoomed);
        EXPECT_EQ(runtime.window_state(*w), s.state);
        EXPECT_EQ(changes, before + 1);
    }
    // The user's own minimise (the caption button) is seen the same way.
    ShowWindow(hwnd, SW_MINIMIZE);
    // This minimise goes past the runtime, so a runtime that only remembered its own last
    // set_window_state would answer wrongly here.
    EXPECT_EQ(runtime.window_state(*w), rt::WindowState::Minimized);
}

// Windows that were sent WM_SHOWWINDOW(TRUE), seen by a hook on this thread.
std::vector<HWND>& shown_windows() {
    // A hook procedure gets no pointer of the caller's, so the handles are collected in this
    // static list. The test empties it before it sets the hook.
    static std::vector<HWND> shown;
    return shown;
}

LRESULT CALLBACK record_show(int code, WPARAM wp, LPARAM lp) {
    // A WH_CALLWNDPROC hook sees a message before the window does, with `lp` pointing to its
    // details. The cast alone reads nothing: `m` is looked into only once `code` is HC_ACTION. A
    // nonzero wParam means that the window is being shown, zero that it is being hidden.
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION && m->message == WM_SHOWWINDOW && m->wParam)
        shown_windows().push_back(m->hwnd);
    return CallNextHookEx(nullptr, code, wp, lp);
}

// How the settings window starts: its created handler minimises it and its size handler hides a minimised
// window, so it goes straight to the tray; the tray then shows and hides it.
TEST_F(RuntimeTest, StartsHiddenWithoutFlashAndShowsInItsRecordedState) {
    shown_windows().clear();
    // The hook has to be set before open_window, since a showing of the window, however brief,
    // would happen inside that call. It covers this thread only, the one the windows belong to.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, record_show, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);

    int changes = 0;
    rt::WindowHandlers h;
    // Asks for the minimised state before the window has ever been shown. The state has to be
    // recorded and reported through size_or_state_changed without the window appearing.
    h.created = [&](rt::Window& w) { runtime.set_window_state(w, rt::WindowState::Minimized); };
    h.size_or_state_changed = [&](rt::Window& w) {
        ++changes;
        // Hides the window from inside the report of its change. Hiding mustn't count as another
        // change of state: `changes` has to stay at 1.
        if (runtime.window_state(w) == rt::WindowState::Minimized)
            runtime.set_visible(w, "", false);
    };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    // Lets any message still waiting run first, since one of them might yet show the window.
    pump_for(100);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(std::count(shown_windows().begin(), shown_windows().end(), hwnd), 0)
        << "never shown, not even for a moment";
    EXPECT_EQ(runtime.window_state(*w), rt::WindowState::Minimized);
    EXPECT_FALSE(runtime.visible(*w, ""));
    EXPECT_EQ(changes, 1);

    // Shown from the tray: normal state first, then visible.
    runtime.set_window_state(*w, rt::WindowState::Normal);
    // The normal state is set while the window is still hidden. In the other order it would first
    // appear minimised, as the end of this test shows.
    runtime.set_visible(*w, "", true);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(runtime.visible(*w, ""));
    // Coming back from the tray must also bring the window to the front, not merely make it
    // visible.
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    // Hidden from the tray: minimised, which hides it.
    runtime.set_window_state(*w, rt::WindowState::Minimized);
    // Nothing hides the window directly here: setting the state reports a change, and the handler
    // above hides the window when it finds it minimised.
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(runtime.window_state(*w), rt::WindowState::Minimized);

    // Visible again without a state: it comes back as it was, minimised.
    runtime.set_visible(*w, "", true);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsIconic(hwnd));
    UnhookWindowsHookEx(hook);
}

TEST_F(RuntimeTest, TimerTicksWhileItHasAnInterval) {
    // A copy, because the design is shared by the tests. Its last control is the timer.
    rt::WindowDesign d = kDialog;
    d.controls.back().interval_ms = 1000;  // runs from the start
    int ticks = 0;
    rt::WindowHandlers h;
    h.tick["时钟"] = [&](rt::Window&) { ++ticks; };
    rt::Window* w = runtime.open_window(d, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    // The runtime answers with the interval as it was set, 1000, although at 50 times the speed
    // the ticks come every 20 ms. The three ticks awaited next take about 60 ms, well within the 5
    // s allowed.
    EXPECT_EQ(runtime.timer_interval(*w, "时钟"), 1000);
    EXPECT_TRUE(pump_until([&] { return ticks >= 3; }));

    runtime.set_timer_interval(*w, "时钟", 0);
    EXPECT_EQ(runtime.timer_interval(*w, "时钟"), 0);
    // No messages run between the stop and this line, so no tick can slip in before the count is
    // taken.
    const int stopped_at = ticks;
    pump_for(300);  // 15 intervals
    EXPECT_EQ(ticks, stopped_at);

    runtime.set_timer_interval(*w, "时钟", 500);
    EXPECT_EQ(runtime.timer_interval(*w, "时钟"), 500);
    EXPECT_TRUE(pump_until([&] { return ticks >= stopped_at + 2; }));
}

TEST_F(RuntimeTest, CloseWindowFromItsOwnTickEndsTheTicks) {
    int ticks = 0, destroyed = 0;
    // Starts as a value that is neither null nor a real window. Finding null at the end therefore
    // proves both that the handler got past close_window and that the window's handle was already
    // cleared by then.
    HWND handle_after_close = reinterpret_cast<HWND>(1);
    rt::WindowHandlers h;
    h.tick["时钟"] = [&](rt::Window& w) {
        // Closes the window while the runtime is still inside that window's tick. The handler goes
        // on to use `w`, so the object has to last until the handler returns, although its Win32
        // window is gone.
        if (++ticks == 3) {
            runtime.close_window(w);
            // The window object outlives the handler that closed it.
            handle_after_close = Win32Runtime::handle(w);
        }
    };
    h.destroying = [&](rt::Window&) { ++destroyed; };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    runtime.set_timer_interval(*w, "时钟", 1000);
    EXPECT_TRUE(pump_until([&] { return destroyed > 0; }));
    // Another 300 ms are 15 intervals; a timer that outlived its window would show up as a fourth
    // tick.
    pump_for(300);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(handle_after_close, nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(RuntimeTest, DestroyingRunsOnceWhateverEndsTheWindow) {
    // Four ways to end a window: through the runtime, by a close message, from the system menu,
    // and by a DestroyWindow that goes past the runtime. The checks follow without running any
    // messages, so each has to be finished when its call returns.
    const struct {
        const char* cause;
        std::function<void(Win32Runtime&, rt::Window&, HWND)> end;
    } cases[] = {
        {"close_window", [](Win32Runtime& r, rt::Window& w, HWND) { r.close_window(w); }},
        {"WM_CLOSE without a close handler",
         [](Win32Runtime&, rt::Window&, HWND h) { SendMessageW(h, WM_CLOSE, 0, 0); }},
        {"SC_CLOSE", [](Win32Runtime&, rt::Window&, HWND h) { SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"DestroyWindow", [](Win32Runtime&, rt::Window&, HWND h) { DestroyWindow(h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        int destroyed = 0;
        rt::WindowHandlers h;
        h.destroying = [&](rt::Window& w) {
            ++destroyed;
            runtime.close_window(w);  // already going: changes nothing
        };
        rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
        ASSERT_NE(w, nullptr);
        HWND hwnd = Win32Runtime::handle(*w);
        c.end(runtime, *w, hwnd);
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(IsWindow(hwnd));
    }

    // A refused close request keeps the window.
    int asked = 0, destroyed = 0;
    rt::WindowHandlers h;
    // The first request is refused and the second granted, so the handler's answer decides. With
    // no such handler a WM_CLOSE closes the window, as one of the cases above shows.
    h.close_requested = [&](rt::Window&) { return ++asked > 1; };
    h.destroying = [&](rt::Window&) { ++destroyed; };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(destroyed, 0);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(destroyed, 1);
}

// The rest window's road: the owner minimised and hidden, a modal window opened from the owner's tick, closed
// from its own tick; open_window returns only then.
TEST_F(RuntimeTest, ModalWindowOverAMinimisedHiddenOwner) {
    rt::Window* owner = nullptr;
    HWND child = nullptr;
    // Each flag starts as the opposite of what the end of the test expects, so a handler that
    // never ran makes the test fail instead of passing unnoticed.
    bool owner_enabled_during = true, child_visible = false, child_iconic = true, returned_null = false;
    bool owner_enabled_after = false, child_gone_after = false;
    int child_destroyed = 0;

    rt::WindowHandlers child_handlers;
    child_handlers.created = [&](rt::Window& w) {
        // The modal open_window returns only after the window has gone, and then gives null, so
        // the handle has to be picked up in one of the window's own handlers.
        child = Win32Runtime::handle(w);
        runtime.set_timer_interval(w, "时钟1", 1000);
    };
    child_handlers.tick["时钟1"] = [&](rt::Window& w) {
        owner_enabled_during = IsWindowEnabled(Win32Runtime::handle(*owner));
        child_visible = IsWindowVisible(child);
        child_iconic = IsIconic(child);
        runtime.close_window(w);
    };
    child_handlers.destroying = [&](rt::Window&) { ++child_destroyed; };

    rt::WindowHandlers h;
    h.size_or_state_changed = [&](rt::Window& w) {
        if (runtime.window_state(w) == rt::WindowState::Minimized)
            runtime.set_visible(w, "", false);
    };
    h.tick["时钟"] = [&](rt::Window& w) {
        // Stops its own timer before anything else. open_window below runs a message loop inside
        // this tick, and a second tick arriving there would open another modal window.
        runtime.set_timer_interval(w, "时钟", 0);
        returned_null = runtime.open_window(kCover, child_handlers, &w, true) == nullptr;
        // Read immediately after the return, with no messages run in between: by then the owner
        // already has to be enabled again and the child destroyed.
        owner_enabled_after = IsWindowEnabled(Win32Runtime::handle(w));
        child_gone_after = !IsWindow(child);
        // Ends the outer loop with a code that only this path gives, so the result of run_loop
        // shows that the tick got this far.
        runtime.end_program(7);
    };
    owner = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(owner, nullptr);
    HWND owner_hwnd = Win32Runtime::handle(*owner);
    runtime.set_window_state(*owner, rt::WindowState::Minimized);
    ASSERT_FALSE(IsWindowVisible(owner_hwnd));
    ASSERT_TRUE(IsIconic(owner_hwnd));
    // Started only now that `owner` is assigned, because the child's tick reads the owner's handle
    // through it.
    runtime.set_timer_interval(*owner, "时钟", 1000);

    EXPECT_EQ(run_loop(), 7);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(owner_enabled_during) << "the owner is disabled while the modal window is open";
    EXPECT_TRUE(child_visible) << "shown although its owner is minimised and hidden";
    EXPECT_FALSE(child_iconic);
    EXPECT_TRUE(returned_null) << "open_window returned once the window was gone";
    EXPECT_TRUE(owner_enabled_after);
    EXPECT_TRUE(child_gone_after);
    EXPECT_EQ(child_destroyed, 1);
}

// Two loops are nested when the program ends: the test's loop runs the owner's tick, whose
// open_window runs the modal loop, whose tick calls end_program(5). Both loops have to stop, with
// open_window returning into the owner's tick on the way, and the code has to come out of the
// outer one.
TEST_F(RuntimeTest, EndProgramInsideAModalLoopDestroysOwnedWindowsFirst) {
    std::vector<std::string> destroyed;
    bool owner_enabled_when_child_went = false;
    rt::Window* owner = nullptr;
    rt::WindowHandlers child_handlers;
    child_handlers.created = [&](rt::Window& w) { runtime.set_timer_interval(w, "时钟1", 1000); };
    child_handlers.tick["时钟1"] = [&](rt::Window&) { runtime.end_program(5); };
    // The owner has to be enabled before the child is destroyed. Windows can't activate a disabled
    // owner and would turn to some other window, perhaps another program's.
    child_handlers.destroying = [&](rt::Window&) {
        destroyed.push_back("child");
        owner_enabled_when_child_went = IsWindowEnabled(Win32Runtime::handle(*owner));
    };
    bool open_window_returned = false;
    rt::WindowHandlers h;
    h.tick["时钟"] = [&](rt::Window& w) {
        runtime.set_timer_interval(w, "时钟", 0);
        runtime.open_window(kCover, child_handlers, &w, true);
        open_window_returned = true;
    };
    h.destroying = [&](rt::Window& w) {
        destroyed.push_back("owner");
        // No new window once the program is ending.
        EXPECT_EQ(runtime.open_window(kDialog, {}, &w, false), nullptr);
    };
    owner = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(owner, nullptr);
    runtime.set_timer_interval(*owner, "时钟", 1000);

    EXPECT_EQ(run_loop(), 5);
    EXPECT_TRUE(open_window_returned) << "WM_QUIT ends the modal loop too";
    // Comparing the whole list checks the order and also that each window's handler ran exactly
    // once.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"child", "owner"}));
    EXPECT_TRUE(owner_enabled_when_child_went);
}

TEST_F(RuntimeTest, CoveringWindowIsOnTopWithoutTaskbarButtonOrInput) {
    int destroyed = 0;
    rt::WindowHandlers h;
    // The picture is set in the created handler, as part of opening the window, so no separate
    // step is needed between open_window and the check of what was painted.
    h.created = [&](rt::Window& w) {
        runtime.set_background_picture(w, kBandsJpeg);
        runtime.set_background_mode(w, 1);
    };
    h.destroying = [&](rt::Window&) { ++destroyed; };
    rt::Window* w = runtime.open_window(kCover, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT r{};
    GetWindowRect(hwnd, &r);
    // Compared with the monitor's full rectangle, not its work area, so the taskbar has to be
    // covered as well.
    EXPECT_TRUE(EqualRect(&r, &monitor.rcMonitor))
        << r.left << "," << r.top << " " << r.right << "x" << r.bottom;
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE), ex_style = GetWindowLongW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
    // The tool window style is what keeps a top-level window without an owner off the taskbar.
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(runtime.window_state(*w), rt::WindowState::Maximized);

    // The picture covers the window: 64x64 onto a wider monitor crops the green top and blue bottom bands
    // and leaves no margin at the sides, so red is everywhere (stretched, the top would be green; fitted,
    // the sides would be the background colour).
    UpdateWindow(hwnd);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // On 1920 x 1080 the 64 x 64 picture is enlarged 30 times to 1920 x 1920, and 420 rows are cut
    // off at the top and at the bottom. The green and blue bands are 8 x 30 = 240 rows high, so
    // they vanish completely. At 4:3 the cut is just as high as the band: 128 rows each on 1024 x
    // 768.
    ASSERT_GT(width, height) << "the checks below need a landscape monitor";
    HWND label = item(hwnd, kCover, "标签1");
    UpdateWindow(label);
    // The points lie close to the edges, where a wrong scaling would show first. The top left
    // corner is missing because the label covers it; its own colour is checked after the loop.
    const struct {
        const char* where;
        int x, y;
    } points[] = {{"top middle", width / 2, 2},   {"bottom middle", width / 2, height - 3},
                  {"left middle", 1, height / 2}, {"right middle", width - 2, height / 2},
                  {"top right", width - 2, 30},   {"centre", width / 2, height / 2}};
    for (const auto& p : points) {
        const COLORREF c = pixel(hwnd, p.x, p.y);
        EXPECT_TRUE(near_color(c, kRedPixel)) << p.where << ": " << describe(c);
    }
    // The label's own colours: black behind its text.
    EXPECT_TRUE(near_color(pixel(label, 1, 1), RGB(0, 0, 0), 10)) << describe(pixel(label, 1, 1));

    // Keys, clicks and the system menu's other commands do nothing.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // If this command got through to the default handling, Windows would start moving the window
    // in a loop of its own and wait there for the user.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
    SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    // Bit 29 says that Alt is held down, which makes this Alt+Space, the key for the system menu.
    SendMessageW(hwnd, WM_SYSKEYDOWN, VK_SPACE, 1 << 29);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(destroyed, 0);

    // Alt+F4 still closes it.
    SendMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, (1 << 29) | 1);
    // Closing may arrive as a further message in the queue and not within the SendMessage, so
    // messages are run until the window has gone or 2 s have passed.
    pump_until([&] { return destroyed > 0; }, 2000);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RuntimeTest, PictureBoxHoldsThePictureFittedToItsSize) {
    rt::Window* w = runtime.open_window(kDialog, {}, nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    HWND box = item(hwnd, kDialog, "图片框");
    const UINT dpi = win32::window_dpi(hwnd);
    ASSERT_EQ(dpi, 96u) << "the expected sizes below are at 96 DPI";

    // Fitting takes the smaller of the two factors. For 64 x 64 these are 184/64 = 2.875 and
    // 128/64 = 2, giving 128 x 128 with 28 columns free at each side, so x = 5 is margin. For 64 x
    // 32 they are 2.875 and 4, giving 184 x 92 with 18 rows free above and below, so y = 5 is
    // margin.
    const struct {
        const char* picture;
        rt::Bytes jpeg;
        SIZE fitted;  // in the 184 x 128 box
        COLORREF centre;
        POINT margin;  // a point of the box outside the picture
    } cases[] = {
        {"64x64", kBandsJpeg, {128, 128}, kRedPixel, {5, 64}},
        {"64x32", kBlueJpeg, {184, 92}, kBluePixel, {92, 5}},
    };
    HBITMAP previous = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        runtime.set_picture(*w, "图片框", c.jpeg);
        // The test only looks at the bitmap and mustn't delete it: the next set_picture is
        // expected to do that.
        auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(box, STM_GETIMAGE, IMAGE_BITMAP, 0));
        ASSERT_NE(bitmap, nullptr);
        const SIZE size = bitmap_size(bitmap);
        EXPECT_EQ(size.cx, c.fitted.cx);
        EXPECT_EQ(size.cy, c.fitted.cy);
        // Nothing has been replaced in the first round. After that, GetObjectType gives 0 for the
        // old handle once it no longer names a GDI object.
        if (previous) {
            EXPECT_EQ(GetObjectType(previous), 0u) << "the picture it replaced is freed";
        }
        previous = bitmap;

        // UpdateWindow paints only what is marked as out of date, so the whole box is marked
        // first. Without that, the pixels read could be those of an earlier painting.
        InvalidateRect(box, nullptr, FALSE);
        UpdateWindow(box);
        EXPECT_TRUE(near_color(pixel(box, 92, 64), c.centre)) << describe(pixel(box, 92, 64));
        const COLORREF margin = pixel(box, c.margin.x, c.margin.y);
        EXPECT_TRUE(near_color(margin, GetSysColor(COLOR_BTNFACE), 2)) << "margin " << describe(margin);
    }

    // Not a JPEG: the box is empty.
    const std::uint8_t junk[] = {1, 2, 3, 4};
    // A picture that can't be decoded mustn't leave the one before it in place: the box then has
    // no bitmap, and the last one is freed.
    runtime.set_picture(*w, "图片框", bytes_of(junk, sizeof junk));
    EXPECT_EQ(SendMessageW(box, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(GetObjectType(previous), 0u);
}

TEST_F(RuntimeTest, DpiChangeScalesLayoutFontAndPictures) {
    rt::Window* w = runtime.open_window(kDialog, {}, nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    HWND box = item(hwnd, kDialog, "图片框");
    runtime.set_picture(*w, "图片框", kBlueJpeg);
    HWND label = item(hwnd, kDialog, "标签");
    auto old_font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    auto old_bitmap = reinterpret_cast<HBITMAP>(SendMessageW(box, STM_GETIMAGE, IMAGE_BITMAP, 0));
    LOGFONTW old_logfont{};
    // The font's details are copied out while its handle is still good, since the change of DPI is
    // expected to free the font.
    GetObjectW(old_font, sizeof old_logfont, &old_logfont);

    // As Windows sends it when the window moves to a 200% monitor.
    const UINT dpi = 192;
    // Keeps the top left corner and doubles the outer size. The places expected below are simply
    // twice the design's, because design sizes are for 96 DPI and 192 is twice that.
    RECT suggested{};
    GetWindowRect(hwnd, &suggested);
    suggested.right = suggested.left + 2 * (suggested.right - suggested.left);
    suggested.bottom = suggested.top + 2 * (suggested.bottom - suggested.top);
    // The two halves of wParam carry the horizontal and the vertical DPI, and lParam points to the
    // suggested rectangle. As the message is sent, not posted, the new layout has to be complete
    // when the call returns.
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

    RECT now{};
    GetWindowRect(hwnd, &now);
    EXPECT_TRUE(EqualRect(&now, &suggested)) << "takes the suggested rectangle";
    for (std::string_view name : {"标签", "编辑框", "按钮", "图片框"}) {
        const rt::ControlDesign& d = kDialog.controls[static_cast<std::size_t>(index_of(kDialog, name))];
        const RECT r = rect_in_parent(item(hwnd, kDialog, name));
        EXPECT_EQ(r.left, 2 * d.x) << name;
        EXPECT_EQ(r.top, 2 * d.y) << name;
        EXPECT_EQ(r.right - r.left, 2 * d.width) << name;
    }
    const SIZE fitted =
        bitmap_size(reinterpret_cast<HBITMAP>(SendMessageW(box, STM_GETIMAGE, IMAGE_BITMAP, 0)));
    // The box is now 368 x 256, so the 64 x 32 picture grows by the smaller of 5.75 and 8: 368 x
    // 184.
    EXPECT_EQ(fitted.cx, 368);
    EXPECT_EQ(fitted.cy, 184);
    EXPECT_EQ(GetObjectType(old_bitmap), 0u);

    auto new_font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    EXPECT_NE(new_font, old_font);
    EXPECT_EQ(GetObjectType(old_font), 0u) << "the font of the old DPI is freed";
    LOGFONTW logfont{};
    GetObjectW(new_font, sizeof logfont, &logfont);
    // lfHeight is negative when it gives the height of the characters alone, so only its size is
    // compared.
    EXPECT_EQ(std::abs(logfont.lfHeight), std::abs(win32::message_font(dpi).lfHeight));
    EXPECT_GT(std::abs(logfont.lfHeight), std::abs(old_logfont.lfHeight));
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(item(hwnd, kDialog, "按钮"), WM_GETFONT, 0, 0)), new_font);
}

// Live GDI objects, counted by probing handles (GetGuiResources is a stub under Wine).
int live_gdi_objects() {
    // Tries each handle value that fits in 16 bits, leaving out null. The number means little by
    // itself, as it takes in whatever else the process holds; only the difference between two
    // counts does.
    int n = 0;
    for (std::uintptr_t h = 1; h <= 0xFFFF; ++h)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(h)))
            ++n;
    return n;
}

TEST_F(RuntimeTest, WindowsLeaveNoGdiObjectsBehind) {
    // One round covers both kinds of window. The dialog gets two pictures, so that the replaced
    // one counts too, and both windows are painted, so that objects made only for painting are
    // included.
    auto open_and_close = [&] {
        rt::WindowHandlers cover;
        cover.created = [&](rt::Window& w) {
            runtime.set_background_picture(w, kBandsJpeg);
            runtime.set_background_mode(w, 1);
        };
        rt::Window* c = runtime.open_window(kCover, std::move(cover), nullptr, false);
        rt::Window* d = runtime.open_window(kDialog, {}, nullptr, false);
        // Inside a lambda ASSERT leaves only the lambda, so after a failure here the test itself
        // still goes on to its next step.
        ASSERT_NE(c, nullptr);
        ASSERT_NE(d, nullptr);
        runtime.set_picture(*d, "图片框", kBandsJpeg);
        runtime.set_picture(*d, "图片框", kBlueJpeg);
        UpdateWindow(Win32Runtime::handle(*c));
        UpdateWindow(Win32Runtime::handle(*d));
        runtime.close_window(*d);
        runtime.close_window(*c);
    };
    open_and_close();  // the first round loads what Windows keeps for the rest of the process
    pump_for(100);
    const int before = live_gdi_objects();
    // Three more rounds: a single object left behind each time would make the count differ by 3,
    // and the comparison allows no difference at all.
    for (int i = 0; i < 3; ++i)
        open_and_close();
    pump_for(100);
    EXPECT_EQ(live_gdi_objects(), before);
}

TEST_F(RuntimeTest, TrayIconActionsAndShellRestart) {
    std::vector<int> actions;
    rt::WindowHandlers h;
    h.tray_action = [&](rt::Window&, int action) { actions.push_back(action); };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    auto icon_exists = [&] {
        // NIM_MODIFY with nothing to change succeeds only for an icon the shell has.
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = hwnd;
        data.uID = win32::kTrayIconId;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    };

    runtime.set_tray_icon(*w, "运行时测试\r\n00:59:59");
    ASSERT_TRUE(icon_exists());
    // Many updates in a row, as a countdown in the tip would make them. They all have to go to the
    // one icon, which is still there afterwards.
    for (int i = 0; i < 20; ++i)
        runtime.set_tray_icon(*w, "运行时测试\r\n00:59:" + std::to_string(i));
    EXPECT_TRUE(icon_exists());

    // The shell restarted and forgot it: "TaskbarCreated" brings it back.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = win32::kTrayIconId;
    // Deletes the icon without the runtime's knowledge, which leaves things as after a restart of
    // the shell: the runtime believes in an icon that the shell doesn't have.
    Shell_NotifyIconW(NIM_DELETE, &data);
    ASSERT_FALSE(icon_exists());
    // Registering the same name again gives the same message number, so this is the very message
    // that the shell would broadcast.
    SendMessageW(hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(icon_exists());

    // A click arrives both as a mouse message and as NIN_SELECT. Only the second may act: if
    // WM_LBUTTONUP did so too, one click would show the window and hide it again.
    const struct {
        UINT event;
        std::vector<int> want;
    } events[] = {
        {NIN_SELECT, {rt::kTrayShowHide}},
        {NIN_KEYSELECT, {rt::kTrayShowHide}},
        {WM_CONTEXTMENU, {rt::kTrayMenu}},
        {WM_MOUSEMOVE, {}},
        {WM_LBUTTONUP, {}},
        {NIN_POPUPOPEN, {}},
    };
    for (const auto& e : events) {
        actions.clear();
        // In this form of the callback the low half of lParam is the event and the high half the
        // icon's ID, while wParam holds the point on the screen.
        SendMessageW(hwnd, win32::kTrayCallbackMessage, MAKEWPARAM(100, 200),
                     MAKELPARAM(e.event, win32::kTrayIconId));
        EXPECT_EQ(actions, e.want) << "event " << e.event;
    }

    runtime.remove_tray_icon(*w);
    EXPECT_FALSE(icon_exists());
    // Removed on purpose: a shell restart doesn't bring it back.
    SendMessageW(hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(icon_exists());

    // An icon still shown when its window goes is removed with it.
    runtime.set_tray_icon(*w, "again");
    ASSERT_TRUE(icon_exists());
    runtime.close_window(*w);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
}

// `n` counts copies of `s`, not bytes: 130 times 视 is 390 bytes of UTF-8 but 130 units of UTF-16,
// and the units are what the tip's limit is about.
std::string repeated(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The shell's field for the tip has 128 units, the last for the terminator. After 126 letters a
// pair would need units 127 and 128, so it is dropped whole and 126 remain; after 125 letters it
// just fits, and the z behind it is lost. A zero ends the text for the shell, so "ab", zero, "cd"
// keeps 2 units.
TEST(TrayTip, FitsInto127UnitsWithoutSplittingACharacter) {
    const std::string wide = "\xF0\xA0\x80\x80";  // U+20000, two UTF-16 units
    const struct {
        const char* name;
        std::string tip;
        std::size_t units;
    } cases[] = {
        {"short", "雀禾保护视力\r\n00:59:59", 16},
        {"empty", "", 0},
        {"exactly 127", repeated("a", 127), 127},
        {"longer", repeated("a", 130), 127},
        {"Chinese, longer", repeated("视", 130), 127},
        {"pair across the end", repeated("a", 126) + wide, 126},
        {"pair just inside", repeated("a", 125) + wide + "z", 127},
        {"zero inside", std::string("ab\0cd", 5), 2},
    };
    for (const auto& c : cases) {
        const std::wstring tip = win32::fit_tray_tip(c.tip);
        EXPECT_EQ(tip.size(), c.units) << c.name;
        EXPECT_EQ(win32::to_utf16(c.tip).substr(0, tip.size()), tip) << c.name << ": a prefix of the tip";
        // An empty string has no last unit to look at. In the others a high surrogate at the end
        // would be the first half of a character that was cut in two.
        if (!tip.empty()) {
            EXPECT_FALSE(IS_HIGH_SURROGATE(tip.back())) << c.name;
        }
    }
}

TEST_F(RuntimeTest, PopupMenuShowsItemsAndDeliversTheChoice) {
    std::vector<std::string> chosen;
    rt::WindowHandlers h;
    h.menu_chosen["显示"] = [&](rt::Window&) { chosen.push_back("显示"); };
    h.menu_chosen["退出"] = [&](rt::Window&) { chosen.push_back("退出"); };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    rt::MenuDesign menu;
    menu.name = "右键";
    // The last value marks the default item, so position 0 is expected as the menu's default
    // below.
    menu.items = {{"显示", "显示", true}, {"退出", "退出", false}};

    HMENU seen = nullptr;
    int default_position = -2, count = 0, enabled_items = 0;
    std::string second;
    // popup_menu doesn't return until the menu is closed, so the menu can only be examined from a
    // timer that its own message loop runs. This one looks at the items first and then queues the
    // keys that make the choice.
    OneShot pick(200, [&] {
        HWND popup = FindWindowW(MAKEINTATOM(32768), nullptr);  // the menu window's class
        seen = popup ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
        if (seen) {
            count = GetMenuItemCount(seen);
            // TRUE asks for the item's position instead of its ID. A menu without a default item
            // would give -1, and the starting value -2 means that this was never reached.
            default_position = static_cast<int>(GetMenuDefaultItem(seen, TRUE, 0));
            wchar_t text[32] = {};
            GetMenuStringW(seen, 1, text, 32, MF_BYPOSITION);
            second = win32::to_utf8(text);
            for (UINT i = 0; i < 2; ++i)
                enabled_items += !(GetMenuState(seen, i, MF_BYPOSITION) & MF_GRAYED);
        }
        // Down twice (the first selects the first item) and Enter: the second item.
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
            // The keys go into this thread's queue, where the open menu's loop picks them up. The
            // two top bits set in the key-up's lParam say that the key was down before and is now
            // being released.
            PostMessageW(hwnd, WM_KEYDOWN, key, 0);
            PostMessageW(hwnd, WM_KEYUP, key, 0xC0000000);
        }
    });
    // If the keys don't close the menu, this does after 5 s, so the test fails at the checks below
    // and doesn't hang.
    OneShot escape(5000, [] { EndMenu(); });
    runtime.popup_menu(*w, menu);

    ASSERT_NE(seen, nullptr) << "the menu was open";
    EXPECT_EQ(count, 2);
    EXPECT_EQ(default_position, 0) << "the default item is bold";
    EXPECT_EQ(second, "退出");
    EXPECT_EQ(enabled_items, 2);
    // No messages are run after popup_menu, so the choice has to have reached its handler by the
    // time that call returns, and only the chosen item's handler may have run.
    EXPECT_EQ(chosen, std::vector<std::string>{"退出"});
    EXPECT_FALSE(IsMenu(seen)) << "the menu is destroyed afterwards";
}

TEST_F(RuntimeTest, SessionEndReachesTheHandler) {
    int ending = 0;
    rt::WindowHandlers h;
    h.session_ending = [&](rt::Window&) { ++ending; };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    // This message only asks whether the session may end. The answer has to be yes, and the
    // handler mustn't run yet, as the session may still go on.
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(hwnd, WM_ENDSESSION, FALSE, 0);  // the session goes on
    EXPECT_EQ(ending, 0);
    SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ending, 1);
}

TEST_F(RuntimeTest, TabAndEnterWorkAsInADialog) {
    int clicks = 0;
    rt::WindowHandlers h;
    h.clicked["按钮"] = [&](rt::Window&) { ++clicks; };
    rt::Window* w = runtime.open_window(kDialog, std::move(h), nullptr, false);
    ASSERT_NE(w, nullptr);
    HWND hwnd = Win32Runtime::handle(*w);
    HWND edit = item(hwnd, kDialog, "编辑框"), button = item(hwnd, kDialog, "按钮");
    SetForegroundWindow(hwnd);
    SetFocus(edit);
    // The rest of the test depends on the focus starting in the edit box, so it stops here if the
    // window couldn't get it.
    ASSERT_EQ(GetFocus(), edit);
    // Through the runtime's loop: Tab moves on to the button, Enter then presses it.
    for (WPARAM key : {VK_TAB, VK_RETURN}) {
        // Posted, not sent: the dialog keys are handled in the message loop before a message is
        // dispatched, and a sent one would go past that straight to the edit box. Enter carries
        // the edit box's handle too, although the focus should be on the button by then.
        PostMessageW(edit, WM_KEYDOWN, key, 0);
        PostMessageW(edit, WM_KEYUP, key, 0xC0000000);
    }
    HWND focus = nullptr;
    // Leaves the loop 200 ms for the four key messages. The focus is noted before end_program,
    // because afterwards the window that has it may be gone.
    OneShot check(200, [&] {
        focus = GetFocus();
        runtime.end_program(0);
    });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(focus, button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RuntimeTest, ProgramFileAndResources) {
    const std::string file = runtime.program_file_name(), folder = runtime.program_folder();
    EXPECT_TRUE(file.ends_with("runtime_test.exe")) << file;
    EXPECT_TRUE(folder.ends_with("\\")) << folder;
    // The folder keeps its closing backslash, so folder and file name join without anything
    // between them. Together with the next check this shows that the folder is everything up to
    // the last backslash.
    EXPECT_EQ(folder + file.substr(folder.size()), file);
    EXPECT_EQ(file.substr(folder.size()).find('\\'), std::string::npos);

    HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr) << "icon 1 is the program's";
    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    // A resource's data has no terminating zero, so the string's length has to come from
    // SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(self, manifest))),
                           SizeofResource(self, manifest));
    // The parts that decide how Windows treats the program: DPI awareness for newer and older
    // versions of Windows, the themed common controls, running without asking for higher rights,
    // and the IDs of the Windows versions it declares support for.
    for (const char* part :
         {"PerMonitorV2", "true/pm", "Microsoft.Windows.Common-Controls", "asInvoker",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    // version.dll, loaded here so that the test links only what the program links.
    HMODULE version = LoadLibraryW(L"version.dll");
    ASSERT_NE(version, nullptr);
    // GetProcAddress gives a function pointer of one fixed type. Going through void (*)() makes
    // the change to the real signature explicit and avoids GCC's warning about casts between
    // unlike function types.
    auto size_of = reinterpret_cast<DWORD(WINAPI*)(const wchar_t*, DWORD*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(version, "GetFileVersionInfoSizeW")));
    auto read = reinterpret_cast<BOOL(WINAPI*)(const wchar_t*, DWORD, DWORD, void*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(version, "GetFileVersionInfoW")));
    auto query = reinterpret_cast<BOOL(WINAPI*)(const void*, const wchar_t*, void**, UINT*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(version, "VerQueryValueW")));
    ASSERT_TRUE(size_of && read && query);
    const std::wstring path = win32::to_utf16(file);
    // The first call gives the size in bytes, or 0 if the program has no version information, so
    // an empty vector is the sign of failure.
    std::vector<std::uint8_t> info(size_of(path.c_str(), nullptr));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(read(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    wchar_t* product = nullptr;
    UINT length = 0;
    // The path names the table for language 0804, simplified Chinese, and code page 04b0, which is
    // 1200, Unicode. The query copies nothing: `product`, and `fixed` below, point into `info`,
    // which has to stay alive and unchanged while they are used.
    ASSERT_TRUE(query(info.data(), L"\\StringFileInfo\\080404b0\\ProductName",
                      reinterpret_cast<void**>(&product), &length));
    EXPECT_EQ(win32::to_utf8(product), "雀禾保护视力");
    VS_FIXEDFILEINFO* fixed = nullptr;
    // The root block holds the version as numbers, two 16-bit parts to each 32-bit field with the
    // higher part first.
    ASSERT_TRUE(query(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);  // 0.1
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);           // .0.0
}

}  // namespace
