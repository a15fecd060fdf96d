// Number text and the whole seconds made from it, against references of their own:
//   - rt::text_to_number is strtod under the "C" locale on the decimal prefix after leading spaces and tabs
//     (sign? digits [. digits] [e sign? digits], at least one digit; hex, inf and nan are no numbers here),
//     bit for bit, whatever the global locale (a decimal-comma one is set when the machine has it);
//   - truncate_to_int32 and minutes_to_seconds: the double truncated toward zero, 0 outside int64's range
//     or for NaN, else its low 32 bits; the minutes times 60.0 in one double product;
//   - format_seconds_hms: "h:m:s" whose fields read back to the count, with minutes and seconds below 60
//     for counts from 0, and no hours for negative counts.
// Input: the whole input is the text; its first 8 bytes are also a double and its first 4 an int32.
#include <locale.h>  // newlocale, strtod_l
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/time_display.h"
#include "common/minutes.h"
#include "runtime/runtime.h"
#include "tests/fuzz/shown.h"

namespace {

locale_t c_locale;

std::string describe(double d) {
    const locale_t before = uselocale(c_locale);  // a decimal point in messages, whatever the global locale
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.17g (%a)", d, d);
    uselocale(before);
    return buffer;
}

[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "numbers_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void check(bool ok, const std::string& what) {
    if (!ok)
        violated(what);
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at the start of `text` after spaces and tabs, sign included; nothing without a digit.
std::optional<std::string> decimal_prefix(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return std::nullopt;
    const std::size_t start = i;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && digit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && digit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && digit(text[j])) {
            while (j < text.size() && digit(text[j]))
                ++j;
            i = j;
        }
    }
    return std::string(text.substr(start, i - start));
}

double reference_number(std::string_view text) {
    const std::optional<std::string> prefix = decimal_prefix(text);
    if (!prefix)
        return 0.0;
    char* end = nullptr;
    const double value = strtod_l(prefix->c_str(), &end, c_locale);
    check(end == prefix->c_str() + prefix->size(), "strtod stopped early in '" + shown(*prefix) + "'");
    return value;
}

std::uint64_t bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Truncation and the low 32 bits by exact double arithmetic, without any integer conversion of a double
// that could be out of range.
std::int32_t reference_truncate(double value) {
    if (!(value >= -0x1p63 && value < 0x1p63))
        return 0;
    double low = std::fmod(std::trunc(value), 0x1p32);  // exact, in (-2^32, 2^32)
    if (low < 0)
        low += 0x1p32;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

std::optional<std::int64_t> whole(std::string_view text) {
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || std::to_string(v) != text)
        return std::nullopt;
    return v;
}

// A field: "0" and the number's text below 10 (so "00" to "09", "0-5"), the plain text from 10 on.
std::optional<std::int64_t> field(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0') {
        const auto v = whole(text.substr(1));
        return v && *v < 10 ? v : std::nullopt;
    }
    const auto v = whole(text);
    return v && *v >= 10 ? v : std::nullopt;
}

void check_hms(std::int32_t seconds) {
    const std::string text = format_seconds_hms(seconds);
    const std::string what = std::to_string(seconds) + " shows as '" + shown(text) + "'";
    const std::size_t a = text.find(':');
    const std::size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    check(b != std::string::npos && text.find(':', b + 1) == std::string::npos, what + ": not h:m:s");
    const auto h = field(std::string_view(text).substr(0, a));
    const auto m = field(std::string_view(text).substr(a + 1, b - a - 1));
    const auto s = field(std::string_view(text).substr(b + 1));
    check(h && m && s, what + ": a field isn't written as the display writes it");
    check(*h * 3600 + *m * 60 + *s == seconds, what + ": reads back as another count");
    if (seconds >= 0) {
        check(*h >= 0 && *m >= 0 && *m < 60 && *s >= 0 && *s < 60, what + ": a field is out of range");
    } else {
        check(*h == 0 && *m <= 0 && *s <= 0 && *s > -60,
              what + ": a negative count has hours or a wrong field");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c_locale)
        violated("no C locale object");
    // A decimal comma in the global locale must change nothing.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name))
            break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const double number = rt::text_to_number(text);
    const double expected = reference_number(text);
    check(bits(number) == bits(expected), "text_to_number('" + shown(text) + "') gave " + describe(number) +
                                              ", expected " + describe(expected));

    const std::int32_t seconds = minutes_to_seconds(text);
    check(seconds == reference_truncate(expected * 60.0),
          "minutes_to_seconds('" + shown(text) + "') gave " + std::to_string(seconds) + ", expected " +
              std::to_string(reference_truncate(expected * 60.0)));
    check(truncate_to_int32(number) == reference_truncate(number),
          "truncate_to_int32(" + describe(number) + ")");
    check_hms(seconds);
    check_hms(truncate_to_int32(number));

    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        check(truncate_to_int32(raw) == reference_truncate(raw),
              "truncate_to_int32(" + describe(raw) + ") gave " + std::to_string(truncate_to_int32(raw)));
    }
    if (size >= sizeof(std::int32_t)) {
        std::int32_t raw;
        std::memcpy(&raw, data, sizeof raw);
        check_hms(raw);
    }
    return 0;
}
