// A fresh folder under the system's temporary folder for one test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Makes a folder on disk in the constructor and deletes it in the destructor, so a test's files
// last as long as the object. Names come in as UTF-8, and path() places them under folder_ for
// reading, writing and lookups. Copying is deleted because two owners would remove the same
// folder.
class TempFolder {
  public:
    TempFolder() {
        // Shared by the whole process, so two folders in one test differ even if the random number
        // repeats.
        static std::atomic<int> counter{0};
        // Null when no test is running, hence the fallback name.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("eye_rest_") + (test ? test->name() : "test") + "_" +
                                 std::to_string(std::random_device{}()) + "_" + std::to_string(counter++);
        folder_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken away the folder's write permission, which would block deleting its
        // entries. Errors are swallowed because an exception leaving a destructor ends the
        // program.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A path inside the folder, from and as UTF-8.
    std::filesystem::path path(std::string_view utf8_name) const {
        // Goes through u8string because a path made from plain char uses the platform's narrow
        // encoding, which need not be UTF-8 on Windows.
        return folder_ / std::filesystem::path(std::u8string(utf8_name.begin(), utf8_name.end()));
    }
    std::string utf8(std::string_view utf8_name) const { return utf8_of(path(utf8_name)); }
    static std::string utf8_of(const std::filesystem::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    }
    const std::filesystem::path& folder() const { return folder_; }

    void write(std::string_view utf8_name, std::string_view bytes) const {
        std::ofstream out(path(utf8_name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed ASSERT returns from write only; the calling test runs on.
        ASSERT_TRUE(out.good()) << utf8(utf8_name);
    }
    std::string read(std::string_view utf8_name) const {
        std::ifstream in(path(utf8_name), std::ios::binary);
        // A file that can't be opened reads as an empty string; exists() tells the two apart.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(std::string_view utf8_name) const { return std::filesystem::exists(path(utf8_name)); }
    // The names in the folder, sorted, joined by '|'.
    std::string listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(utf8_of(entry.path().filename()));
        // Directory iteration has no fixed order.
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& n : names)
            out += (out.empty() ? "" : "|") + n;
        return out;
    }

  private:
    std::filesystem::path folder_;
};
