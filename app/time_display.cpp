#include "app/time_display.h"

#include "runtime/runtime.h"

namespace {

std::string field(std::int32_t value) {
    // Negative fields get the "0" too: the display has always padded by comparing with 10.
    std::string text = value < 10 ? "0" : "";
    text += std::to_string(value);
    return text;
}

}  // namespace

std::string format_seconds_hms(std::int32_t seconds) {
    // C++ division truncates and the remainder takes the dividend's sign, as the display expects.
    std::int32_t minutes = seconds / 60;
    const std::int32_t secs = seconds % 60;
    std::int32_t hours = 0;
    if (minutes >= 60) {
        hours = minutes / 60;
        minutes %= 60;
    }
    std::string text = field(hours);
    text += ':';
    text += field(minutes);
    text += ':';
    text += field(secs);
    return text;
}

void show_seconds_as_hms(rt::Runtime& runtime, std::int32_t seconds, rt::Window& window,
                         std::string_view control) {
    runtime.set_text(window, control, format_seconds_hms(seconds));
}
