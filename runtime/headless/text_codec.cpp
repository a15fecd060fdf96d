// GBK through glibc's iconv, plus what code page 936 has and glibc's GBK lacks: Windows gives every
// double-byte code glibc leaves undefined a private-use character, in order, from U+E000 to U+E864 (the
// user-defined areas AAA1-AFFE, F8A1-FEFE, A140-A7A0, then the remaining unassigned codes). Those are
// mapped here; everything else goes to iconv. Both sides agree on 0x80 (the euro sign) and reject 0xFF.
#include "runtime/headless/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace headless {

namespace {

// The unassigned codes outside the three user-defined areas, in code order; each run stays within one
// lead byte and one side of trail 0x7F.
struct CodeRun {
    std::uint16_t first, last;
};
constexpr CodeRun kUnassignedRuns[] = {
    {0xA2AB, 0xA2B0}, {0xA2E3, 0xA2E4}, {0xA2EF, 0xA2F0}, {0xA2FD, 0xA2FE}, {0xA4F4, 0xA4FE},
    {0xA5F7, 0xA5FE}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA6DF}, {0xA6EC, 0xA6ED}, {0xA6F3, 0xA6F3},
    {0xA6F6, 0xA6FE}, {0xA7C2, 0xA7D0}, {0xA7F2, 0xA7FE}, {0xA896, 0xA8A0}, {0xA8BC, 0xA8BC},
    {0xA8BF, 0xA8BF}, {0xA8C1, 0xA8C4}, {0xA8EA, 0xA8FE}, {0xA958, 0xA958}, {0xA95B, 0xA95B},
    {0xA95D, 0xA95F}, {0xA989, 0xA995}, {0xA997, 0xA9A3}, {0xA9F0, 0xA9FE}, {0xD7FA, 0xD7FE},
    {0xFE50, 0xFE7E}, {0xFE80, 0xFEA0},
};

constexpr char32_t kAreaA = 0xE000;  // AAA1-AFFE: 6 rows of 94
constexpr char32_t kAreaB = 0xE234;  // F8A1-FEFE: 7 rows of 94
constexpr char32_t kAreaC = 0xE4C6;  // A140-A7A0: 7 rows of 96 (trail 0x7F is never used)
constexpr char32_t kAreaD = 0xE766;  // kUnassignedRuns
constexpr char32_t kLastPrivate = 0xE864;

// The private-use character code page 936 gives a code glibc doesn't know, or 0.
char32_t private_use_for(unsigned lead, unsigned trail) {
    if (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1 && trail <= 0xFE)
        return kAreaA + (lead - 0xAA) * 94 + (trail - 0xA1);
    if (lead >= 0xF8 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE)
        return kAreaB + (lead - 0xF8) * 94 + (trail - 0xA1);
    if (lead >= 0xA1 && lead <= 0xA7 && trail >= 0x40 && trail <= 0xA0)
        return kAreaC + (lead - 0xA1) * 96 + (trail - 0x40 - (trail > 0x7F ? 1 : 0));
    const unsigned code = lead << 8 | trail;
    char32_t next = kAreaD;
    for (const CodeRun& run : kUnassignedRuns) {
        if (code >= run.first && code <= run.last)
            return next + (code - run.first);
        next += run.last - run.first + 1;
    }
    return 0;
}

// The double-byte code of a private-use character of code page 936, or 0.
unsigned code_for_private_use(char32_t c) {
    if (c < kAreaA || c > kLastPrivate)
        return 0;
    if (c < kAreaB)
        return (0xAA + (c - kAreaA) / 94) << 8 | (0xA1 + (c - kAreaA) % 94);
    if (c < kAreaC)
        return (0xF8 + (c - kAreaB) / 94) << 8 | (0xA1 + (c - kAreaB) % 94);
    if (c < kAreaD) {
        unsigned trail = 0x40 + (c - kAreaC) % 96;
        if (trail >= 0x7F)
            ++trail;
        return (0xA1 + (c - kAreaC) / 96) << 8 | trail;
    }
    char32_t next = kAreaD;
    for (const CodeRun& run : kUnassignedRuns) {
        const unsigned size = run.last - run.first + 1;
        if (c < next + size)
            return run.first + (c - next);
        next += size;
    }
    return 0;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One strictly valid UTF-8 sequence at `text[i]` (no overlong forms, surrogates or values past U+10FFFF):
// its length, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned b0 = byte(i);
    std::size_t length;
    char32_t minimum;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in` onto `out`; false on any invalid or unmappable input.
    bool append(std::string_view in, std::string& out) {
        if (in.empty())
            return true;
        char* in_ptr = const_cast<char*>(in.data());  // iconv's signature; it doesn't write there
        std::size_t in_left = in.size();
        char buffer[1024];
        while (in_left > 0) {
            char* out_ptr = buffer;
            std::size_t out_left = sizeof buffer;
            const std::size_t result = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
            out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
            if (result == static_cast<std::size_t>(-1)) {
                if (errno != E2BIG)
                    return false;
            } else if (result != 0) {
                return false;  // an approximated ("irreversible") conversion is not GBK text
            }
        }
        // Stateless encodings leave nothing pending, but a truncated sequence would.
        char* out_ptr = buffer;
        std::size_t out_left = sizeof buffer;
        if (iconv(cd_, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1))
            return false;
        out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
        return true;
    }

  private:
    iconv_t cd_;
};

bool is_trail(unsigned b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

}  // namespace

std::optional<std::string> gbk_to_utf8(std::string_view gbk) {
    Converter iconv_gbk("UTF-8", "GBK");
    if (!iconv_gbk.ok())
        return std::nullopt;
    std::string out;
    std::size_t run_start = 0;  // the bytes from here on go to iconv
    std::size_t i = 0;
    while (i < gbk.size()) {
        const unsigned lead = static_cast<unsigned char>(gbk[i]);
        if (lead <= 0x80) {  // ASCII, and 0x80 for the euro sign
            ++i;
            continue;
        }
        if (lead == 0xFF || i + 1 == gbk.size())
            return std::nullopt;
        const unsigned trail = static_cast<unsigned char>(gbk[i + 1]);
        if (!is_trail(trail))
            return std::nullopt;
        if (const char32_t c = private_use_for(lead, trail)) {
            if (!iconv_gbk.append(gbk.substr(run_start, i - run_start), out))
                return std::nullopt;
            append_utf8(out, c);
            run_start = i + 2;
        }
        i += 2;
    }
    if (!iconv_gbk.append(gbk.substr(run_start), out))
        return std::nullopt;
    return out;
}

std::optional<std::string> utf8_to_gbk(std::string_view utf8) {
    Converter iconv_gbk("GBK", "UTF-8");
    if (!iconv_gbk.ok())
        return std::nullopt;
    std::string out;
    std::size_t run_start = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        const std::size_t length = utf8_sequence(utf8, i, c);
        if (length == 0)
            return std::nullopt;
        if (const unsigned code = code_for_private_use(c)) {
            if (!iconv_gbk.append(utf8.substr(run_start, i - run_start), out))
                return std::nullopt;
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            run_start = i + length;
        }
        i += length;
    }
    if (!iconv_gbk.append(utf8.substr(run_start), out))
        return std::nullopt;
    return out;
}

}  // namespace headless
