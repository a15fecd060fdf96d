#include "common/minutes.h"

#include "runtime/runtime.h"

std::int32_t truncate_to_int32(double value) {
    // The range test comes first: converting a double outside int64's range is undefined. NaN fails it too.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(value >= -kTwoTo63 && value < kTwoTo63))
        return 0;
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole));
}

std::int32_t minutes_to_seconds(std::string_view minutes_text) {
    // One double product, so that e.g. 0.7 minutes is exactly 42 s.
    return truncate_to_int32(rt::text_to_number(minutes_text) * 60.0);
}
