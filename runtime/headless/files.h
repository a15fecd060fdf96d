// Whole-file access of the headless runtime, on the real file system (tests give it their own folders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace headless {

// Failures a test can ask for, to see that the old file stays whole.
struct FileFaults {
    bool fail_writes = false;           // the temporary file can't be created (e.g. a read-only folder)
    std::size_t disk_space = SIZE_MAX;  // bytes that fit before the disk is full
};

// The whole file; nothing when it can't be read (missing, a folder, no permission).
std::optional<std::string> read_file(const std::string& path);

// Writes `bytes` to `path` + ".tmp" beside it, then renames that over `path`. On any failure the
// temporary file is removed, `path` is left as it was and the result is false. A read-only `path` is
// not replaced.
bool replace_file(const std::string& path, std::string_view bytes, const FileFaults& faults = {});

}  // namespace headless
