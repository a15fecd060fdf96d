// Small text helpers shared by the system's code. Byte-wise and ASCII-only, so they are safe on UTF-8
// (whose multi-byte sequences never contain ASCII bytes).
#pragma once

#include <string_view>

// `text` without the ASCII spaces and tabs at either end.
std::string_view trim_spaces(std::string_view text);

// 'A'-'Z' to 'a'-'z'; every other byte as it is.
char ascii_lower(char c);

// Equal when only the case of ASCII letters differs.
bool equals_ascii_nocase(std::string_view a, std::string_view b);
