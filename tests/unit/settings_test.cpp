// What the program loads from 配置.ini at start and what its save at exit leaves there.
#include <gtest/gtest.h>

#include <optional>

#include "program_fixture.h"

namespace {

using SettingsFile = ProgramTest;

// One row: the file before the start, what the settings window should then hold, and the file
// after the end. The two times are text because they are compared with the edit boxes, where a
// value such as 半小时 can appear as it stands.
struct Case {
    const char* what;
    std::optional<std::string> file;  // UTF-8, written as GBK; nothing: no file
    int picture_index;
    const char* work;
    const char* rest;
    const char* saved;  // after 退出, as UTF-8
};

// Lists the four keys in the order in which the save adds missing ones, which the other rows rely
// on too.
const char* const kDefaultsSaved = "[配置]\r\n背景序号=0\r\n提醒时间=60\r\n休息时间=2\r\n开机运行=0\r\n";

// The expected files share one pattern: a key already in the section keeps its line, and a missing
// key goes after the section's last entry. With only 提醒时间=30 given, the other three follow it,
// before the blank line that precedes [其他]. Added lines take the file's own line ends.
const Case kCases[] = {
    {"no file", std::nullopt, 0, "60", "2", kDefaultsSaved},
    {"empty file", "", 0, "60", "2", kDefaultsSaved},
    {"all four keys", "[配置]\r\n背景序号=5\r\n提醒时间=45\r\n休息时间=3\r\n开机运行=1\r\n", 5, "45", "3",
     "[配置]\r\n背景序号=5\r\n提醒时间=45\r\n休息时间=3\r\n开机运行=1\r\n"},
    {"only another section", "[其他]\r\na=1\r\n", 0, "60", "2",
     "[其他]\r\na=1\r\n[配置]\r\n背景序号=0\r\n提醒时间=60\r\n休息时间=2\r\n开机运行=0\r\n"},
    {"comments and other sections stay", "; 注释\r\n[配置]\r\n提醒时间=30\r\n\r\n[其他]\r\nx=y\r\n", 0, "30",
     "2",
     "; 注释\r\n[配置]\r\n提醒时间=30\r\n背景序号=0\r\n休息时间=2\r\n开机运行=0\r\n\r\n[其他]\r\nx=y\r\n"},
    {"the first of two keys wins", "[配置]\r\n提醒时间=30\r\n提醒时间=40\r\n", 0, "30", "2",
     "[配置]\r\n提醒时间=30\r\n提醒时间=40\r\n背景序号=0\r\n休息时间=2\r\n开机运行=0\r\n"},
    {"spaces around names and values", "[ 配置 ]\r\n 提醒时间 = 25 \r\n背景序号 =  2\r\n", 2, "25", "2",
     "[ 配置 ]\r\n提醒时间=25\r\n背景序号=2\r\n休息时间=2\r\n开机运行=0\r\n"},
    {"LF line ends", "[配置]\n提醒时间=20\n休息时间=3\n", 0, "20", "3",
     "[配置]\n提醒时间=20\n休息时间=3\n背景序号=0\n开机运行=0\n"},
    {"no final line break", "[配置]\r\n休息时间=4", 0, "60", "4",
     "[配置]\r\n休息时间=4\r\n背景序号=0\r\n提醒时间=60\r\n开机运行=0\r\n"},
    {"values that are not numbers", "[配置]\r\n背景序号=abc\r\n提醒时间=半小时\r\n", 0, "半小时", "2",
     "[配置]\r\n背景序号=0\r\n提醒时间=半小时\r\n休息时间=2\r\n开机运行=0\r\n"},
    {"a fractional index is truncated", "[配置]\r\n背景序号=3.9\r\n", 3, "60", "2",
     "[配置]\r\n背景序号=3\r\n提醒时间=60\r\n休息时间=2\r\n开机运行=0\r\n"},
    {"a key outside the section doesn't count", "提醒时间=10\r\n[配置]\r\n", 0, "60", "2",
     "提醒时间=10\r\n[配置]\r\n背景序号=0\r\n提醒时间=60\r\n休息时间=2\r\n开机运行=0\r\n"},
};

TEST_F(SettingsFile, LoadsAndSavesEachKindOfFile) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The rows share one folder and each ends with a save, so a row without a file would
        // otherwise load an earlier row's result.
        std::filesystem::remove(settings_path());
        if (c.file)
            write_settings(*c.file);
        // A new runtime and program for each row, so that only the file can carry anything over.
        headless::HeadlessRuntime runtime(rt.program_folder());
        Program p(runtime);
        open_settings_window(p);
        EXPECT_EQ(p.picture_index, c.picture_index) << "before the countdown takes the combo's selection";
        EXPECT_EQ(runtime.text(*p.settings_window, "编辑框_提醒时间"), c.work);
        EXPECT_EQ(runtime.text(*p.settings_window, "编辑框_休息时间"), c.rest);
        runtime.end_program(0);
        EXPECT_EQ(settings_text(), c.saved);
    }
}

// 0x81 opens a two-byte GBK character, but 0x20 can't complete it. The value therefore falls back
// to 2, and its line is rewritten in place, ahead of the keys that were missing.
TEST_F(SettingsFile, BytesThatAreNotGbkReadAsMissingAndOtherLinesStayByteForByte) {
    const std::string other = "[其他]\r\nx=\xff\xfe\x81\r\n";  // not GBK, and not ours
    write_settings_bytes(rt.utf8_to_gbk("[配置]\r\n休息时间=").value() + "\x81\x20" + "\r\n" + other);
    open_settings_window(program);
    EXPECT_EQ(rt.text(settings(), "编辑框_休息时间"), "2");
    rt.end_program(0);
    // Compared as bytes, since the other section has no valid UTF-8 form to compare.
    EXPECT_EQ(settings_bytes(),
              rt.utf8_to_gbk("[配置]\r\n休息时间=2\r\n背景序号=0\r\n提醒时间=60\r\n开机运行=0\r\n").value() +
                  other);
}

TEST_F(SettingsFile, ChineseTextIsStoredAsGbk) {
    start("60");
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    ASSERT_TRUE(rt.click(settings(), "按钮_取消"));
    ASSERT_TRUE(rt.type(settings(), "编辑框_提醒时间", "四十"));
    rt.end_program(0);
    const std::string bytes = settings_bytes();
    // Two bytes for each character: eight for the key's four, four for the value's two. UTF-8
    // would take three each.
    EXPECT_NE(bytes.find("\xcc\xe1\xd0\xd1\xca\xb1\xbc\xe4=\xcb\xc4\xca\xae\r\n"), std::string::npos)
        << "提醒时间=四十 in GBK";
}

// An emoji has no GBK code, and a line break would split the entry in two. The second text would
// even smuggle in 背景序号=5, yet the saved index is 0. The refused value doesn't hold up the other
// keys, which are still added.
TEST_F(SettingsFile, AValueThatCannotBeOneGbkLineKeepsTheLineTheFileHad) {
    for (const char* typed : {"30\xF0\x9F\x98\x80" /* an emoji */, "30\r\n背景序号=5", "30\n"}) {
        SCOPED_TRACE(typed);
        headless::HeadlessRuntime runtime(rt.program_folder());
        Program p(runtime);
        write_settings("[配置]\r\n提醒时间=60\r\n");
        open_settings_window(p);
        ASSERT_TRUE(runtime.tray_action(rt::kTrayShowHide));
        ASSERT_TRUE(runtime.click(*p.settings_window, "按钮_取消"));
        ASSERT_TRUE(runtime.type(*p.settings_window, "编辑框_提醒时间", typed));
        runtime.end_program(0);
        EXPECT_EQ(settings_text(), "[配置]\r\n提醒时间=60\r\n背景序号=0\r\n休息时间=2\r\n开机运行=0\r\n");
    }
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileWholeAndTheProgramEndsWithZero) {
    start("25", "5");
    const std::string before = settings_bytes();
    ASSERT_TRUE(rt.tray_action(rt::kTrayShowHide));
    ASSERT_TRUE(rt.click(settings(), "按钮_取消"));
    ASSERT_TRUE(rt.type(settings(), "编辑框_提醒时间", "90"));
    // Switched on only now, so that the save at exit is what meets the fault.
    rt.file_faults().fail_writes = true;
    ASSERT_TRUE(rt.click(settings(), "按钮_退出"));
    EXPECT_TRUE(rt.program_ended());
    EXPECT_EQ(rt.exit_code(), 0);
    EXPECT_EQ(settings_bytes(), before);
}

}  // namespace
