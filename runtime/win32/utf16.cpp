/*
 * Converts between UTF-8 and UTF-16 in two passes: a call without a buffer returns the length
 * needed, then a second fills a string of that size. Lengths are passed explicitly, so the input
 * needs no terminating null.
 */
#include "runtime/win32/utf16.h"

#include <windows.h>

#include <climits>

namespace win32 {

std::wstring to_utf16(std::string_view utf8) {
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::optional<std::wstring> to_utf16_checked(std::string_view utf8) {
    // Empty text is valid, but the API fails on a length of 0, which would come out as nullopt
    // below.
    if (utf8.empty())
        return std::wstring();
    // The API takes an int length; a larger size wouldn't survive the cast.
    if (utf8.size() > INT_MAX)
        return std::nullopt;
    const int size = static_cast<int>(utf8.size());
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), n) != n)
        return std::nullopt;
    return out;
}

std::string to_utf8(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    // CP_UTF8 requires the last two arguments to be null. The single unit U+20AC gives n = 3.
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace win32
