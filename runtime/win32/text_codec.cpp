#include "runtime/win32/text_codec.h"

#include <windows.h>

#include <climits>

#include "runtime/win32/utf16.h"

namespace win32 {

namespace {

constexpr UINT kGbk = 936;

// Code page 936 pairs the byte 0xFF with U+F8F5 (a private-use stand-in, no GBK character) in one
// direction only: Wine refuses the byte under MB_ERR_INVALID_CHARS yet writes U+F8F5 as 0xFF. Refusing
// both keeps every Windows version, Wine and the headless codec in agreement, and what is written reads
// back. 0xFF is never a lead or trail byte, so any 0xFF byte is that one.
constexpr char kOneWayByte = '\xFF';
constexpr wchar_t kOneWayChar = 0xF8F5;

}  // namespace

std::optional<std::string> gbk_to_utf8(std::string_view gbk) {
    if (gbk.empty())
        return std::string();
    if (gbk.size() > INT_MAX || gbk.find(kOneWayByte) != std::string_view::npos)
        return std::nullopt;
    const int size = static_cast<int>(gbk.size());
    const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), n) != n)
        return std::nullopt;
    return to_utf8(wide);
}

std::optional<std::string> utf8_to_gbk(std::string_view utf8) {
    const std::optional<std::wstring> wide = to_utf16_checked(utf8);
    if (!wide || wide->find(kOneWayChar) != std::wstring::npos)
        return std::nullopt;
    if (wide->empty())
        return std::string();
    const int size = static_cast<int>(wide->size());
    // WC_NO_BEST_FIT_CHARS: no look-alike stands in for a missing character; the default character would,
    // and its use is reported.
    BOOL used_default = FALSE;
    const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide->data(), size, nullptr, 0, nullptr,
                                      &used_default);
    if (n <= 0 || used_default)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide->data(), size, out.data(), n, nullptr,
                            &used_default) != n ||
        used_default)
        return std::nullopt;
    return out;
}

}  // namespace win32
