/*
 * Trims and compares text byte by byte; a trimmed result is a view into the caller's text and is
 * valid only as long as that text is.
 */
#include "common/text.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

char ascii_lower(char c) {
    // A plain range test, so the result doesn't depend on the locale as tolower's would.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}
