// The GBK codec of the Windows runtime: code page 936, whatever the system's own code page is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// Nothing when the input isn't valid GBK (or, encoding, isn't valid UTF-8 or has a character GBK lacks).
std::optional<std::string> gbk_to_utf8(std::string_view gbk);
std::optional<std::string> utf8_to_gbk(std::string_view utf8);

}  // namespace win32
