// The headless runtime's file access: the shared cases, and the faults a test can ask for.
#include "runtime/headless/files.h"

namespace file_api = headless;

#include "tests/common/file_tests.h"

namespace {

// The new text is twice as long as the old, so 12345 bytes of room runs out after the old size is
// passed, and 19999 on the last byte.
TEST(HeadlessFiles, FaultsLeaveTheOldFileWhole) {
    const std::string old_file(10000, 'o');
    const std::string new_file(20000, 'n');
    const struct {
        const char* name;
        headless::FileFaults faults;
    } cases[] = {
        {"read-only folder", {.fail_writes = true}},
        {"disk full at once", {.disk_space = 0}},
        {"disk full midway", {.disk_space = 12345}},
        {"disk full one byte short", {.disk_space = 19999}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        dir.write("a.ini", old_file);
        EXPECT_FALSE(headless::replace_file(dir.utf8("a.ini"), new_file, c.faults));
        EXPECT_EQ(dir.read("a.ini"), old_file);
        // The listing catches a partly written second file left beside a.ini, which reading a.ini
        // alone would miss.
        EXPECT_EQ(dir.listing(), "a.ini");
    }
}

// The limit is inclusive: five bytes fit a disk_space of 5, and the three old bytes don't count
// against it.
TEST(HeadlessFiles, EnoughDiskSpaceIsNoFault) {
    TempFolder dir;
    dir.write("a.ini", "old");
    EXPECT_TRUE(headless::replace_file(dir.utf8("a.ini"), "12345", {.disk_space = 5}));
    EXPECT_EQ(dir.read("a.ini"), "12345");
}

}  // namespace
