// The GBK codec of the headless runtime, on glibc's iconv, made to agree with Windows code page 936.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace headless {

// Nothing when the input isn't valid GBK (or, encoding, isn't valid UTF-8 or has a character GBK lacks).
std::optional<std::string> gbk_to_utf8(std::string_view gbk);
std::optional<std::string> utf8_to_gbk(std::string_view utf8);

}  // namespace headless
