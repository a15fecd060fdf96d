// Whole-file access tests every backend passes: the including file names the backend's namespace as
// file_api first (e.g. `namespace file_api = headless;`).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/temp_folder.h"

namespace {

// Bytes no text conversion may touch: NUL, both line endings, a lone CR, 0x80 and 0xFF.
constexpr char kBinaryBytes[] = "[a]\r\nb=1\n\0\r\x80\xff\x1a end";
// The length is passed because the text holds a NUL, where construction from a pointer alone would
// stop; the -1 leaves out the literal's own terminator.
const std::string kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);

TEST(Files, ReadsWhatIsThere) {
    TempFolder dir;
    // An empty file must give an empty string, not nullopt: the two compare unequal. The odd 17
    // bytes past 3 MiB leave a partial last block for a reader that works in power-of-two chunks.
    const std::string cases[] = {"", "x", kBinary, std::string(3 * 1024 * 1024 + 17, '\xc5')};
    for (const std::string& bytes : cases) {
        dir.write("a.ini", bytes);
        EXPECT_EQ(file_api::read_file(dir.utf8("a.ini")), bytes) << bytes.size() << " bytes";
    }
}

TEST(Files, ReadGivesNothingForAMissingFileOrAFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir.path("folder"));
    EXPECT_EQ(file_api::read_file(dir.utf8("missing.ini")), std::nullopt);
    EXPECT_EQ(file_api::read_file(dir.utf8("no folder/a.ini")), std::nullopt);
    EXPECT_EQ(file_api::read_file(dir.utf8("folder")), std::nullopt);
    EXPECT_EQ(file_api::read_file(""), std::nullopt);
}

TEST(Files, ReplaceCreatesAndReplaces) {
    TempFolder dir;
    const std::string path = dir.utf8("配置.ini");
    // Long and short contents alternate, so a tail left over from the longer file before would
    // show up in the comparison.
    const std::string contents[] = {kBinary, "shorter", "", std::string(2 * 1024 * 1024 + 5, 'x'), "last"};
    for (const std::string& bytes : contents) {
        ASSERT_TRUE(file_api::replace_file(path, bytes)) << bytes.size() << " bytes";
        EXPECT_EQ(dir.read("配置.ini"), bytes);
        EXPECT_EQ(dir.listing(), "配置.ini");  // no temporary file left
    }
}

TEST(Files, ChineseFolderAndFileNames) {
    TempFolder dir;
    std::filesystem::create_directory(dir.path("雀禾 保护"));
    const std::string path = dir.utf8("雀禾 保护/配置.ini");
    ASSERT_TRUE(file_api::replace_file(path, kBinary));
    EXPECT_EQ(file_api::read_file(path), kBinary);
    // Read through TempFolder as well: if replace_file and read_file garbled the name in the same
    // way, the round trip above would still pass.
    EXPECT_EQ(dir.read("雀禾 保护/配置.ini"), kBinary);
}

TEST(Files, AStaleTemporaryFileIsReplaced) {
    TempFolder dir;
    dir.write("a.ini", "old");
    // Longer than the new contents, so reusing this file without truncating it would leave old
    // bytes after "new".
    dir.write("a.ini.tmp", std::string(5000, 'j'));  // left by a run that was cut short
    ASSERT_TRUE(file_api::replace_file(dir.utf8("a.ini"), "new"));
    EXPECT_EQ(dir.read("a.ini"), "new");
    EXPECT_EQ(dir.listing(), "a.ini");
}

TEST(Files, ReplaceFailsIntoAMissingFolder) {
    TempFolder dir;
    EXPECT_FALSE(file_api::replace_file(dir.utf8("no folder/a.ini"), "x"));
    EXPECT_EQ(dir.listing(), "");
}

TEST(Files, ReplaceFailsOverAFolderAndLeavesIt) {
    TempFolder dir;
    std::filesystem::create_directory(dir.path("a.ini"));
    // With a file inside, the test can tell a folder left alone from one removed or made anew.
    dir.write("a.ini/inside", "kept");
    EXPECT_FALSE(file_api::replace_file(dir.utf8("a.ini"), "x"));
    EXPECT_EQ(dir.read("a.ini/inside"), "kept");
    EXPECT_EQ(dir.listing(), "a.ini");
}

TEST(Files, AReadOnlyFileIsNotReplaced) {
    TempFolder dir;
    dir.write("a.ini", "old");
    namespace fs = std::filesystem;
    // On POSIX a rename needs write permission on the folder, not on the file it replaces, so a
    // backend that relies on rename must check the target itself to pass here.
    fs::permissions(dir.path("a.ini"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(file_api::replace_file(dir.utf8("a.ini"), "new"));
    EXPECT_EQ(dir.read("a.ini"), "old");
    EXPECT_EQ(dir.listing(), "a.ini");
    // Windows refuses to delete a read-only file, so the permission is given back before the
    // folder goes. The checks above are EXPECTs, so a failed one still gets here.
    fs::permissions(dir.path("a.ini"), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
