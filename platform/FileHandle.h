// One open file, read and written at positions of the caller's choice. A file opened for writing
// that carries the read-only attribute (POSIX: no write permission for its owner) is made writable
// while it is open and read-only again when it closes. Every failure returns false with its reason
// in the last system error (platform/SystemError.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class FileMode {
    kRead,          // an existing file, read only
    kReadWrite,     // an existing file, read and written
    kCreateAlways,  // a new file, or an existing one truncated
};
enum class FileOrigin { kBegin, kCurrent, kEnd };

class FileHandle {
  public:
    FileHandle() = default;
    ~FileHandle();  // closes, ignoring the outcome
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // `path` is UTF-16 without its terminator.
    bool Open(std::u16string_view path, FileMode mode);
    bool IsOpen() const;

    bool Size(uint64_t& size) const;
    // Sets the file's length, preallocated where the file system can, and moves the position there.
    bool SetLength(uint64_t length);
    bool Seek(int64_t offset, FileOrigin origin, uint64_t& position);
    // One read or write at the position, which moves by what was done; fewer bytes than asked for
    // are not a failure.
    bool Read(void* buffer, uint32_t count, uint32_t& done);
    bool Write(const void* buffer, uint32_t count, uint32_t& done);
    // At `offset`, leaving the position alone; safe to call from several threads at once.
    bool ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t& done) const;
    bool WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t& done) const;
    // Hands the written data to the disk, ignoring the outcome.
    void FlushData() const;
    // Syncs the data to the disk, closes and puts the read-only attribute back. Returns 0, or the
    // system error of a sync that failed in a way that may lose data (a file system that cannot
    // sync at all loses nothing). The file is closed either way.
    uint32_t Close();

  private:
    intptr_t handle_ = -1;  // POSIX: a descriptor; Windows: a HANDLE
    // Windows: the position Read, Write and Seek use (POSIX descriptors keep their own).
    [[maybe_unused]] uint64_t position_ = 0;
    bool writable_ = false;        // opened for writing
    std::u16string readOnlyPath_;  // a read-only file made writable for as long as it is open
    uint32_t savedAttributes_ = 0;
};

// Deletes a regular file at `path` (UTF-8) unless it is read-only; anything else (nothing there, a
// folder, a read-only file) is left alone.
void RemoveUnlessReadOnly(const std::string& path);

}  // namespace platform
