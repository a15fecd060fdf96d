// The one pair of conversions between the system's UTF-8 and the UTF-16 of the W APIs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);
// Nothing when `utf8` isn't valid UTF-8 (to_utf16 puts U+FFFD there instead).
std::optional<std::wstring> to_utf16_checked(std::string_view utf8);

}  // namespace win32
