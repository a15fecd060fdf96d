// The real program when the world around it fails: a settings file it can't replace (read-only, a full
// disk, a disk with less room than the file) and the session ending (logging off) during a rest. (Explorer
// restarting is in settings_window_e2e_test.cpp.)

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/wine/e2e/driver.h"

// Set by tests/wine/e2e/CMakeLists.txt: where the small filesystem for the full-disk cases is mounted.
#ifndef E2E_SMALL_DISK_DIR
#error "E2E_SMALL_DISK_DIR must name the small filesystem's folder"
#endif

namespace {

using e2e::exit_through_tray_menu;
using e2e::expect_clean_exit;
using e2e::ProgramRun;
using e2e::wait_until;

constexpr wchar_t kSettingsFileName[] = L"配置.ini";
constexpr wchar_t kFillerName[] = L"填充.bin";
constexpr DWORD kRestAppearsMs = 15000;  // three seconds of work, plus a slow start

// A file from an earlier version with notes that make it three pages long (more than the room left in one
// of the cases below), CRLF line endings.
std::string old_settings() {
    std::string text =
        "; 雀禾保护视力\r\n[配置]\r\n背景序号=4\r\n提醒时间=60\r\n休息时间=3\r\n开机运行=0\r\n";
    while (text.size() < 3 * 4096)
        text += "; 这一行只是旧版本留下的说明，保存时必须原样保留。\r\n";
    return e2e::to_gbk(text);
}

// `gbk_text` with the line "key=..." replaced by "key=value".
std::string with_value(std::string gbk_text, std::string_view key, std::string_view value) {
    const std::string line_start = "\r\n" + e2e::to_gbk(key) + "=";
    const std::size_t at = gbk_text.find(line_start);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no key " << key;
        return gbk_text;
    }
    const std::size_t begin = at + line_start.size();
    return gbk_text.replace(begin, gbk_text.find("\r\n", begin) - begin, value);
}

// The file's bytes are `want`; else where they first differ, readably (the files are long).
::testing::AssertionResult holds(const std::optional<std::string>& got, const std::string& want) {
    if (!got)
        return ::testing::AssertionFailure() << "no settings file";
    if (*got == want)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got->size() && at < want.size() && (*got)[at] == want[at])
        ++at;
    const std::size_t line = got->rfind('\n', at) == std::string::npos ? 0 : got->rfind('\n', at) + 1;
    return ::testing::AssertionFailure()
           << got->size() << " bytes instead of " << want.size() << ", different from byte " << at
           << ", in the line \"" << e2e::from_gbk(got->substr(line, got->find('\r', line) - line)) << "\"";
}

std::set<std::wstring> listing(const std::wstring& folder) {
    std::set<std::wstring> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder), error))
        names.insert(entry.path().filename().wstring());
    return names;
}

std::string names(const std::set<std::wstring>& files) {
    std::string text;
    for (const std::wstring& name : files) {
        const int size = static_cast<int>(name.size());
        const int n = WideCharToMultiByte(CP_UTF8, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, name.data(), size, utf8.data(), n, nullptr, nullptr);
        text += (text.empty() ? "" : ", ") + utf8;
    }
    return text;
}

std::wstring program_name() {
    return std::filesystem::path(e2e::windows_path(E2E_PROGRAM_FILE)).filename().wstring();
}

struct DiskSpace {
    ULONGLONG free = 0;
    ULONGLONG total = 0;
};
DiskSpace disk_space(const std::wstring& folder) {
    ULARGE_INTEGER free{}, total{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &free, &total, nullptr))
        return {};
    return {free.QuadPart, total.QuadPart};
}

// A filesystem this small is the one mounted for these tests, not the build's disk.
bool small_disk_mounted() {
    const DiskSpace space = disk_space(e2e::windows_path(E2E_SMALL_DISK_DIR) + L"\\");
    return space.total > 0 && space.total <= 64ull * 1024 * 1024;
}

// Fills the disk under `folder` with one file, then gives back `leave_bytes` at its end. True when exactly
// that much room is left.
bool fill_disk(const std::wstring& folder, ULONGLONG leave_bytes) {
    HANDLE file = CreateFileW((folder + kFillerName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::vector<char> chunk(64 * 1024, 'x');
    // Whole chunks while they fit, then a page at a time: a write may stop short when the room runs out.
    for (DWORD size : {static_cast<DWORD>(chunk.size()), DWORD{4096}}) {
        DWORD written = 0;
        while (WriteFile(file, chunk.data(), size, &written, nullptr) && written > 0) {
        }
    }
    // (Wine's SetEndOfFile fails on a full disk even when nothing grows, so only when there is something to
    // give back.)
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(leave_bytes);
    const bool trimmed =
        leave_bytes == 0 || (SetFilePointerEx(file, back, nullptr, FILE_END) && SetEndOfFile(file));
    CloseHandle(file);
    return trimmed && disk_space(folder).free == leave_bytes;
}

// What can stop the exit's save from replacing the settings file.
enum class Fault { ReadOnlyFile, FullDisk, LessRoomThanTheFile };

struct FaultCase {
    Fault fault;
    const char* name;
};

const FaultCase kFaults[] = {
    {Fault::ReadOnlyFile, "ReadOnlyFile"},
    {Fault::FullDisk, "FullDisk"},
    // One page left for a three-page file: the write stops short instead of failing.
    {Fault::LessRoomThanTheFile, "LessRoomThanTheFile"},
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveFault, TheOldSettingsFileStaysWholeAndTheProgramEndsWithZero) {
    const Fault fault = GetParam().fault;
    const bool on_small_disk = fault != Fault::ReadOnlyFile;
    if (on_small_disk && !small_disk_mounted())
        GTEST_SKIP() << "no small filesystem at " << E2E_SMALL_DISK_DIR
                     << " (tests/wine/e2e/small_disk.sh mounts one, as root)";

    // The read-only mark and the filler go whatever happens (after the program has ended), so that the
    // folder and the disk can be cleared.
    struct Cleanup {
        std::wstring folder;
        ~Cleanup() {
            if (folder.empty())
                return;
            SetFileAttributesW((folder + kSettingsFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((folder + kFillerName).c_str());
        }
    } cleanup;
    const std::string old_file = old_settings();
    ASSERT_GT(old_file.size(), 4096u);
    ProgramRun run = on_small_disk ? ProgramRun(old_file, E2E_SMALL_DISK_DIR) : ProgramRun(old_file);
    cleanup.folder = run.folder();
    const std::wstring settings_path = run.folder() + kSettingsFileName;

    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    ASSERT_TRUE(wait_until([&] { return !IsWindowVisible(window); }, e2e::kActionTimeoutMs))
        << "not in the tray";

    // New values, which the exit would save.
    run.tray_left_click();
    ASSERT_TRUE(wait_until([&] { return IsWindowVisible(window) != FALSE; }, e2e::kActionTimeoutMs));
    run.click("按钮_取消");
    ASSERT_TRUE(wait_until([&] { return run.settings_enabled("编辑框_提醒时间"); }, e2e::kActionTimeoutMs));
    run.type_text("编辑框_提醒时间", "45");
    run.type_text("编辑框_休息时间", "5");
    run.choose_combo_item("组合框_图片", 7);

    // The fault comes while the program runs, as a disk fills up or a user marks the file.
    switch (fault) {
        case Fault::ReadOnlyFile:
            ASSERT_TRUE(SetFileAttributesW(settings_path.c_str(), FILE_ATTRIBUTE_READONLY));
            break;
        case Fault::FullDisk:
            ASSERT_TRUE(fill_disk(run.folder(), 0))
                << "couldn't fill the disk: " << disk_space(run.folder()).free << " bytes free";
            break;
        case Fault::LessRoomThanTheFile:
            ASSERT_TRUE(fill_disk(run.folder(), 4096))
                << "couldn't fill the disk up to one page: " << disk_space(run.folder()).free
                << " bytes free";
            break;
    }

    exit_through_tray_menu(run);
    expect_clean_exit(run);
    EXPECT_TRUE(holds(run.settings_file(), old_file)) << "the settings file changed";
    // Nothing half-written is left beside it.
    std::set<std::wstring> expected{program_name(), kSettingsFileName};
    if (on_small_disk)
        expected.insert(kFillerName);
    EXPECT_TRUE(listing(run.folder()) == expected)
        << "files in the program's folder: " << names(listing(run.folder()));
    if (fault == Fault::ReadOnlyFile) {
        EXPECT_TRUE(GetFileAttributesW(settings_path.c_str()) & FILE_ATTRIBUTE_READONLY)
            << "no longer read-only";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// What Windows sends every top-level window when the session ends: the question, then the answer.
std::vector<LRESULT> send_to_all(ProgramRun& run, UINT message, WPARAM wp, LPARAM lp) {
    std::vector<LRESULT> answers;
    for (HWND w : e2e::program_windows(run.process_id())) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(w, message, wp, lp, SMTO_NORMAL, e2e::kActionTimeoutMs, &answer))
            ADD_FAILURE() << "no answer to message " << message;
        answers.push_back(static_cast<LRESULT>(answer));
    }
    return answers;
}

// Logging off during a rest: the settings window is disabled behind the rest window, and still the values
// typed and chosen before the rest must be in the file once the session has ended (Windows then ends the
// process without any further message).
TEST(SessionEnd, LoggingOffDuringARestSavesTheLiveValues) {
    const std::string old_file = old_settings();
    ProgramRun run(old_file);
    HWND window = run.settings_window();
    ASSERT_NE(window, nullptr) << "no settings window";
    ASSERT_TRUE(wait_until([&] { return !IsWindowVisible(window); }, e2e::kActionTimeoutMs))
        << "not in the tray";
    run.tray_left_click();
    ASSERT_TRUE(wait_until([&] { return IsWindowVisible(window) != FALSE; }, e2e::kActionTimeoutMs));
    run.click("按钮_取消");
    ASSERT_TRUE(wait_until([&] { return run.settings_enabled("编辑框_提醒时间"); }, e2e::kActionTimeoutMs));
    run.type_text("编辑框_提醒时间", "0.05");  // three seconds
    run.type_text("编辑框_休息时间", "1");
    run.choose_combo_item("组合框_图片", 7);
    run.click("按钮_应用");

    HWND rest = run.wait_for_rest_window(kRestAppearsMs);
    ASSERT_NE(rest, nullptr) << "no rest window";
    EXPECT_FALSE(IsWindowEnabled(window)) << "the settings window works during the rest";
    ASSERT_TRUE(holds(run.settings_file(), old_file)) << "saved before the session ended";

    // Another program refuses: the session goes on, nothing is saved.
    for (LRESULT answer : send_to_all(run, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF))
        EXPECT_EQ(answer, TRUE) << "the program refuses to let the session end";
    send_to_all(run, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(holds(run.settings_file(), old_file)) << "saved although the session goes on";
    EXPECT_EQ(run.rest_window(), rest) << "the rest ended with a cancelled log-off";

    // The session ends: the file holds what the window holds (SendMessage returns once the handler has run).
    send_to_all(run, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    send_to_all(run, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    std::string expected = with_value(old_file, "背景序号", "7");
    expected = with_value(expected, "提醒时间", "0.05");
    expected = with_value(expected, "休息时间", "1");
    EXPECT_TRUE(holds(run.settings_file(), expected)) << "not saved when the session ended";

    // Windows would end the process now; Wine doesn't, so it goes the way a user ends it, still resting.
    ASSERT_TRUE(run.running());
    exit_through_tray_menu(run);
    expect_clean_exit(run);
    EXPECT_TRUE(holds(run.settings_file(), expected));
}

}  // namespace
