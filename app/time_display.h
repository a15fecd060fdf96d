// The time display: a number of seconds as hours:minutes:seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "h:m:s" with each field below 10 written as "0" and its decimal text, so 0 to 9 get two digits and a
// negative field shows as e.g. "0-1"; hours only take over from 60 minutes on and are not limited.
std::string format_seconds_hms(std::int32_t seconds);

namespace rt {
class Runtime;
class Window;
}  // namespace rt

// Writes the time display of `seconds` as the text of `control` in `window`, and touches nothing else.
void show_seconds_as_hms(rt::Runtime& runtime, std::int32_t seconds, rt::Window& window,
                         std::string_view control);
