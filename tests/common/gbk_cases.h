// Cases both GBK codecs must pass, so the headless runtime and Windows agree: what code page 936 gives,
// as Wine's MultiByteToWideChar/WideCharToMultiByte(936) do it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gbk_cases {

using namespace std::string_view_literals;

struct RoundTrip {
    const char* name;
    std::string_view utf8;
    std::string_view gbk;
};

inline constexpr RoundTrip kRoundTrips[] = {
    {"empty", ""sv, ""sv},
    {"ascii", "key=value 0123 ~!@#$%^&*()[]\\;'\"<>?"sv, "key=value 0123 ~!@#$%^&*()[]\\;'\"<>?"sv},
    {"control bytes", "\0\t\r\n\x1a\x7f"sv, "\0\t\r\n\x1a\x7f"sv},
    {"section", "配置"sv, "\xc5\xe4\xd6\xc3"sv},
    {"picture key", "背景序号"sv, "\xb1\xb3\xbe\xb0\xd0\xf2\xba\xc5"sv},
    {"work key", "提醒时间"sv, "\xcc\xe1\xd0\xd1\xca\xb1\xbc\xe4"sv},
    {"rest key", "休息时间"sv, "\xd0\xdd\xcf\xa2\xca\xb1\xbc\xe4"sv},
    {"start key", "开机运行"sv, "\xbf\xaa\xbb\xfa\xd4\xcb\xd0\xd0"sv},
    {"mixed lines", "[配置]\r\n提醒时间=60 分钟\r\n"sv,
     "[\xc5\xe4\xd6\xc3]\r\n\xcc\xe1\xd0\xd1\xca\xb1\xbc\xe4=60 \xb7\xd6\xd6\xd3\r\n"sv},
    {"euro is the single byte 0x80", "€"sv, "\x80"sv},
    {"trail bytes [ ] \\", "乕乚乗"sv, "\x81\x5b\x81\x5d\x81\x5c"sv},
    {"trail bytes A and a", "圓坅"sv, "\x88\x41\x88\x61"sv},
    {"first and last double-byte codes", "\u4e02\ufa29"sv, "\x81\x40\xfe\x4f"sv},
    {"ideographic space, fullwidth !", "\u3000！"sv, "\xa1\xa1\xa3\xa1"sv},
    {"latin and symbols", "é·—¤§"sv, "\xa8\xa6\xa1\xa4\xa1\xaa\xa1\xe8\xa1\xec"sv},
    // The codes GBK leaves to users or unassigned are private-use characters, in order.
    {"user area AAA1-AFFE", "\ue000\ue233"sv, "\xaa\xa1\xaf\xfe"sv},
    {"user area F8A1-FEFE", "\ue234\ue4c5"sv, "\xf8\xa1\xfe\xfe"sv},
    {"user area A140-A7A0 around 0x7F", "\ue4c6\ue504\ue505\ue765"sv, "\xa1\x40\xa1\x7e\xa1\x80\xa7\xa0"sv},
    {"unassigned codes", "\ue766\ue76c\ue810\ue815\ue843\ue844\ue864"sv,
     "\xa2\xab\xa2\xe3\xd7\xfa\xfe\x50\xfe\x7e\xfe\x80\xfe\xa0"sv},
};

struct Invalid {
    const char* name;
    std::string_view bytes;
};

// Not GBK: decoding gives nothing.
inline constexpr Invalid kInvalidGbk[] = {
    {"lone lead byte", "\x81"sv},
    {"lead byte at the end", "abc\xc5"sv},
    {"character then a lone lead byte", "\xc5\xe4\xd6"sv},
    {"lead byte then space", "\x81\x20"sv},
    {"lead byte then line break", "\xc5\r\n"sv},
    {"lead byte then '='", "\xc5="sv},
    {"lead byte then 0x7F", "\x81\x7f"sv},
    {"lead byte then 0xFF", "\x81\xff"sv},
    {"0xFF", "\xff"sv},
    {"0xFF inside text",
     "a\xff"
     "b"sv},
};

// Encoding gives nothing: not UTF-8, or a character GBK lacks.
inline constexpr Invalid kUnencodable[] = {
    {"truncated sequence", "\xc3"sv},
    {"truncated character at the end", "配\xe7\xbd"sv},
    {"missing continuation", "\xc3\x28"sv},
    {"lone continuation byte", "\x80"sv},
    {"overlong '/'", "\xc0\xaf"sv},
    {"overlong NUL", "\xe0\x80\x80"sv},
    {"surrogate", "\xed\xa0\x80"sv},
    {"past U+10FFFF", "\xf4\x90\x80\x80"sv},
    {"byte 0xFF", "\xff"sv},
    {"emoji U+1F600", "\xf0\x9f\x98\x80"sv},
    {"emoji amid GBK text", "配\xf0\x9f\x98\x80置"sv},
    {"U+0080", "\xc2\x80"sv},
    {"Hangul", "한"sv},
    {"y with diaeresis", "ÿ"sv},
    {"private use past the GBK codes", "\ue865"sv},
    {"U+F8F5, which Windows writes as the invalid byte 0xFF", "\uf8f5"sv},
};

// Every double-byte code (lead 0x81-0xFE, trail 0x40-0xFE but 0x7F) decodes to one character. This is
// the FNV-1a hash of those characters in UTF-8, in code order, as code page 936 gives them.
inline constexpr int kDoubleByteCodes = 23940;
inline constexpr std::uint64_t kDecodedCodesHash = 0x3cd57d7763027b4bull;
// For U+0001-U+FFFF but the surrogates: a byte 0 where encoding gives nothing, else the length and the
// GBK bytes; FNV-1a hash of it all.
inline constexpr int kEncodableCharacters = 24068;
inline constexpr std::uint64_t kEncodedCharactersHash = 0xfb4fda307c164a1full;

inline std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

inline std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace gbk_cases
