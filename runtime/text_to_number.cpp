#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "runtime/runtime.h"

namespace rt {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// The number is scanned here and only the scanned span goes to from_chars, which never looks at the
// locale; its own notion of a number (inf, nan, hex) never comes into play.
double text_to_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    const std::size_t start = i;
    std::size_t digits = 0;
    // Decimal order of the first nonzero digit, to tell an overflow from an underflow.
    std::int64_t order = 0;
    bool nonzero_seen = false;
    while (i < text.size() && is_digit(text[i])) {
        if (text[i] != '0')
            nonzero_seen = true;
        if (nonzero_seen)
            ++order;
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            if (!nonzero_seen) {
                if (text[i] != '0')
                    nonzero_seen = true;
                else
                    --order;
            }
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;

    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent_negative = text[j++] == '-';
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) {
                // Saturates far beyond any double's range.
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (exponent_negative)
                exponent = -exponent;
            i = j;
        }
    }

    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != text.data() + i) {
        value = 0.0;  // can't happen for the span scanned above
    }
    return negative ? -value : value;
}

}  // namespace rt
