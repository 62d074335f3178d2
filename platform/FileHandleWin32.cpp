// One open file on Windows: CreateFileW, ReadFile and WriteFile at the offsets of an OVERLAPPED on
// a synchronous handle, SetEndOfFile, GetFileSizeEx, and FlushFileBuffers at close. A positioned
// call moves a synchronous handle's own pointer, so Read, Write and Seek keep a position of their
// own and every call names its offset.
#include <windows.h>

#include <bit>

#include "platform/FileHandle.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

HANDLE HandleOf(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

const wchar_t* WidePath(const std::u16string& path) {
    return reinterpret_cast<const wchar_t*>(path.c_str());
}

DWORD DispositionFor(FileMode mode) {
    return mode == FileMode::kCreateAlways ? CREATE_ALWAYS : OPEN_EXISTING;
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

}  // namespace

FileHandle::~FileHandle() {
    if (IsOpen()) Close();
}

bool FileHandle::IsOpen() const {
    return handle_ != -1;
}

bool FileHandle::Open(std::u16string_view path, FileMode mode) {
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::u16string terminated(path);
    const bool writable = mode != FileMode::kRead;
    const DWORD attributes = GetFileAttributesW(WidePath(terminated));
    if (writable && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        readOnlyPath_ = terminated;
        savedAttributes_ = attributes;
        SetFileAttributesW(WidePath(terminated), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    // Others may read and even replace the file meanwhile, as on POSIX systems.
    const HANDLE handle =
        CreateFileW(WidePath(terminated), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, DispositionFor(mode),
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (!readOnlyPath_.empty()) SetFileAttributesW(WidePath(readOnlyPath_), savedAttributes_);
        readOnlyPath_.clear();
        SetLastError(error);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    position_ = 0;
    writable_ = writable;
    return true;
}

bool FileHandle::Size(uint64_t& size) const {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(HandleOf(handle_), &value)) return false;
    size = std::bit_cast<uint64_t>(value);
    return true;
}

// NTFS gives the new length real clusters at once (a file that is not sparse), without writing zeros.
bool FileHandle::SetLength(uint64_t length) {
    const auto distance = std::bit_cast<LARGE_INTEGER>(length);
    if (!SetFilePointerEx(HandleOf(handle_), distance, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(HandleOf(handle_)))
        return false;
    position_ = length;
    return true;
}

bool FileHandle::Seek(int64_t offset, FileOrigin origin, uint64_t& position) {
    int64_t base = 0;
    if (origin == FileOrigin::kCurrent) base = static_cast<int64_t>(position_);
    if (origin == FileOrigin::kEnd) {
        uint64_t size = 0;
        if (!Size(size)) return false;
        base = static_cast<int64_t>(size);
    }
    if (offset < 0 && base + offset < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    position_ = static_cast<uint64_t>(base + offset);
    position = position_;
    return true;
}

bool FileHandle::Read(void* buffer, uint32_t count, uint32_t& done) {
    if (!ReadAt(position_, buffer, count, done)) return false;
    position_ += done;
    return true;
}

bool FileHandle::Write(const void* buffer, uint32_t count, uint32_t& done) {
    if (!WriteAt(position_, buffer, count, done)) return false;
    position_ += done;
    return true;
}

bool FileHandle::ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t& done) const {
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    if (!ReadFile(HandleOf(handle_), buffer, count, &n, &at)) {
        // A synchronous handle says "end of file" as a failure where POSIX reads nothing.
        if (GetLastError() != ERROR_HANDLE_EOF) return false;
        n = 0;
    }
    done = n;
    return true;
}

bool FileHandle::WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t& done) const {
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    if (!WriteFile(HandleOf(handle_), buffer, count, &n, &at)) return false;
    done = n;
    return true;
}

void FileHandle::FlushData() const {
    if (writable_) FlushFileBuffers(HandleOf(handle_));
}

// A handle opened only for reading has nothing to flush (and FlushFileBuffers refuses it); a
// device that can't flush (ERROR_INVALID_FUNCTION) has nothing to lose. Any other failure (an I/O
// error, a full network share) is reported.
uint32_t FileHandle::Close() {
    uint32_t flushError = 0;
    if (writable_ && !FlushFileBuffers(HandleOf(handle_))) {
        const DWORD error = GetLastError();
        if (error != ERROR_INVALID_FUNCTION) flushError = error;
    }
    CloseHandle(HandleOf(handle_));
    handle_ = -1;
    writable_ = false;
    if (!readOnlyPath_.empty()) {
        SetFileAttributesW(WidePath(readOnlyPath_), savedAttributes_);
        readOnlyPath_.clear();
    }
    return flushError;
}

void RemoveUnlessReadOnly(const std::string& path) {
    const auto wide = Utf8ToWide(path);
    if (!wide || wide->empty()) return;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0) DeleteFileW(wide->c_str());
}

}  // namespace platform
