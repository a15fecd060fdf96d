#include "runtime/headless/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace headless {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool replace_file(const std::string& path, std::string_view bytes, const FileFaults& faults) {
    const std::string temporary = path + ".tmp";
    std::error_code error;
    // A temporary file left by an earlier run that was cut short goes first.
    fs::remove(temporary, error);
    if (faults.fail_writes)
        return false;
    // A read-only file stays, as on Windows (POSIX would let the rename replace it).
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        return false;

    auto give_up = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return give_up();
        const std::size_t fits = std::min(bytes.size(), faults.disk_space);
        out.write(bytes.data(), static_cast<std::streamsize>(fits));
        out.close();
        if (!out || fits < bytes.size())
            return give_up();  // a short write means the disk is full
    }
    fs::rename(temporary, path, error);
    if (error)
        return give_up();
    return true;
}

}  // namespace headless
