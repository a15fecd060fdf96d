/*
 * Runs the real program as a separate process and works it from outside through window messages,
 * the screen and its files. A ProgramRun copies the program into a folder named after the test,
 * starts it there and ends it in its destructor if it still runs. Windows are found by process,
 * class and caption, and controls by the ID that follows from their place in the design. Polling
 * and message sends have time limits, so a program that hangs fails a test instead of blocking it.
 * Pictures are cut from a capture of the whole screen, so a window must be uncovered to be judged.
 */
#include "tests/wine/e2e/driver.h"

#include <objbase.h>
#include <shellapi.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "resources/designs.h"
#include "rest/pictures.h"
#include "runtime/win32/jpeg_decoder.h"
#include "runtime/win32/win32_ids.h"

// Set by tests/wine/CMakeLists.txt: the program under test and where runs and artifacts go (build paths,
// which are Unix paths when the build ran on Linux).
#ifndef E2E_PROGRAM_FILE
#error "E2E_PROGRAM_FILE must name the program under test"
#endif

namespace e2e {

namespace {

// Limits each message sent to the program; a plain SendMessage would wait for as long as the
// program hangs.
constexpr UINT kMessageTimeoutMs = 5000;

// Converts in two passes, the first only to get the length. The byte count is passed explicitly,
// so no terminator is counted: 配置 is 6 bytes in and 2 units out. Empty input returns early because
// the API treats a zero length as an error.
std::wstring widen(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The reverse of widen, for a chosen code page. A character which that page lacks becomes the
// system's default character, so the result doesn't show that something was lost.
std::string narrow(std::wstring_view utf16, UINT code_page = CP_UTF8) {
    if (utf16.empty())
        return {};
    const int n = WideCharToMultiByte(code_page, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// Lets callers append a file name directly. An empty path stays empty, as a lone backslash would
// mean the drive's root.
std::wstring with_separator(std::wstring path) {
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

std::wstring class_name(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// For a window of another process this gives the caption the system keeps and sends no message, so
// it can't hang. It can't read the text of such a process's controls; window_text does that.
// Longer captions are cut at 255 characters.
std::wstring caption(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// Stays 0 when the window has gone in the meantime, which matches no program's ID.
DWORD owner_process(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// Carries the filter into the EnumWindows callback and the matches out of it. The class name is
// only borrowed and must outlive the search.
struct WindowSearch {
    DWORD pid;
    const wchar_t* cls;
    std::vector<HWND> found;
};

BOOL CALLBACK collect_window(HWND hwnd, LPARAM param) {
    auto& search = *reinterpret_cast<WindowSearch*>(param);
    if (owner_process(hwnd) == search.pid && class_name(hwnd) == search.cls)
        search.found.push_back(hwnd);
    // TRUE keeps the enumeration going, so that later matches are collected too.
    return TRUE;
}

// Includes hidden windows; callers that need a visible one check for themselves. EnumWindows
// returns only after the last callback, so the local search can be passed by address.
std::vector<HWND> top_level_windows(DWORD process_id, const wchar_t* window_class) {
    WindowSearch search{process_id, window_class, {}};
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Serves as a folder and file name. Parameterised tests have slashes in their names, which would
// start a subfolder: A/B.C/0 becomes A_B.C_0.
std::string current_test_name() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no_test";
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return name;
}

// Replaces an existing file. A short write counts as failure, so a test can't start from half a
// settings file.
bool write_whole_file(const std::wstring& path, std::string_view bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// Shares every kind of access, so that reading neither fails because the program has the file open
// nor stops it from replacing the file. No value means the file couldn't be opened; an empty file
// gives an empty string.
std::optional<std::string> read_whole_file(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// COM for the calling thread, for the span of one call (WIC needs it).
class ComScope {
  public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    // A thread that already had COM gets S_FALSE, which is a success and needs its own
    // CoUninitialize. A failed start, such as one in another threading mode, must not be balanced.
    ~ComScope() {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT hr_;
};

// Owns one reference and releases it at the end of the scope. put() hands out the raw slot for an
// out parameter and releases nothing first, so use it only while the pointer is empty.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_)
            p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** put() { return &p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

  private:
    T* p_ = nullptr;
};

const rt::WindowDesign& settings_design() {
    return designs::settings_window();
}

// The shell knows an icon by its window and ID. No flags are set, so NIM_MODIFY with this data
// changes nothing and only tells whether the icon is there.
NOTIFYICONDATAW icon_data(HWND owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = win32::kTrayIconId;
    return data;
}

}  // namespace

// Wine maps the Unix root to drive Z:.
std::wstring windows_path(std::string_view build_path) {
    // /build/run becomes Z:\build\run, while C:/build only has its slashes turned. The prefix test
    // looks for a forward slash, so it must come before the replacement.
    std::wstring path = widen(build_path);
    if (!path.empty() && path.front() == L'/')
        path = L"Z:" + path;
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

// Tests the condition before the clock, so it is tried at least once even with a zero timeout, and
// once more after the last sleep. It sleeps on the calling thread and runs no messages there.
bool wait_until(const std::function<bool()>& done, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (done())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(15);
    }
}

// 936 is the Windows code page for GBK.
std::string to_gbk(std::string_view utf8) {
    return narrow(widen(utf8), 936);
}

std::string from_gbk(std::string_view gbk) {
    if (gbk.empty())
        return {};
    const int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(), n);
    return narrow(wide);
}

// An ID is the control's index in the design added to the first ID, so the third control has
// kFirstControlId + 2. Reordering a design therefore moves the IDs. An unknown name records a test
// failure and returns -1 without stopping the test.
int control_id(const rt::WindowDesign& design, std::string_view control_name) {
    for (std::size_t i = 0; i < design.controls.size(); ++i) {
        if (design.controls[i].name == control_name)
            return win32::kFirstControlId + static_cast<int>(i);
    }
    ADD_FAILURE() << "no control " << control_name << " in " << design.name;
    return -1;
}

std::vector<HWND> program_windows(DWORD process_id) {
    return top_level_windows(process_id, win32::kWindowClass);
}

// Asks the window itself with WM_GETTEXT, which the system carries across processes. A missing
// window or a timeout gives a bracketed marker instead of an empty string, so that it can't pass
// for an empty edit box.
std::string window_text(HWND hwnd) {
    if (!hwnd)
        return "<no window>";
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kMessageTimeoutMs, &length))
        return "<no answer>";
    // One extra place for the terminator that WM_GETTEXT writes. The text may change between the
    // two messages, so the final length is the count actually copied.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_NORMAL, kMessageTimeoutMs, &copied))
        return "<no answer>";
    text.resize(copied);
    return narrow(text);
}

// Covers all monitors. The origin of the virtual screen is negative when a monitor lies left of or
// above the primary one, so pixel 0,0 of the image is that origin, not screen point 0,0. If the
// copy fails, the image is empty.
img::Image capture_screen() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    img::Image image;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // CAPTUREBLT brings in layered windows as well.
        if (BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY | CAPTUREBLT)) {
            // GDI may batch its drawing, so it has to finish before the bits are read directly.
            GdiFlush();
            const auto* pixels = static_cast<const std::uint32_t*>(bits);
            image.width = width;
            image.height = height;
            image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
            for (std::uint32_t& p : image.pixels)
                p |= 0xFF000000u;  // the screen has no alpha
        }
        // A bitmap can't be deleted while it is selected into a device context.
        SelectObject(memory, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

// A rectangle that reaches outside the image gives an empty image, not a clipped one: right = 101
// on an image 100 wide is refused. That keeps a partly off-screen window from being compared as if
// it were whole.
img::Image crop(const img::Image& image, const RECT& r) {
    img::Image out;
    out.width = r.right - r.left;
    out.height = r.bottom - r.top;
    if (r.left < 0 || r.top < 0 || r.right > image.width || r.bottom > image.height || out.width <= 0 ||
        out.height <= 0)
        return {};
    out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
    for (int y = r.top; y < r.bottom; ++y) {
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        out.pixels.insert(out.pixels.end(), row + r.left, row + r.right);
    }
    return out;
}

bool save_png(const img::Image& image, const std::wstring& path) {
    if (image.width <= 0 || image.height <= 0)
        return false;
    // Declared before the interface pointers so that it is destroyed after them: they must be
    // released while COM is still up.
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))))
        return false;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
        FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.put(), options.put())) ||
        FAILED(frame->Initialize(options.get())) ||
        FAILED(frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height))))
        return false;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat may put the nearest format it supports into the variable. The rows below are
    // laid out as 24-bit BGR, so another format is refused.
    if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return false;
    // Rounds the row up to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
    const UINT stride = (static_cast<UINT>(image.width) * 3 + 3) & ~3u;
    std::vector<BYTE> rows(static_cast<std::size_t>(stride) * image.height);
    for (int y = 0; y < image.height; ++y) {
        BYTE* row = rows.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            // A pixel holds blue in its lowest byte, then green and red, so shifting by 0, 8 and
            // 16 gives BGR order. Alpha is dropped.
            row[3 * x + 0] = static_cast<BYTE>(p);
            row[3 * x + 1] = static_cast<BYTE>(p >> 8);
            row[3 * x + 2] = static_cast<BYTE>(p >> 16);
        }
    }
    // The frame has to be committed before its encoder, and the chain stops at the first step that
    // fails.
    return SUCCEEDED(frame->WritePixels(static_cast<UINT>(image.height), stride,
                                        static_cast<UINT>(rows.size()), rows.data())) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// Creates the folder on each call, so callers need no setup. An error isn't reported here; it
// shows when a file can't be saved.
std::wstring artifact_dir() {
    const std::wstring dir = with_separator(windows_path(E2E_ARTIFACT_DIR));
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(dir), error);
    return dir;
}

bool save_artifact(const img::Image& image, std::string_view file_name) {
    const std::wstring path = artifact_dir() + widen(file_name);
    if (!save_png(image, path))
        return false;
    std::cout << "artifact: " << narrow(path) << "\n";
    return true;
}

// Moves the window's screen rectangle into the capture's coordinates: with a virtual screen
// starting at -1920, a left edge of -1900 becomes 20. A window that has gone leaves the rectangle
// zero, and the result is empty.
img::Image window_shot(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    OffsetRect(&area, -GetSystemMetrics(SM_XVIRTUALSCREEN), -GetSystemMetrics(SM_YVIRTUALSCREEN));
    return crop(capture_screen(), area);
}

// Works out what the rest window should show: the built-in picture, cropped to the target's
// proportions and resampled to its size. A picture that doesn't decode gives an empty image, which
// mean_abs_difference rates as the worst match.
img::Image expected_rest_picture(int index, int width, int height) {
    ComScope com;
    const std::optional<img::Image> picture = win32::decode_jpeg(picture_by_index(index));
    if (!picture) {
        ADD_FAILURE() << "picture " << index << " doesn't decode";
        return {};
    }
    return img::resample(*picture, img::cover_crop(picture->width, picture->height, width, height), width,
                         height);
}

// The mean difference per colour channel, from 0 to 255, outside the skipped rectangle, whose
// right and bottom edges are exclusive. One pixel off by 30 in red alone gives 30 / 3 = 10.
// Different sizes, an empty image or nothing left to compare give 255, so that a missing picture
// can't pass as a match.
double mean_abs_difference(const img::Image& a, const img::Image& b, const RECT& skip) {
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return 255.0;
    std::uint64_t sum = 0, count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom)
                continue;
            const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
            // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out.
            for (int shift = 0; shift < 24; shift += 8) {
                sum += static_cast<std::uint64_t>(std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                                           static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
            }
            count += 3;
        }
    }
    return count ? static_cast<double>(sum) / static_cast<double>(count) : 255.0;
}

// The area is in image coordinates and is clipped to the image, unlike in crop. The limits leave
// room for smoothed text edges: 200, 200, 40 still counts as yellow and 47, 47, 47 as black. No
// pixel can be both, and many are neither, so the two counts needn't add up to the total.
ColourCounts count_colours(const img::Image& screen, const RECT& area) {
    ColourCounts counts;
    for (int y = std::max(0L, area.top); y < std::min<long>(screen.height, area.bottom); ++y) {
        for (int x = std::max(0L, area.left); x < std::min<long>(screen.width, area.right); ++x) {
            const std::uint32_t p = screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
            const int b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
            ++counts.total;
            if (r < 48 && g < 48 && b < 48)
                ++counts.black;
            if (r > 120 && g > 120 && b < 90)
                ++counts.yellow;
        }
    }
    return counts;
}

ProgramRun::ProgramRun(std::optional<std::string> settings_file_bytes)
    : ProgramRun(std::move(settings_file_bytes), E2E_WORK_DIR) {}

// Each failure is recorded and returns before process_ is set, so the test goes on with an object
// that has no program to act on or to clean up.
ProgramRun::ProgramRun(std::optional<std::string> settings_file_bytes, std::string_view base_dir) {
    // Screen coordinates and sizes as the program sees them, whatever the DPI.
    SetProcessDPIAware();
    const std::string name = current_test_name();
    // A screenshot from an earlier failure of this test would mislead.
    DeleteFileW((artifact_dir() + widen(name) + L"-failure.png").c_str());
    // The folder depends only on the base and the test's name, so a second run in the same test
    // clears what the first left, its settings file included. The first program must have ended by
    // then, as a running executable can't be deleted.
    folder_ = with_separator(with_separator(windows_path(base_dir)) + widen(name));
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(folder_), error);
    if (error) {
        ADD_FAILURE() << "can't clear the run folder (a program still running from it?): " << error.message();
        return;
    }
    std::filesystem::create_directories(std::filesystem::path(folder_), error);
    std::filesystem::create_directories(std::filesystem::path(windows_path(E2E_WORK_DIR)), error);
    const std::wstring source = windows_path(E2E_PROGRAM_FILE);
    const std::wstring program = folder_ + std::filesystem::path(source).filename().wstring();
    if (!CopyFileW(source.c_str(), program.c_str(), FALSE)) {
        ADD_FAILURE() << "can't copy the program " << narrow(source) << " to " << narrow(program);
        return;
    }
    // The bytes are written as given, with no conversion, so a test can supply a damaged file. No
    // value means the program starts without a settings file.
    if (settings_file_bytes && !write_whole_file(folder_ + L"配置.ini", *settings_file_bytes)) {
        ADD_FAILURE() << "can't write the settings file";
        return;
    }
    // Another current folder, so that only the program's own folder can give it its settings.
    const std::wstring current = windows_path(E2E_WORK_DIR);
    // Quoted because the path may contain spaces, and kept in a string of its own because
    // CreateProcessW may write to this buffer.
    std::wstring command_line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        current.c_str(), &startup, &info)) {
        ADD_FAILURE() << "can't start " << narrow(program) << ": error " << GetLastError();
        return;
    }
    CloseHandle(info.hThread);
    // Keeping the handle open also keeps the process ID from being reused, so the window searches
    // by ID can't hit another program.
    process_ = info.hProcess;
    process_id_ = info.dwProcessId;
}

ProgramRun::~ProgramRun() {
    if (!process_)
        return;
    if (running())
        end_as_cleanup();
    CloseHandle(process_);
}

// Goes from the gentlest way out to the hardest: closes an open menu, presses the exit button, and
// terminates the process only if neither ends it.
void ProgramRun::end_as_cleanup() {
    // A test that has already failed gets a screenshot for its cause. In one that has passed so
    // far, the leftover program is itself the failure.
    if (::testing::Test::HasFailure()) {
        save_artifact(capture_screen(), current_test_name() + "-failure.png");
    } else {
        ADD_FAILURE() << "the test left the program running";
    }
    // An open menu runs its own message loop inside the program, so it is closed before the exit
    // command is posted.
    if (HWND menu = popup_menu()) {
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        wait_until([&] { return popup_menu() == nullptr; }, kActionTimeoutMs);
    }
    // The test may never have asked for the settings window, so it is looked up here without the
    // wait that settings_window() makes.
    HWND window = settings_;
    for (HWND w : program_windows(process_id_)) {
        if (!window && caption(w) == widen(settings_design().title))
            window = w;
    }
    if (window) {
        const int exit_id = control_id(settings_design(), "按钮_退出");
        // Takes the form of a button's own notification, with ID and code in wParam and the button
        // in lParam. It is posted so that a hung program can't hold up the cleanup.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(exit_id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, exit_id)));
        if (wait_for_exit())
            return;
    }
    ADD_FAILURE() << "the program didn't end through its exit button; terminating it";
    // A killed program may leave its icon in the tray (Windows keeps it until the mouse passes over it),
    // where it would shift the icons of later runs. It goes first, while the window still exists.
    if (window)
        remove_tray_icon(window);
    TerminateProcess(process_, 1);
    // TerminateProcess returns before the process is gone, and until then its executable can't be
    // deleted for the next run.
    WaitForSingleObject(process_, kExitTimeoutMs);
}

// A wait of zero only asks. A timeout means the process has not ended yet.
bool ProgramRun::running() const {
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// The exit code is read only after the process has ended, since before that the system reports a
// placeholder. No value means no process, or none that ended in time.
std::optional<DWORD> ProgramRun::wait_for_exit(DWORD timeout_ms) {
    if (!process_ || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

// Waits for the window on the first successful search and keeps the handle, so later calls cost
// nothing. Visibility isn't checked, so the window is found while hidden too. Returns null on a
// timeout.
HWND ProgramRun::settings_window() {
    if (settings_ || !process_)
        return settings_;
    const std::wstring title = widen(settings_design().title);
    wait_until(
        [&] {
            for (HWND w : program_windows(process_id_)) {
                if (caption(w) == title)
                    settings_ = w;
            }
            // A program that has already ended will never show the window, so the wait stops
            // early.
            return settings_ != nullptr || !running();
        },
        kStartTimeoutMs);
    return settings_;
}

// The first use may wait for the program to start, through settings_window().
HWND ProgramRun::settings_control(std::string_view name) {
    HWND window = settings_window();
    return window ? GetDlgItem(window, control_id(settings_design(), name)) : nullptr;
}

int ProgramRun::combo_selection(std::string_view name) {
    DWORD_PTR result = static_cast<DWORD_PTR>(CB_ERR);
    SendMessageTimeoutW(settings_control(name), CB_GETCURSEL, 0, 0, SMTO_NORMAL, kMessageTimeoutMs, &result);
    // With nothing selected the combo answers CB_ERR, which is -1. The result is unsigned, so it
    // goes through LRESULT to get its sign back.
    return static_cast<int>(static_cast<LRESULT>(result));
}

// Recognised by what it lacks: a visible window of the program's class that has no caption and
// isn't the settings window. It is looked up afresh each time because it comes and goes during a
// run.
HWND ProgramRun::rest_window() const {
    for (HWND w : program_windows(process_id_)) {
        if (w != settings_ && IsWindowVisible(w) && caption(w).empty())
            return w;
    }
    return nullptr;
}

HWND ProgramRun::wait_for_rest_window(DWORD timeout_ms) {
    HWND found = nullptr;
    // The assignment inside the condition keeps the handle that ended the wait. It stays null on a
    // timeout or when the program ends first.
    wait_until([&] { return (found = rest_window()) != nullptr || !running(); }, timeout_ms);
    return found;
}

// Also true when no rest window was ever open or the program has ended, so wait for the window to
// appear first.
bool ProgramRun::wait_for_rest_window_gone(DWORD timeout_ms) {
    return wait_until([&] { return rest_window() == nullptr; }, timeout_ms);
}

// Looks once and doesn't wait, unlike settings_control; call wait_for_rest_window before it.
HWND ProgramRun::rest_control(std::string_view name) {
    HWND window = rest_window();
    return window ? GetDlgItem(window, control_id(designs::rest_window(), name)) : nullptr;
}

void ProgramRun::click(std::string_view button_name) {
    // BM_CLICK makes the button press and release itself and notify its window, as a mouse click does.
    DWORD_PTR result = 0;
    // Returns when the program has handled the click or the time is up, and doesn't say which; the
    // test has to check the effect.
    SendMessageTimeoutW(settings_control(button_name), BM_CLICK, 0, 0, SMTO_NORMAL, kMessageTimeoutMs,
                        &result);
}

// Replaces the whole text at once and simulates no keystrokes. The system copies the string into
// the other process.
void ProgramRun::type_text(std::string_view edit_name, std::string_view utf8) {
    const std::wstring text = widen(utf8);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(settings_control(edit_name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_NORMAL, kMessageTimeoutMs, &result);
}

void ProgramRun::choose_combo_item(std::string_view combo_name, int index) {
    // A choice from the drop-down list selects the item and then notifies the window with CBN_SELCHANGE.
    HWND combo = settings_control(combo_name);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL, kMessageTimeoutMs,
                        &result);
    // CB_SETCURSEL sends no notification of its own, so without this message the program wouldn't
    // learn of the choice.
    SendMessageTimeoutW(settings_window(), WM_COMMAND,
                        MAKEWPARAM(control_id(settings_design(), combo_name), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo), SMTO_NORMAL, kMessageTimeoutMs, &result);
}

namespace {

// What the shell posts for an icon added with NOTIFYICON_VERSION_4: the event and the icon ID in lParam,
// the anchor point in wParam.
void post_tray_event(HWND window, UINT event) {
    POINT at{};
    GetCursorPos(&at);
    // Posted, not sent: the handler of a right click may stay in the menu's loop until an item is
    // chosen, and the test must get control back to choose it.
    PostMessageW(window, win32::kTrayCallbackMessage, MAKEWPARAM(at.x, at.y),
                 MAKELPARAM(event, win32::kTrayIconId));
}

}  // namespace

void ProgramRun::tray_left_click() {
    post_tray_event(settings_window(), NIN_SELECT);
}
void ProgramRun::tray_right_click() {
    post_tray_event(settings_window(), WM_CONTEXTMENU);
}

// #32768 is the system's window class for popup menus, so the process ID is what tells this
// program's menu from others.
HWND ProgramRun::popup_menu() const {
    for (HWND w : top_level_windows(process_id_, L"#32768")) {
        if (IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

// False when no menu appears in time or it doesn't close after the keys. True says only that the
// menu has closed, not that the item's command has finished.
bool ProgramRun::choose_tray_menu_item(bool last_item) {
    HWND menu = nullptr;
    if (!wait_until([&] { return (menu = popup_menu()) != nullptr; }, kActionTimeoutMs))
        return false;
    // The menu's own loop reads keys from the program's queue. Home and End pick the first and the last
    // item whatever is highlighted (the mouse may be resting on the menu).
    PostMessageW(menu, WM_KEYDOWN, last_item ? VK_END : VK_HOME, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    return wait_until([&] { return popup_menu() == nullptr; }, kActionTimeoutMs);
}

// Returns the last text read even when the condition was never met, so that a failing assertion
// can show what was there.
std::string ProgramRun::wait_for_settings_text(std::string_view name,
                                               const std::function<bool(const std::string&)>& pred,
                                               DWORD timeout_ms) {
    std::string text;
    wait_until([&] { return pred(text = settings_text(name)); }, timeout_ms);
    return text;
}

// The bytes are returned unconverted; from_gbk makes them comparable with UTF-8 text.
std::optional<std::string> ProgramRun::settings_file() const {
    return read_whole_file(folder_ + L"配置.ini");
}

// Checks only that the menu closed. Follow it with expect_clean_exit to wait for the program
// itself.
void exit_through_tray_menu(ProgramRun& run) {
    run.tray_right_click();
    EXPECT_TRUE(run.choose_tray_menu_item(/*last_item=*/true)) << "no tray menu, or 退出 didn't close it";
}

// ASSERT_TRUE leaves only this function, so the calling test continues. The code is printed in hex
// because crash codes are known in that form, such as 0xC0000005 for an access violation.
void expect_clean_exit(ProgramRun& run) {
    const std::optional<DWORD> code = run.wait_for_exit();
    ASSERT_TRUE(code.has_value()) << "the program didn't end";
    EXPECT_EQ(*code, 0u) << std::hex << "exit code 0x" << *code;
}

bool tray_icon_exists(HWND owner) {
    // Modifying nothing succeeds only for an icon the tray has.
    NOTIFYICONDATAW data = icon_data(owner);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool remove_tray_icon(HWND owner) {
    NOTIFYICONDATAW data = icon_data(owner);
    return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}

// Found by its caption alone, whatever its class; null when there is no such window.
HWND wine_tray_window() {
    return FindWindowW(nullptr, L"Wine System Tray");
}

// Counts the pixels in the tray's first icon place that differ from the background, so 0 means
// that nothing is drawn there, or that the tray window is missing or hidden. It reads the screen,
// so anything covering the tray is counted as well.
int first_tray_icon_pixels() {
    HWND tray = wine_tray_window();
    if (!tray || !IsWindowVisible(tray))
        return 0;
    RECT client{};
    GetClientRect(tray, &client);
    POINT origin{0, 0};
    ClientToScreen(tray, &origin);
    const img::Image screen = capture_screen();
    const int x0 = origin.x - GetSystemMetrics(SM_XVIRTUALSCREEN),
              y0 = origin.y - GetSystemMetrics(SM_YVIRTUALSCREEN);
    // Takes client coordinates of the tray and shifts them into the capture. A point outside the
    // capture reads as 0 instead of past the pixel array.
    auto pixel = [&](int x, int y) -> std::uint32_t {
        x += x0;
        y += y0;
        if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
            return 0;
        return screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
    };
    // Icons sit in a row of small-icon-sized places from the top-left; the far corner is background.
    const std::uint32_t background = pixel(client.right - 2, client.bottom - 2);
    // Small icons of 16 pixels give a place of 20, so at most 20 x 20 = 400 pixels can differ.
    const int place = GetSystemMetrics(SM_CXSMICON) + 4;
    int differing = 0;
    for (int y = 0; y < std::min<int>(place, client.bottom); ++y) {
        for (int x = 0; x < std::min<int>(place, client.right); ++x)
            differing += pixel(x, y) != background;
    }
    return differing;
}

}  // namespace e2e
