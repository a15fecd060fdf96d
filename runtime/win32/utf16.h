// The one pair of conversions between the system's UTF-8 and the UTF-16 of the W APIs.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace win32
