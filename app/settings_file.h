// The settings file's text format, on its bytes (GBK), as the Windows profile functions read it:
// "[section]" lines, "key=value" lines, ';' comment lines. Section and key names compare without regard
// to the case of ASCII letters; spaces and tabs around names and values don't count; a value in a pair of
// matching quotes (" or ') loses them. Only the first section of a name counts, and in it the first line
// of a key. Lines end with CRLF, LF or CR; the last one may have no ending.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings_file {

// The key's value; nothing when the section or the key isn't there.
std::optional<std::string> read_value(std::string_view file, std::string_view section, std::string_view key);

// The file with the key set to `value`. The key's line is replaced (keeping its line ending); a missing
// key gets a new line after the section's last key line, a missing section is added at the end. New lines
// end the way the file's first line does (CRLF in a file without line endings), but with CRLF where a lone
// CR would join the LF that follows. Every other byte stays, and so does every other line.
// `value` is written as it is.
std::string write_value(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace settings_file
