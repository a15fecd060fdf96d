#include "app/settings_file.h"

#include <vector>

#include "common/text.h"

namespace settings_file {

namespace {

// GBK: a lead byte 0x81-0xFE and a trail byte 0x40-0xFE (but 0x7F) make one character. Trail bytes
// include '[', ']', '\\' and the letters, so the brackets and case are looked at only outside of pairs.
// Line breaks, '=', ';', quotes, spaces and tabs are below 0x40 and never inside a pair.
bool is_lead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool is_trail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}
bool pair_at(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && is_lead(static_cast<unsigned char>(text[i])) &&
           is_trail(static_cast<unsigned char>(text[i + 1]));
}

// Equal names: double-byte characters exactly, single bytes ignoring ASCII case.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        if (pair_at(a, i)) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            i += 2;
        } else {
            if (ascii_lower(a[i]) != ascii_lower(b[i]))
                return false;
            ++i;
        }
    }
    return true;
}

enum class Kind { Other, Section, Key };

struct Line {
    std::size_t begin = 0, content_end = 0, end = 0;  // [content_end, end) is the line ending
    Kind kind = Kind::Other;
    std::string_view name;   // the section's or the key's
    std::string_view value;  // a key's, trimmed, quotes still on
};

Line classify(std::string_view file, std::size_t begin, std::size_t content_end, std::size_t end) {
    Line line;
    line.begin = begin;
    line.content_end = content_end;
    line.end = end;
    const std::string_view text = trim_spaces(file.substr(begin, content_end - begin));
    if (text.empty() || text.front() == ';')
        return line;
    if (text.front() == '[') {
        // The section name runs to the line's last ']' (as the profile functions read it).
        std::size_t close = std::string_view::npos;
        for (std::size_t i = 1; i < text.size(); i += pair_at(text, i) ? 2 : 1) {
            if (text[i] == ']')
                close = i;
        }
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = trim_spaces(text.substr(1, close - 1));
            return line;
        }
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return line;
    line.kind = Kind::Key;
    line.name = trim_spaces(text.substr(0, equals));
    line.value = trim_spaces(text.substr(equals + 1));
    return line;
}

std::vector<Line> split_lines(std::string_view file) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < file.size()) {
        std::size_t content_end = file.find_first_of("\r\n", begin);
        std::size_t end;
        if (content_end == std::string_view::npos) {
            content_end = end = file.size();
        } else if (file[content_end] == '\r' && content_end + 1 < file.size() &&
                   file[content_end + 1] == '\n') {
            end = content_end + 2;
        } else {
            end = content_end + 1;
        }
        lines.push_back(classify(file, begin, content_end, end));
        begin = end;
    }
    return lines;
}

// The lines of the first section named `section`: [first, last) indexes, first being its header; or
// first == lines.size() when there is none.
struct SectionSpan {
    std::size_t first, last;
};
SectionSpan find_section(const std::vector<Line>& lines, std::string_view section) {
    std::size_t first = 0;
    while (first < lines.size() &&
           !(lines[first].kind == Kind::Section && same_name(lines[first].name, section)))
        ++first;
    std::size_t last = first == lines.size() ? first : first + 1;
    while (last < lines.size() && lines[last].kind != Kind::Section)
        ++last;
    return {first, last};
}

std::size_t find_key(const std::vector<Line>& lines, SectionSpan span, std::string_view key) {
    for (std::size_t i = span.first + 1; i < span.last; ++i) {
        if (lines[i].kind == Kind::Key && same_name(lines[i].name, key))
            return i;
    }
    return lines.size();
}

std::string_view line_ending_style(std::string_view file, const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (line.end > line.content_end)
            return file.substr(line.content_end, line.end - line.content_end);
    }
    return "\r\n";
}

std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

}  // namespace

std::optional<std::string> read_value(std::string_view file, std::string_view section, std::string_view key) {
    const std::vector<Line> lines = split_lines(file);
    const SectionSpan span = find_section(lines, section);
    if (span.first == lines.size())
        return std::nullopt;
    const std::size_t found = find_key(lines, span, key);
    if (found == lines.size())
        return std::nullopt;
    return unquoted(lines[found].value);
}

std::string write_value(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value) {
    const std::vector<Line> lines = split_lines(file);
    const std::string_view eol = line_ending_style(file, lines);
    std::string key_line(key);
    key_line += '=';
    key_line += value;
    const SectionSpan span = find_section(lines, section);

    std::string out;
    if (span.first == lines.size()) {
        out = file;
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out += eol;
        out += '[';
        out += section;
        out += ']';
        out += eol;
        out += key_line;
        out += eol;
        return out;
    }

    const std::size_t found = find_key(lines, span, key);
    if (found != lines.size()) {
        const Line& line = lines[found];
        out = file.substr(0, line.begin);
        out += key_line;
        out += file.substr(line.content_end);
        return out;
    }

    std::size_t after = span.first;  // the section's last key line, or its header
    for (std::size_t i = span.first + 1; i < span.last; ++i) {
        if (lines[i].kind == Kind::Key)
            after = i;
    }
    const Line& line = lines[after];
    out = file.substr(0, line.end);
    if (line.end == line.content_end)
        out += eol;  // the file's last line, without an ending
    out += key_line;
    // A lone CR before a line that starts with LF would join it into one CRLF and lose that line.
    out += eol == "\r" && line.end < file.size() && file[line.end] == '\n' ? "\r\n" : eol;
    out += file.substr(line.end);
    return out;
}

}  // namespace settings_file
