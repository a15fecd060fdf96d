// The settings file's text format: what read_value finds and exactly what write_value leaves.
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// GBK bytes (checked with iconv): 配置, 提醒时间, 休息时间.
#define SECTION "\xc5\xe4\xd6\xc3"
// These are macros because adjacent string literals join at compile time, which lets the tables
// spell whole files as "[" SECTION "]". Keeping the pieces in separate literals also ends each \x
// escape at its closing quote; inside one literal, a following letter from a to f or a digit would
// be read as part of the escape.
#define WORK "\xcc\xe1\xd0\xd1\xca\xb1\xbc\xe4"
#define REST "\xd0\xdd\xcf\xa2\xca\xb1\xbc\xe4"
// Characters whose trail byte is '[', ']', '\\': 乕 乚 乗; and 'A' / 'a': 圓 坅.
#define TRAIL_OPEN "\x81\x5b"
// The second byte equals an ASCII ']', so a search that goes byte by byte would end a section name
// in the middle of this character.
#define TRAIL_CLOSE "\x81\x5d"
#define TRAIL_BACKSLASH "\x81\x5c"
// The two trail bytes differ by 0x20, just as 'A' and 'a' do. Folding case byte by byte would make
// these two different characters equal.
#define TRAIL_UPPER_A "\x88\x41"
#define TRAIL_LOWER_A "\x88\x61"
// Not GBK: a lead byte before a space, and 0xFF.
#define NOT_GBK "\x81\x20\xff"

// Makes line endings and non-ASCII bytes visible in failure messages. A backslash byte is printed
// as it is, so the result is for reading and can't be turned back into the bytes without
// ambiguity.
std::string shown(std::string_view bytes) {
    std::string out;
    // Unsigned, since a plain char may be signed: 0x81 would then be negative, and its shifted
    // value no valid index into the digits.
    for (unsigned char b : bytes) {
        if (b == '\r')
            out += "\\r";
        else if (b == '\n')
            out += "\\n";
        else if (b >= 0x20 && b < 0x7F)
            out += static_cast<char>(b);
        else {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            // High half first: 0x81 gives digits 8 and 1.
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

// The quotes keep a key with an empty value, shown as '', apart from a key that wasn't found.
std::string shown_value(const std::optional<std::string>& value) {
    return value ? "'" + shown(*value) + "'" : "nothing";
}

// One lookup and its result. The views point into string literals, which live as long as the
// program, so a row owns no file text.
struct ReadCase {
    const char* name;
    std::string_view file, section, key;
    // Empty optional: no such key in the section. An empty string: the key is there with nothing
    // after its '='.
    std::optional<std::string> value;
};

// Rows fix the reading rules one at a time. Spaces and tabs around names and values are dropped,
// then one matching pair of quotes is taken off, and what was inside keeps its spaces: `" 6 0 "`
// in double quotes reads as ` 6 0 `. The first section of a name is the only one searched, even
// when the key is missing there and present in a later one. The write test below goes through
// these rows too, so each file here must also be one that can be written to.
const ReadCase kReads[] = {
    {"empty file", "", SECTION, WORK, std::nullopt},
    {"one key", "[" SECTION "]\r\n" WORK "=60\r\n", SECTION, WORK, "60"},
    {"key among others", "[" SECTION "]\r\n" REST "=2\r\n" WORK "=60\r\n", SECTION, REST, "2"},
    {"missing key", "[" SECTION "]\r\n" REST "=2\r\n", SECTION, WORK, std::nullopt},
    {"no section", WORK "=60\r\n", SECTION, WORK, std::nullopt},
    {"key before the section doesn't count", WORK "=1\r\n[" SECTION "]\r\n", SECTION, WORK, std::nullopt},
    {"other sections and comments",
     "; " WORK "=0\r\n[other]\r\n" WORK "=1\r\n[" SECTION "]\r\n;" WORK "=2\r\n  ; " WORK "=3\r\n" WORK
     "=4\r\n[after]\r\n" WORK "=5",
     SECTION, WORK, "4"},
    {"key only in a later section", "[" SECTION "]\r\nx=1\r\n[other]\r\n" WORK "=1\r\n", SECTION, WORK,
     std::nullopt},
    {"first of duplicate keys", "[" SECTION "]\r\n" WORK "=1\r\n" WORK "=2\r\n", SECTION, WORK, "1"},
    {"only the first of duplicate sections", "[s]\r\na=1\r\n[s]\r\nk=2\r\n", "s", "k", std::nullopt},
    {"first of duplicate sections wins", "[s]\r\nk=1\r\n[s]\r\nk=2\r\n", "s", "k", "1"},
    {"spaces and tabs", "  [ \t" SECTION " ]  \r\n \t" WORK " \t=  6 0 \t\r\n", SECTION, WORK, "6 0"},
    {"LF", "[s]\nk=1\nj=2\n", "s", "j", "2"},
    {"CR", "[s]\rk=1\rj=2\r", "s", "j", "2"},
    {"no final line break", "[s]\r\nk=1", "s", "k", "1"},
    {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
    {"'=' in the value", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
    {"no comments after a value", "[s]\r\nk=1 ;c\r\n", "s", "k", "1 ;c"},
    {"text after the section's ']'", "[s] ;c\r\nk=1\r\n", "s", "k", "1"},
    {"section name to the last ']'", "[a]b]\r\nk=1\r\n", "a]b", "k", "1"},
    {"'[' without ']' is no section", "[s\r\nk=1\r\n", "s", "k", std::nullopt},
    {"a line without '=' is no key", "[s]\r\nk\r\nk=2\r\n", "s", "k", "2"},
    {"longer key", "[s]\r\nkk=1\r\n", "s", "k", std::nullopt},
    {"empty section name", "[]\r\nk=1\r\n", "", "k", "1"},
    {"ASCII case", "[Config]\r\nKey=1\r\n", "CONFIG", "kEY", "1"},
    {"double quotes", "[s]\r\nk=\" 6 0 \"\r\n", "s", "k", " 6 0 "},
    {"single quotes", "[s]\r\nk='x'\r\n", "s", "k", "x"},
    {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
    {"a lone quote", "[s]\r\nk=\"\r\n", "s", "k", "\""},
    {"unmatched quotes", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
    {"quote inside", "[s]\r\nk=a\"b\"\r\n", "s", "k", "a\"b\""},
    // GBK trail bytes that look like ASCII.
    {"value with trail bytes [ ] \\",
     "[" SECTION "]\r\n" WORK "=" TRAIL_OPEN TRAIL_CLOSE TRAIL_BACKSLASH "\r\n", SECTION, WORK,
     TRAIL_OPEN TRAIL_CLOSE TRAIL_BACKSLASH},
    {"section name ending in a ']' trail byte", "[" TRAIL_CLOSE "]\r\nk=1\r\n", TRAIL_CLOSE, "k", "1"},
    {"']' trail byte after the real one", "[s]" TRAIL_CLOSE "\r\nk=1\r\n", "s", "k", "1"},
    {"trail 'A' is not trail 'a'", "[s]\r\n" TRAIL_LOWER_A "=1\r\n", "s", TRAIL_UPPER_A, std::nullopt},
    {"trail 'a' matches only itself", "[s]\r\n" TRAIL_UPPER_A "=1\r\n" TRAIL_LOWER_A "=2\r\n", "s",
     TRAIL_LOWER_A, "2"},
    {"invalid GBK on other lines",
     NOT_GBK "\r\n[" SECTION "]\r\n" NOT_GBK "=" NOT_GBK "\r\n" WORK "=5\r\n" NOT_GBK, SECTION, WORK, "5"},
    {"invalid GBK value as it is", "[s]\r\nk=" NOT_GBK "\r\n", "s", "k", NOT_GBK},
};

TEST(SettingsFileRead, Table) {
    // EXPECT rather than ASSERT inside, so one run reports all failing rows.
    for (const ReadCase& c : kReads) {
        const std::optional<std::string> got = settings_file::read_value(c.file, c.section, c.key);
        EXPECT_EQ(got, c.value) << c.name << ": got " << shown_value(got) << ", expected "
                                << shown_value(c.value);
    }
}

// Outside the table: the section asked for is a lone lead byte, which no GBK text has, so it can't be
// read back once written.
TEST(SettingsFileRead, TrailByteDoesNotCloseASection) {
    // The header holds '[', 0x81 and 0x5D before the line ends. Taking 0x5D for the closing
    // bracket would give a section named 0x81, and this lookup would find "1".
    EXPECT_EQ(settings_file::read_value("[" TRAIL_CLOSE "\r\nk=1\r\n", "\x81", "k"), std::nullopt);
}

// `expected` is the whole file after the write, so a row also fails when bytes outside the written
// line change.
struct WriteCase {
    const char* name;
    std::string_view file, section, key, value, expected;
};

// A replaced line keeps its own ending, or its lack of one. A new key goes below the section's
// last key line, or below the header if there is none, ahead of trailing comments and blank lines.
// New lines take the style of the file's first line ending, CRLF if it has none. The exception is
// the row with "\r\n\nb": the style is CR, but a CR put before the lone LF would merge with it
// into one CRLF and swallow the blank line, so CRLF is written instead.
const WriteCase kWrites[] = {
    {"empty file", "", SECTION, WORK, "60", "[" SECTION "]\r\n" WORK "=60\r\n"},
    {"replace", "[" SECTION "]\r\n" WORK "=60\r\n" REST "=2\r\n", SECTION, WORK, "30",
     "[" SECTION "]\r\n" WORK "=30\r\n" REST "=2\r\n"},
    {"replace keeps that line's ending", "[s]\nk=1\r\nj=2\n", "s", "k", "9", "[s]\nk=9\r\nj=2\n"},
    {"replace the line's spacing and case, nothing else", "[s]\r\n  K = 1 \r\nj = 2\r\n", "s", "k", "9",
     "[s]\r\nk=9\r\nj = 2\r\n"},
    {"replace the first of duplicates", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "9", "[s]\r\nk=9\r\nk=2\r\n"},
    {"replace the last line", "[s]\r\nk=1", "s", "k", "9", "[s]\r\nk=9"},
    {"replace with an empty value", "[s]\r\nk=1\r\n", "s", "k", "", "[s]\r\nk=\r\n"},
    {"new key after the last key line", "[s]\r\na=1\r\n; note\r\n\r\n[t]\r\nb=2\r\n", "s", "k", "9",
     "[s]\r\na=1\r\nk=9\r\n; note\r\n\r\n[t]\r\nb=2\r\n"},
    {"new key in an empty section", "[s]\r\n\r\n[t]\r\n", "s", "k", "9", "[s]\r\nk=9\r\n\r\n[t]\r\n"},
    {"new key after a last line without ending", "[s]\r\na=1", "s", "k", "9", "[s]\r\na=1\r\nk=9\r\n"},
    {"new key after a header without ending", "[s]", "s", "k", "9", "[s]\r\nk=9\r\n"},
    {"new key, LF file", "[s]\na=1\n", "s", "k", "9", "[s]\na=1\nk=9\n"},
    {"new key, CR file", "[s]\ra=1\r", "s", "k", "9", "[s]\ra=1\rk=9\r"},
    {"new key in the first of duplicate sections", "[s]\r\na=1\r\n[s]\r\nk=1\r\n", "s", "k", "9",
     "[s]\r\na=1\r\nk=9\r\n[s]\r\nk=1\r\n"},
    {"new section at the end", "[t]\r\nb=2\r\n", "s", "k", "9", "[t]\r\nb=2\r\n[s]\r\nk=9\r\n"},
    {"new section after a last line without ending", "[t]\nb=2", "s", "k", "9", "[t]\nb=2\n[s]\nk=9\n"},
    {"new section, CRLF in a file without line endings", "; x", "s", "k", "9", "; x\r\n[s]\r\nk=9\r\n"},
    {"a key outside sections doesn't count", "k=1\r\n", "s", "k", "9", "k=1\r\n[s]\r\nk=9\r\n"},
    {"style from the first line ending", "a\nb\r\n", "s", "k", "9", "a\nb\r\n[s]\nk=9\n"},
    {"a new CR line doesn't join a following LF-only line", "[s]\ra=1\r\n\nb\r", "s", "k", "9",
     "[s]\ra=1\r\nk=9\r\n\nb\r"},
    {"ASCII case", "[S]\r\nK=1\r\n", "s", "k", "9", "[S]\r\nk=9\r\n"},
    {"value with trail bytes [ ] \\", "[" SECTION "]\r\n" WORK "=1\r\n", SECTION, WORK,
     TRAIL_OPEN TRAIL_CLOSE TRAIL_BACKSLASH,
     "[" SECTION "]\r\n" WORK "=" TRAIL_OPEN TRAIL_CLOSE TRAIL_BACKSLASH "\r\n"},
    {"section ending in a ']' trail byte", "[" TRAIL_CLOSE "]\r\nk=1\r\n", TRAIL_CLOSE, "k", "9",
     "[" TRAIL_CLOSE "]\r\nk=9\r\n"},
    {"a ']' trail byte doesn't close a section", "[" TRAIL_CLOSE "\r\nk=1\r\n", "\x81", "k", "9",
     "[" TRAIL_CLOSE "\r\nk=1\r\n[\x81]\r\nk=9\r\n"},
    {"trail 'A' is not trail 'a'", "[s]\r\n" TRAIL_LOWER_A "=1\r\n", "s", TRAIL_UPPER_A, "9",
     "[s]\r\n" TRAIL_LOWER_A "=1\r\n" TRAIL_UPPER_A "=9\r\n"},
    {"invalid GBK on other lines stays", NOT_GBK "\r\n[" SECTION "]\r\n" NOT_GBK "\r\n" WORK "=1\r\n" NOT_GBK,
     SECTION, WORK, "2", NOT_GBK "\r\n[" SECTION "]\r\n" NOT_GBK "\r\n" WORK "=2\r\n" NOT_GBK},
};

TEST(SettingsFileWrite, Table) {
    for (const WriteCase& c : kWrites) {
        const std::string got = settings_file::write_value(c.file, c.section, c.key, c.value);
        // Both texts go through shown(), as two files that differ only in CR and LF would look
        // alike when printed raw.
        EXPECT_EQ(got, c.expected) << c.name << ":\n  got      " << shown(got) << "\n  expected "
                                   << shown(c.expected);
    }
}

// Whatever the file, the value written is the value read, and every other key keeps its value.
TEST(SettingsFileWrite, ReadsBackAndLeavesOtherKeys) {
    // No value starts or ends with a space, tab or quote, which reading could strip, so each can
    // come back byte for byte. The space in the third is followed by a two-byte character, and the
    // one in the last lies between two invalid bytes.
    const std::string_view values[] = {"0", "", "60 " TRAIL_CLOSE, NOT_GBK};
    for (const ReadCase& c : kReads) {
        for (std::string_view value : values) {
            // Rows whose key is found take the replacing path; those expecting nothing make
            // write_value add a key line, and a section too where the file has none of that name.
            const std::string written = settings_file::write_value(c.file, c.section, c.key, value);
            // An empty optional never equals a string, so a key that can't be found fails here
            // even when the value written was empty.
            EXPECT_EQ(settings_file::read_value(written, c.section, c.key), std::string(value))
                << c.name << " <- " << shown(value) << ": " << shown(written);
            for (const ReadCase& other : kReads) {
                if (other.file != c.file || (other.section == c.section && other.key == c.key))
                    continue;
                EXPECT_EQ(settings_file::read_value(written, other.section, other.key),
                          settings_file::read_value(c.file, other.section, other.key))
                    << c.name << " <- " << shown(value) << ", then " << other.name;
            }
        }
    }
}

// The program's save: its four keys in a new file.
TEST(SettingsFileWrite, FourKeysIntoANewFile) {
    // Each call gets the text the last one returned. The first creates the section in the empty
    // file; the others add their key below the last key line, so the keys end up in the order of
    // the calls.
    std::string file;
    file = settings_file::write_value(file, SECTION, "\xb1\xb3\xbe\xb0\xd0\xf2\xba\xc5", "0");
    file = settings_file::write_value(file, SECTION, WORK, "60");
    file = settings_file::write_value(file, SECTION, REST, "2");
    file = settings_file::write_value(file, SECTION, "\xbf\xaa\xbb\xfa\xd4\xcb\xd0\xd0", "0");
    // The '=' right after each key's last \x escape isn't a hex digit, so the escape ends there
    // and the literal needs no split.
    EXPECT_EQ(shown(file), shown("[" SECTION "]\r\n\xb1\xb3\xbe\xb0\xd0\xf2\xba\xc5=0\r\n" WORK "=60\r\n" REST
                                 "=2\r\n\xbf\xaa\xbb\xfa\xd4\xcb\xd0\xd0=0\r\n"));
}

}  // namespace
