/*
 * Reads a whole file into a string and replaces a file by way of a temporary one. Both entry
 * points turn the UTF-8 path into UTF-16 first and give up if that fails or the path is empty.
 * Replacing runs in a fixed order: create the temporary file, write, flush, close, then move, so
 * the target name changes hands only once the new bytes are complete.
 */
#include "runtime/win32/files.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "runtime/win32/utf16.h"

namespace win32 {

namespace {

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Clears the handle even when CloseHandle fails, so the destructor never closes it twice.
    // Closing again returns true.
    bool close() {
        if (!ok())
            return true;
        const bool closed = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// Chunks well below DWORD's range keep each call's count simple.
constexpr DWORD kChunk = 1 << 20;

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // The minimum is taken in size_t before the cast, so a huge size can't be truncated. 2.5
        // MiB goes out as 1 MiB, 1 MiB and 512 KiB.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        DWORD written = 0;
        // A full disk can show up as success with fewer bytes written.
        if (!WriteFile(file, bytes.data(), want, &written, nullptr) || written != want)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

FileHandle create_temporary(const std::wstring& path) {
    auto create = [&] {
        return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    };
    HANDLE handle = create();
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // A stale temporary file that is read-only or hidden refuses CREATE_ALWAYS: clear it away and retry.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        handle = create();
    }
    // FileHandle can't be copied or moved, so it has to be built right in the return statement.
    // The handle may still be invalid; the caller checks ok().
    return FileHandle(handle);
}

}  // namespace

std::optional<std::string> read_file(const std::string& path) {
    const std::optional<std::wstring> wide = to_utf16_checked(path);
    if (!wide || wide->empty())
        return std::nullopt;
    FileHandle file(CreateFileW(wide->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok())
        return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > INT_MAX)
        return std::nullopt;

    // The size only sets the reservation and rejects big files early. The loop reads to the end
    // and checks the limit again, since a file open to other writers can grow meanwhile.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        if (bytes.size() + read > static_cast<std::size_t>(INT_MAX))
            return std::nullopt;
        bytes.append(buffer, read);
    }
    return bytes;
}

bool replace_file(const std::string& path, std::string_view bytes) {
    const std::optional<std::wstring> target = to_utf16_checked(path);
    if (!target || target->empty())
        return false;
    const std::wstring temporary = *target + L".tmp";
    // Windows won't move a file over a read-only one; Wine would, so the check is made here for both.
    const DWORD attributes = GetFileAttributesW(target->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;

    FileHandle file = create_temporary(temporary);
    if (!file.ok())
        return false;
    const bool written = write_all(file.get(), bytes) && FlushFileBuffers(file.get());
    // Closed before the move because the file was opened with no sharing, which would make
    // MoveFileExW fail.
    const bool closed = file.close();
    if (written && closed &&
        MoveFileExW(temporary.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace win32
