// The text rules (numbers, minutes, the time display, trimming), run natively and under Wine: they must
// come out the same with either C library.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "app/time_display.h"
#include "common/minutes.h"
#include "common/text.h"
#include "runtime/runtime.h"

namespace {

using namespace std::string_view_literals;

// Runs fixed tables through the number parser, the minutes conversion, the truncation to 32 bits,
// the time display and the string helpers, and compares exact results. Rows are checked with
// EXPECT, so one failure doesn't hide the later ones. Only the locale test changes state of the
// whole process, and it puts the old locale back on both of its ways out.
constexpr double kInf = std::numeric_limits<double>::infinity();

struct NumberCase {
    std::string_view text;
    double value;
};

// Rows with long digits pin ties to even: 9007199254740993 is 2^53 + 1, halfway between two
// doubles, and goes down to 2^53, while 2^53 + 3 goes up to 2^53 + 4. In "0.0001e310" the exponent
// alone is out of range but the number is not, so range can be judged only after digits and
// exponent are combined.
const NumberCase kNumbers[] = {
    {"", 0.0},
    {"abc", 0.0},
    {"42", 42.0},
    {"  \t 60 分钟", 60.0},
    {"\t-3.5x", -3.5},
    {"+7", 7.0},
    {"00012", 12.0},
    {"1.5.5", 1.5},
    {".5", 0.5},
    {"5.", 5.0},
    {" 1 2", 1.0},
    // Exponents, and an 'e' that isn't one.
    {"1e3", 1000.0},
    {"1E+3", 1000.0},
    {"2.5e-1", 0.25},
    {"1e", 1.0},
    {"1e+", 1.0},
    {"1e-x", 1.0},
    {"2E 3", 2.0},
    // Not numbers here, whatever strtod would say.
    {".", 0.0},
    {"-", 0.0},
    {"+-1", 0.0},
    {"- 1", 0.0},
    {"e5", 0.0},
    {"\n5", 0.0},
    {"\r5", 0.0},
    {"0x10", 0.0},
    {"inf", 0.0},
    {"-infinity", 0.0},
    {"nan", 0.0},
    {"1,5", 1.0},
    {"１２", 0.0},  // fullwidth digits
    // Correctly rounded.
    {"0.1", 0.1},
    {"0.7", 0.7},
    {"9007199254740993", 9007199254740992.0},
    {"9007199254740995", 9007199254740996.0},
    {"123456789012345678901234567890", 1.2345678901234568e29},
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"2.2250738585072009e-308", 2.2250738585072009e-308},  // the largest subnormal
    {"0.0001e310", 1e306},
    {"100000e-310", 1e-305},
    // Out of range: infinity or zero with the sign.
    {"1e400", kInf},
    {"-1e400", -kInf},
    {"1.8e308", kInf},
    {"1e99999999999999999999", kInf},
    {"1e-400", 0.0},
    {"-1e-400", -0.0},
    {"1e-99999999999999999999", 0.0},
    {"0e999999999", 0.0},
    {"-0", -0.0},
};

std::string describe(double d) {
    char buffer[64];
    // 17 significant digits tell any two doubles apart, and %a shows the exact value. Each form
    // takes at most 24 characters here, so 64 bytes hold both.
    std::snprintf(buffer, sizeof buffer, "%.17g (%a)", d, d);
    return buffer;
}

// Needed because == treats 0.0 and -0.0 as equal. memcpy reads the representation without breaking
// the aliasing rules.
std::uint64_t bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

TEST(TextToNumber, Table) {
    for (const NumberCase& c : kNumbers) {
        const double got = rt::text_to_number(c.text);
        // Bit for bit, so the sign of zero and the last digit count.
        EXPECT_EQ(bits(got), bits(c.value))
            << "'" << c.text << "' gave " << describe(got) << ", expected " << describe(c.value);
    }
}

// A locale with a decimal comma must change nothing.
TEST(TextToNumber, IgnoresTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"};
    bool comma = false;
    for (const char* name : names) {
        // An accepted name is not enough: the locale must really use a comma, or the test would
        // prove nothing.
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            comma = true;
            break;
        }
    }
    if (!comma) {
        // The search may have left one of the tried locales set, and GTEST_SKIP returns from the
        // test at once.
        std::setlocale(LC_ALL, before.c_str());
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    const double dot = rt::text_to_number("1.5");
    const double with_comma = rt::text_to_number("1,5");
    // Restored before the checks, so neither their messages nor later tests run under the comma
    // locale.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(dot, 1.5);
    EXPECT_EQ(with_comma, 1.0);
}

TEST(MinutesToSeconds, Table) {
    // A product that fits int64 keeps its low 32 bits: 35791395 * 60 = 2147483700, and less 2^32
    // that is -2147483596. Outside int64 the result is 0, so more minutes can give fewer seconds.
    const struct {
        std::string_view text;
        std::int32_t seconds;
    } cases[] = {
        {"2", 120},
        {"1.5", 90},
        {"0.02", 1},  // 0.02 * 60 is a hair above 1
        {"0.01", 0},  // 0.6 truncated
        {"0.7", 42},  // the double product is exactly 42
        {"-1", -60},
        {"-1.5", -90},
        {"-0.01", 0},               // toward zero
        {"35791395", -2147483596},  // 2147483700 wraps
        {"71582789", 44},           // 4294967340 wraps
        {"", 0},
        {"abc", 0},
        {" 60 分钟", 3600},
        {"1e300", 0},
        {"-1e300", 0},
        {"1e400", 0},                   // infinity
        {"9223372036854775807", 0},     // the product is past int64
        {"153722867280912896", -2048},  // the product is 2^63 - 2048
    };
    for (const auto& c : cases)
        EXPECT_EQ(minutes_to_seconds(c.text), c.seconds) << "'" << c.text << "'";
}

TEST(TruncateToInt32, Table) {
    // Multiples of 2^32 drop out: -2^62 - 2^31 leaves -2^31. The smallest int32 is written
    // -2147483647 - 1 because 2147483648 doesn't fit an int, so a minus before it would apply to a
    // wider type.
    const struct {
        double value;
        std::int32_t result;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, 2147483647},
        {2147483648.0, -2147483647 - 1},
        {4294967296.0 + 7, 7},
        {-4294967296.0 - 7, -7},
        {-0x1p62 - 0x1p31, -2147483647 - 1},
        {std::nextafter(0x1p63, 0.0), -1024},  // the largest double below 2^63
        {0x1p63, 0},                           // not in int64
        {-std::nextafter(0x1p63, 0.0), 1024},
        {-0x1p63, 0},                         // INT64_MIN: its low 32 bits are 0
        {std::nextafter(-0x1p63, -kInf), 0},  // below INT64_MIN
        {kInf, 0},
        {-kInf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncate_to_int32(c.value), c.result) << describe(c.value);
}

TEST(FormatSecondsHms, Table) {
    // Hours have no upper limit and widen the text. Negative counts get no hours, and a part below
    // 10 has a 0 put before its sign: -61 is minute -1 and second -1, so "00:0-1:0-1".
    const struct {
        std::int32_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {1, "00:00:01"},
        {9, "00:00:09"},
        {10, "00:00:10"},
        {59, "00:00:59"},
        {60, "00:01:00"},
        {3599, "00:59:59"},
        {3600, "01:00:00"},
        {36000, "10:00:00"},
        {86399, "23:59:59"},
        {359999, "99:59:59"},
        {360000, "100:00:00"},
        {2147483647, "596523:14:07"},
        {-1, "00:00:0-1"},
        {-61, "00:0-1:0-1"},
        {-3600, "00:0-60:00"},
        {-2147483647 - 1, "00:0-35791394:0-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_seconds_hms(c.seconds), c.text) << c.seconds;
}

TEST(TextHelpers, TrimSpaces) {
    // Only spaces and tabs at the ends go; a line break stays and shields what is inside it.
    const struct {
        std::string_view text, trimmed;
    } cases[] = {
        {"", ""},         {" \t ", ""},       {"a", "a"},         {"  a b\t", "a b"},
        {"\ta\t\t", "a"}, {"\na\r", "\na\r"}, {" 配置 ", "配置"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim_spaces(c.text), c.trimmed) << "'" << c.text << "'";
}

TEST(TextHelpers, EqualsAsciiNocase) {
    // '@' and '`', like '[' and '{', differ only in bit 0x20, just as upper and lower case letters
    // do, so folding that bit without checking for a letter would fail here. The last UTF-8 bytes
    // of é and É differ by the same bit and must stay different too.
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"", "", true},         {"Key", "kEY", true}, {"a", "b", false},      {"ab", "a", false},
        {"@", "`", false},      {"[", "{", false},    {"配置", "配置", true}, {"é", "É", false},
        {"Z9_z", "z9_Z", true}, {"a", "A ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(equals_ascii_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
