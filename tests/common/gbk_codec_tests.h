// The GBK codec's tests, run on each backend: the including file names the backend's namespace as
// gbk_codec first (e.g. `namespace gbk_codec = headless;`).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/common/gbk_cases.h"

namespace {

// Checks the codec in both directions on shared tables, then on each single byte, byte pair and
// BMP character. Table tests compare whole optionals, so a refused conversion and an empty string
// stay apart. The two largest sweeps fold their results into one running hash and compare it and a
// count with constants, so no big table is needed here. hex only serves the failure messages.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

TEST(GbkCodec, RoundTripsBothWays) {
    for (const auto& c : gbk_cases::kRoundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk_codec::gbk_to_utf8(c.gbk), std::optional<std::string>(c.utf8));
        EXPECT_EQ(gbk_codec::utf8_to_gbk(c.utf8), std::optional<std::string>(c.gbk));
    }
}

TEST(GbkCodec, LongTextCrossesBufferBoundaries) {
    std::string utf8, gbk;
    // Both strings grow from the same cases in the same order, so they must still convert into
    // each other; a character split wrongly at a buffer's edge would spoil the text from there on.
    for (int i = 0; i < 3000; ++i) {
        for (const auto& c : gbk_cases::kRoundTrips) {
            utf8 += c.utf8;
            gbk += c.gbk;
        }
    }
    EXPECT_EQ(gbk_codec::gbk_to_utf8(gbk), utf8);
    EXPECT_EQ(gbk_codec::utf8_to_gbk(utf8), gbk);
}

TEST(GbkCodec, InvalidGbkGivesNothing) {
    for (const auto& c : gbk_cases::kInvalidGbk) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk_codec::gbk_to_utf8(c.bytes), std::nullopt);
        // Behind whole characters it is just as invalid.
        EXPECT_EQ(gbk_codec::gbk_to_utf8("\xc5\xe4\xd6\xc3 =" + std::string(c.bytes)), std::nullopt);
    }
}

TEST(GbkCodec, TextGbkCannotHoldGivesNothing) {
    for (const auto& c : gbk_cases::kUnencodable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk_codec::utf8_to_gbk(c.bytes), std::nullopt);
        // The encodable start must not come back alone: one character without a GBK code voids the
        // whole result.
        EXPECT_EQ(gbk_codec::utf8_to_gbk("配置 =" + std::string(c.bytes)), std::nullopt);
    }
}

TEST(GbkCodec, SingleBytes) {
    for (int b = 0; b < 256; ++b) {
        // The count constructor matters for b = 0: it gives a string holding one NUL, not an empty
        // one.
        const std::string byte(1, static_cast<char>(b));
        SCOPED_TRACE(hex(byte));
        const std::optional<std::string> decoded = gbk_codec::gbk_to_utf8(byte);
        if (b < 0x80) {
            EXPECT_EQ(decoded, byte);
        } else if (b == 0x80) {
            EXPECT_EQ(decoded, "€");
        } else {
            EXPECT_EQ(decoded, std::nullopt);  // a lead byte without its trail, or 0xFF
        }
    }
}

// Every double-byte code, against code page 936's table (by its hash), and back.
TEST(GbkCodec, EveryDoubleByteCode) {
    int codes = 0;
    std::uint64_t hash = gbk_cases::fnv1a("");
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::optional<std::string> decoded = gbk_codec::gbk_to_utf8(pair);
            // 0x40 to 0xFE without 0x7F is 190 trails for each of 126 leads, so codes should end
            // at 23940.
            const bool valid_trail = trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
            if (!valid_trail) {
                ASSERT_EQ(decoded, std::nullopt) << hex(pair);
                continue;
            }
            // ASSERT, because the lines below dereference decoded.
            ASSERT_TRUE(decoded) << hex(pair);
            ++codes;
            // Chained in loop order, lead then trail; another order gives another hash even when
            // each code decodes correctly.
            hash = gbk_cases::fnv1a(*decoded, hash);
            ASSERT_EQ(gbk_codec::utf8_to_gbk(*decoded), pair) << hex(pair) << "-> " << hex(*decoded);
        }
    }
    EXPECT_EQ(codes, gbk_cases::kDoubleByteCodes);
    EXPECT_EQ(hash, gbk_cases::kDecodedCodesHash);
}

TEST(GbkCodec, EveryBmpCharacter) {
    int encodable = 0;
    std::uint64_t hash = gbk_cases::fnv1a("");
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        // Surrogates are not characters and have no valid UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::optional<std::string> encoded = gbk_codec::utf8_to_gbk(gbk_cases::utf8_of(c));
        if (!encoded) {
            // A character without a code still adds a byte, so the hash also records which ones
            // are missing.
            hash = gbk_cases::fnv1a(std::string(1, '\0'), hash);
            continue;
        }
        ++encodable;
        // The length in front marks where each code ends: a two-byte code adds 2, then its bytes.
        hash = gbk_cases::fnv1a(std::string(1, static_cast<char>(encoded->size())) + *encoded, hash);
    }
    EXPECT_EQ(encodable, gbk_cases::kEncodableCharacters);
    EXPECT_EQ(hash, gbk_cases::kEncodedCharactersHash);
}

}  // namespace
