// Whole-file access of the Windows runtime, for the settings file. Paths are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// The whole file; nothing when it can't be read (missing, a folder, no permission, locked).
std::optional<std::string> read_file(const std::string& path);

// Writes `bytes` to `path` + ".tmp" beside it, flushes it to disk and moves it over `path`. On any
// failure (including a short write on a full disk) the temporary file is removed, `path` is left as it
// was and the result is false. A read-only `path` is not replaced.
bool replace_file(const std::string& path, std::string_view bytes);

}  // namespace win32
