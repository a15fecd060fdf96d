// The Windows runtime's file access: the shared cases, and what only Windows has (attributes, locks).
#include "runtime/win32/files.h"

#include <windows.h>

namespace file_api = win32;

#include "tests/common/file_tests.h"

namespace {

// Closes its handle at the end of the scope, so a lock taken in an inner block ends there. A
// failed CreateFileW's INVALID_HANDLE_VALUE is kept for ok() but not closed.
class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    // A copy would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE h_;
};

TEST(Win32Files, AReadOnlyStaleTemporaryFileIsCleared) {
    TempFolder dir;
    dir.write("a.ini", "old");
    dir.write("a.ini.tmp", "stale");
    // DeleteFileW refuses a read-only file, and CREATE_ALWAYS refuses a hidden one unless given
    // that attribute too, so the leftover can't simply be deleted or overwritten.
    ASSERT_TRUE(SetFileAttributesW(dir.path("a.ini.tmp").wstring().c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(win32::replace_file(dir.utf8("a.ini"), "new"));
    EXPECT_EQ(dir.read("a.ini"), "new");
    EXPECT_EQ(dir.listing(), "a.ini");
}

TEST(Win32Files, AFileHeldOpenWithoutSharing) {
    TempFolder dir;
    dir.write("a.ini", "old");
    {
        // Share mode 0 makes other opens fail, even from this process, until the handle closes.
        Handle held(CreateFileW(dir.path("a.ini").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held.ok());
        EXPECT_EQ(win32::read_file(dir.utf8("a.ini")), std::nullopt);
        EXPECT_FALSE(win32::replace_file(dir.utf8("a.ini"), "new"));
        EXPECT_EQ(dir.listing(), "a.ini");
    }
    // Read only after the block, as the lock would refuse this too.
    EXPECT_EQ(dir.read("a.ini"), "old");
}

TEST(Win32Files, APathThatIsNotUtf8) {
    TempFolder dir;
    dir.write("a.ini", "old");
    // The byte 0xFF occurs nowhere in valid UTF-8; the listing shows that no file appeared under a
    // substituted name.
    const std::string bad = dir.utf8("a") + "\xff.ini";
    EXPECT_EQ(win32::read_file(bad), std::nullopt);
    EXPECT_FALSE(win32::replace_file(bad, "x"));
    EXPECT_EQ(dir.listing(), "a.ini");
}

}  // namespace
