// Whole numbers from the settings' number text, wrapped to 32 bits the way the tool always has.
#pragma once

#include <cstdint>
#include <string_view>

// Truncates toward zero to 64 bits and keeps the low 32 bits as a signed number; a value outside the
// 64-bit range (or NaN) gives 0.
std::int32_t truncate_to_int32(double value);

// A number of minutes (text, as rt::text_to_number reads it) as whole seconds: minutes * 60, truncated.
std::int32_t minutes_to_seconds(std::string_view minutes_text);
