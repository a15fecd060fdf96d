// The settings file against any bytes: what the program loads from 配置.ini, what its save leaves there,
// and read_value / write_value directly.
//
// Input: the file's bytes; optionally, after a NUL byte, what the user does, in NUL-separated parts:
//   1. the text typed into the work minutes edit, 2. into the rest minutes edit (both as UTF-8; what isn't
//   valid UTF-8 becomes U+FFFD and line breaks are dropped, as a single-line edit can't hold them),
//   3. control bytes: [0] a picture to choose (mod 11; 10 chooses none), [1] how the program ends (mod 3:
//      ended by the runtime, 退出, the session ends first),
//   4-6. a section, key and value for the direct write/read check (any bytes; without them: 配置,
//      提醒时间 and 45).
// An input without a NUL is a file the program only loads and saves; an empty input is no file at all.
//
// What is checked, against a line model of its own (not the code under test):
//   - the load gives the first line of each key in the first [配置] section, trimmed and unquoted, decoded
//     from GBK, or the default when it is missing or not GBK; the picture is its truncated number if it
//     names an item, else none (-1);
//   - the save owns exactly those four lines (plus any it adds, and a [配置] header when the file had
//     none): every other line stays byte for byte, in order (only a last line without ending may gain
//     one); an owned line is "key=value" in GBK, or the line the file had when GBK can't hold the value;
//     added lines end the way the file's first line does;
//   - loading the saved file gives each saved value as the file format reads it back (trimmed, one pair
//     of quotes off), or the earlier value where GBK couldn't hold it;
//   - write_value then read_value gives the value back, a second identical write changes nothing, the
//     line count grows only by the lines added, and the program's four keys keep their values unless they
//     are the key written.
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_file.h"
#include "app/settings_window.h"
#include "common/minutes.h"
#include "common/program.h"
#include "runtime/headless/headless_runtime.h"
#include "runtime/runtime.h"
#include "tests/fuzz/shown.h"

namespace {

namespace fs = std::filesystem;

// GBK bytes of the section and keys (checked with iconv), independent of the codec under test.
constexpr std::string_view kSection = "\xc5\xe4\xd6\xc3";  // 配置
struct Key {
    std::string_view gbk;
    const char* utf8;
};
constexpr Key kPicture{"\xb1\xb3\xbe\xb0\xd0\xf2\xba\xc5", "背景序号"};
constexpr Key kWork{"\xcc\xe1\xd0\xd1\xca\xb1\xbc\xe4", "提醒时间"};
constexpr Key kRest{"\xd0\xdd\xcf\xa2\xca\xb1\xbc\xe4", "休息时间"};
constexpr Key kStart{"\xbf\xaa\xbb\xfa\xd4\xcb\xd0\xd0", "开机运行"};
constexpr Key kKeys[] = {kPicture, kWork, kRest, kStart};
constexpr int kPictureItems = 10;

void remove_folder();

[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "settings_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    remove_folder();  // abort runs no destructors
    std::abort();
}

void check(bool ok, const std::string& what) {
    if (!ok)
        violated(what);
}

std::string shown_value(const std::optional<std::string>& v) {
    return v ? "'" + shown(*v) + "'" : "nothing";
}

// --- The line model

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A value as the format reads it: trimmed, then one pair of matching quotes off.
std::string read_form(std::string_view raw) {
    std::string_view v = trimmed(raw);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

struct ModelLine {
    std::string_view content, ending;
    bool section = false, key = false;
    std::string_view name, raw_value;
};

// A section header starts with '[' and names what lies up to its last ']' that isn't the second byte of
// a double-byte character; a key line has an '='; comments start with ';'.
ModelLine model_line(std::string_view content, std::string_view ending) {
    ModelLine line;
    line.content = content;
    line.ending = ending;
    const std::string_view t = trimmed(content);
    if (t.empty() || t[0] == ';')
        return line;
    if (t[0] == '[') {
        std::size_t close = 0;
        std::size_t i = 1;
        while (i < t.size()) {
            const auto b = static_cast<unsigned char>(t[i]);
            const bool lead = b >= 0x81 && b <= 0xFE;
            const auto next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0u;
            if (lead && next >= 0x40 && next <= 0xFE && next != 0x7F) {
                i += 2;
                continue;
            }
            if (b == ']')
                close = i;
            ++i;
        }
        if (close != 0) {
            line.section = true;
            line.name = trimmed(t.substr(1, close - 1));
            return line;
        }
    }
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.key = true;
    line.name = trimmed(t.substr(0, eq));
    line.raw_value = t.substr(eq + 1);
    return line;
}

std::vector<ModelLine> model_lines(std::string_view file) {
    std::vector<ModelLine> lines;
    std::size_t i = 0;
    while (i < file.size()) {
        std::size_t j = i;
        while (j < file.size() && file[j] != '\r' && file[j] != '\n')
            ++j;
        std::size_t k = j;
        if (k < file.size())
            k += (file[k] == '\r' && k + 1 < file.size() && file[k + 1] == '\n') ? 2 : 1;
        lines.push_back(model_line(file.substr(i, j - i), file.substr(j, k - j)));
        i = k;
    }
    return lines;
}

// Where the four keys live: the header of the first [配置] section and the first line of each key in it.
struct Owned {
    std::optional<std::size_t> header;
    std::optional<std::size_t> key_line[4];
};

// The four names have no ASCII letters, so "the same name" is the same bytes.
Owned owned_lines(const std::vector<ModelLine>& lines) {
    Owned owned;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!owned.header) {
            if (lines[i].section && lines[i].name == kSection)
                owned.header = i;
            continue;
        }
        if (lines[i].section)
            break;
        if (!lines[i].key)
            continue;
        for (int k = 0; k < 4; ++k) {
            if (!owned.key_line[k] && lines[i].name == kKeys[k].gbk)
                owned.key_line[k] = i;
        }
    }
    return owned;
}

// --- Running the program

struct Live {
    std::int32_t picture_index = 0;
    int selection = 0;
    std::string work, rest, start;
};

std::string describe(const Live& l) {
    return "picture " + std::to_string(l.picture_index) + " (selection " + std::to_string(l.selection) +
           "), work '" + shown(l.work) + "', rest '" + shown(l.rest) + "', start '" + shown(l.start) + "'";
}

Live live_values(headless::HeadlessRuntime& rt, Program& p) {
    rt::Window& w = *p.settings_window;
    return {p.picture_index, rt.selection(w, "组合框_图片"), rt.text(w, "编辑框_提醒时间"),
            rt.text(w, "编辑框_休息时间"), p.start_with_system};
}

struct UserActions {
    std::optional<std::string> work, rest;
    int choice = -1;
    int ending = 0;
};

// Strict UTF-8 (no overlongs, surrogates or values past U+10FFFF); anything else becomes U+FFFD. Line
// breaks go: a single-line edit can't hold them.
std::string typed_text(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            if (b0 != '\r' && b0 != '\n')
                out += static_cast<char>(b0);
            ++i;
            continue;
        }
        std::size_t n = b0 >= 0xC2 && b0 <= 0xDF   ? 2
                        : b0 >= 0xE0 && b0 <= 0xEF ? 3
                        : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                   : 0;
        char32_t c = n == 2 ? b0 & 0x1F : n == 3 ? b0 & 0x0F : b0 & 0x07;
        bool ok = n != 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            ok = (b & 0xC0) == 0x80;
            c = c << 6 | (b & 0x3F);
        }
        if (ok) {
            const char32_t minimum = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
            ok = c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        }
        if (ok) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// One folder per process (under TMPDIR, which tools/run_fuzz.sh points into its own work folder), reused
// for every input and removed at exit.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "eye_rest_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            violated("can't make a temporary folder");
        path_ = pattern;
    }
    ~Folder() { remove(); }
    void remove() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
        path_.clear();
    }
    std::string runtime_folder() const { return path_.string() + "/"; }
    fs::path settings() const { return path_ / "配置.ini"; }

  private:
    fs::path path_;
};

Folder* the_folder = nullptr;

Folder& folder() {
    static Folder f;
    the_folder = &f;
    return f;
}

void remove_folder() {
    if (the_folder)
        the_folder->remove();
}

std::optional<std::string> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), {}};
}

// --- The checks

// What the first load must give, from the model.
Live expected_load(const std::vector<ModelLine>& lines, headless::HeadlessRuntime& codec) {
    const Owned owned = owned_lines(lines);
    auto value = [&](int k, const char* fallback) -> std::string {
        if (!owned.key_line[k])
            return fallback;
        const std::optional<std::string> text =
            codec.gbk_to_utf8(read_form(lines[*owned.key_line[k]].raw_value));
        return text ? *text : fallback;
    };
    Live l;
    const std::int32_t index = truncate_to_int32(rt::text_to_number(value(0, "0")));
    l.selection = index >= 0 && index < kPictureItems ? index : -1;
    l.picture_index = l.selection;  // the countdown's start takes the combo's selection
    l.work = value(1, "60");
    l.rest = value(2, "2");
    l.start = value(3, "0");
    return l;
}

void check_same(const Live& got, const Live& expected, const std::string& when) {
    check(got.picture_index == expected.picture_index && got.selection == expected.selection &&
              got.work == expected.work && got.rest == expected.rest && got.start == expected.start,
          when + ":\n  got      " + describe(got) + "\n  expected " + describe(expected));
}

void check_save(std::string_view before, std::string_view after, const Live& saved,
                headless::HeadlessRuntime& codec) {
    const std::vector<ModelLine> old_lines = model_lines(before), new_lines = model_lines(after);
    const Owned old_owned = owned_lines(old_lines), new_owned = owned_lines(new_lines);
    const std::string values[4] = {std::to_string(saved.picture_index), saved.work, saved.rest, saved.start};
    const std::string context = "\n  before " + shown(before) + "\n  after  " + shown(after);

    bool any_written = false;
    for (int k = 0; k < 4; ++k) {
        const std::optional<std::string> gbk = codec.utf8_to_gbk(values[k]);
        any_written |= gbk.has_value();
        const auto& old_line = old_owned.key_line[k];
        const auto& new_line = new_owned.key_line[k];
        const std::string key = kKeys[k].utf8;
        if (gbk) {
            check(new_line && new_lines[*new_line].content == std::string(kKeys[k].gbk) + "=" + *gbk,
                  key + " should be saved as '" + shown(*gbk) + "'" + context);
            if (old_line) {
                check(new_lines[*new_line].ending == old_lines[*old_line].ending ||
                          (*old_line + 1 == old_lines.size() && old_lines[*old_line].ending.empty()),
                      key + ": a replaced line keeps its ending" + context);
            }
        } else if (old_line) {
            check(new_line && new_lines[*new_line].content == old_lines[*old_line].content,
                  key + ": GBK can't hold '" + shown(values[k]) + "', so its line should stay" + context);
        } else {
            check(!new_line,
                  key + ": GBK can't hold '" + shown(values[k]) + "', so no line is added" + context);
        }
    }
    check(old_owned.header || !any_written || new_owned.header, "a [配置] section should be added" + context);

    // Lines the save adds end the way the file's first line does (CRLF without one), or with CRLF where a
    // lone CR would have joined the LF that follows.
    std::string_view style = "\r\n";
    for (const ModelLine& line : old_lines) {
        if (!line.ending.empty()) {
            style = line.ending;
            break;
        }
    }
    std::vector<std::size_t> added;
    if (!old_owned.header && new_owned.header)
        added.push_back(*new_owned.header);
    for (int k = 0; k < 4; ++k) {
        if (!old_owned.key_line[k] && new_owned.key_line[k])
            added.push_back(*new_owned.key_line[k]);
    }
    auto is_added = [&](std::size_t i) { return std::find(added.begin(), added.end(), i) != added.end(); };
    for (std::size_t at : added) {
        const std::string_view ending = new_lines[at].ending;
        std::size_t next = at + 1;
        while (next < new_lines.size() && is_added(next))
            ++next;
        const bool before_lf = next < new_lines.size() && new_lines[next].content.empty() &&
                               !new_lines[next].ending.empty() && new_lines[next].ending[0] == '\n';
        check(ending == style || (style == "\r" && ending == "\r\n" && before_lf),
              "the added line '" + shown(new_lines[at].content) + "' should end with '" + shown(style) +
                  "', not '" + shown(ending) + "'" + context);
    }

    // Every line the save doesn't own, in order, byte for byte.
    auto others = [](const std::vector<ModelLine>& lines, const Owned& owned, bool drop_header) {
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bool ours = drop_header && owned.header == i;
            for (const auto& k : owned.key_line)
                ours |= k == i;
            if (!ours)
                kept.push_back(i);
        }
        return kept;
    };
    const std::vector<std::size_t> old_kept = others(old_lines, old_owned, false);
    const std::vector<std::size_t> new_kept = others(new_lines, new_owned, !old_owned.header);
    check(old_kept.size() == new_kept.size(), "the save should keep " + std::to_string(old_kept.size()) +
                                                  " other lines, it kept " + std::to_string(new_kept.size()) +
                                                  context);
    for (std::size_t n = 0; n < old_kept.size(); ++n) {
        const ModelLine& a = old_lines[old_kept[n]];
        const ModelLine& b = new_lines[new_kept[n]];
        const bool last_without_ending = old_kept[n] + 1 == old_lines.size() && a.ending.empty();
        check(a.content == b.content && (a.ending == b.ending || last_without_ending),
              "other line " + std::to_string(n) + " '" + shown(a.content) + shown(a.ending) + "' became '" +
                  shown(b.content) + shown(b.ending) + "'" + context);
    }
}

// Loading the saved file: each saved value as the format reads it back; where GBK couldn't hold it,
// what the first load gave (the line stayed, or stayed missing).
Live expected_reload(const Live& saved, const Live& loaded, headless::HeadlessRuntime& codec) {
    auto back = [&](const std::string& value, const std::string& before) {
        return codec.utf8_to_gbk(value) ? read_form(value) : before;
    };
    Live l;
    l.picture_index = l.selection = saved.picture_index;  // always a selection, so -1 to 9
    l.work = back(saved.work, loaded.work);
    l.rest = back(saved.rest, loaded.rest);
    l.start = back(saved.start, loaded.start);
    return l;
}

void check_program(std::string_view file, const std::optional<UserActions>& user) {
    Folder& f = folder();
    std::error_code ignored;
    fs::remove(f.settings(), ignored);
    if (!file.empty())
        std::ofstream(f.settings(), std::ios::binary)
            .write(file.data(), static_cast<std::streamsize>(file.size()));

    Live loaded, saved;
    {
        headless::HeadlessRuntime rt(f.runtime_folder());
        Program p(rt);
        open_settings_window(p);
        check(p.settings_window != nullptr, "the settings window should open");
        loaded = live_values(rt, p);
        check_same(loaded, expected_load(model_lines(file), rt), "the load of '" + shown(file) + "'");

        rt::Window& w = *p.settings_window;
        if (user) {
            check(rt.tray_action(rt::kTrayShowHide) && rt.visible(w, ""),
                  "the tray icon should show the window");
            check(rt.click(w, "按钮_取消"), "取消 should be enabled while the countdown runs");
            if (user->work)
                check(rt.type(w, "编辑框_提醒时间", *user->work), "the work edit should take typing");
            if (user->rest)
                check(rt.type(w, "编辑框_休息时间", *user->rest), "the rest edit should take typing");
            if (user->choice >= 0)
                check(rt.choose(w, "组合框_图片", user->choice), "the combo should take a choice");
        }
        saved = live_values(rt, p);
        if (user && user->ending == 1) {
            check(rt.click(w, "按钮_退出"), "退出 should be enabled");
        } else if (user && user->ending == 2) {
            rt.end_session();
            rt.end_program(0);
        } else {
            rt.end_program(0);
        }
        check(rt.program_ended(), "the program should have ended");
    }

    const std::string after = file_bytes(f.settings()).value_or("");
    headless::HeadlessRuntime rt(f.runtime_folder());
    check_save(file, after, saved, rt);
    Program p(rt);
    open_settings_window(p);
    check(p.settings_window != nullptr, "the settings window should open again");
    check_same(live_values(rt, p), expected_reload(saved, loaded, rt),
               "loading the saved '" + shown(after) + "' (saved " + describe(saved) + ")");
    // Not ended: that would save once more, and nothing checks it.
}

// The direct check's domain: no line breaks anywhere; a section that doesn't end inside a double-byte
// character (its ']' would be that character's second byte); a key without '=' that doesn't read as a
// section or a comment; names and value without surrounding spaces; a value not in a pair of quotes.
bool in_domain(std::string_view section, std::string_view key, std::string_view value) {
    for (std::string_view s : {section, key, value}) {
        if (s.find_first_of("\r\n") != std::string_view::npos || trimmed(s) != s)
            return false;
    }
    std::size_t i = 0;
    while (i < section.size()) {
        const auto b = static_cast<unsigned char>(section[i]);
        if (b >= 0x81 && b <= 0xFE) {
            if (i + 1 == section.size())
                return false;
            const auto t = static_cast<unsigned char>(section[i + 1]);
            if (t >= 0x40 && t <= 0xFE && t != 0x7F)
                ++i;
        }
        ++i;
    }
    if (key.find('=') != std::string_view::npos)
        return false;
    if (!key.empty() && (key[0] == '[' || key[0] == ';'))
        return false;
    return read_form(value) == value;
}

void check_read_write(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value) {
    if (!in_domain(section, key, value))
        return;
    const std::string written = settings_file::write_value(file, section, key, value);
    const std::string context = "\n  file    " + shown(file) + "\n  section " + shown(section) +
                                "\n  key     " + shown(key) + "\n  value   " + shown(value) + "\n  written " +
                                shown(written);
    const std::optional<std::string> back = settings_file::read_value(written, section, key);
    check(back == std::string(value), "read_value after write_value gave " + shown_value(back) + context);
    check(settings_file::write_value(written, section, key, value) == written,
          "writing the same value again should change nothing" + context);
    // A replaced line keeps the count; a new key adds its line, a new section its header too.
    const std::size_t lines_before = model_lines(file).size(), lines_after = model_lines(written).size();
    const bool existed = settings_file::read_value(file, section, key).has_value();
    check(existed ? lines_after == lines_before
                  : lines_after == lines_before + 1 || lines_after == lines_before + 2,
          std::to_string(lines_before) + " lines became " + std::to_string(lines_after) + context);
    for (const Key& k : kKeys) {
        if (section == kSection && key == k.gbk)
            continue;
        const auto was = settings_file::read_value(file, kSection, k.gbk);
        const auto now = settings_file::read_value(written, kSection, k.gbk);
        check(was == now, std::string(k.utf8) + " changed from " + shown_value(was) + " to " +
                              shown_value(now) + context);
    }
}

std::vector<std::string_view> split_at_nul(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t nul = s.find('\0');
        parts.push_back(s.substr(0, nul));
        if (nul == std::string_view::npos)
            return parts;
        s.remove_prefix(nul + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> parts = split_at_nul(input);
    const std::string_view file = parts[0];

    std::optional<UserActions> user;
    if (parts.size() > 1) {
        user.emplace();
        user->work = typed_text(parts[1]);
        if (parts.size() > 2)
            user->rest = typed_text(parts[2]);
        if (parts.size() > 3 && !parts[3].empty()) {
            const int c = static_cast<unsigned char>(parts[3][0]) % (kPictureItems + 1);
            user->choice = c < kPictureItems ? c : -1;
            if (parts[3].size() > 1)
                user->ending = static_cast<unsigned char>(parts[3][1]) % 3;
        }
    }
    check_program(file, user);

    if (parts.size() > 6) {
        check_read_write(file, parts[4], parts[5], parts[6]);
    } else {
        check_read_write(file, kSection, kWork.gbk, "45");
    }
    return 0;
}
