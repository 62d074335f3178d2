// IFileIO for a file named by a path, on the POSIX file calls. The read-only attribute is the
// owner's lack of write permission: opening a read-only file for writing grants it while the file
// is open and takes it back at Close.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "download/FileIO.h"

class CFileIOWin32 final : public IFileIO {
  public:
    static constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

    CFileIOWin32() = default;
    ~CFileIOWin32() override;
    CFileIOWin32(const CFileIOWin32&) = delete;
    CFileIOWin32& operator=(const CFileIOWin32&) = delete;

    nRet Open(const char16_t* path, int32_t mode) override;
    nRet GetSize(uint64_t* size) override;
    nRet SetSize(uint64_t length) override;
    nRet Seek(int64_t offset, int32_t origin, uint64_t* position) override;
    nRet Read(void* buffer, uint32_t count, uint32_t* read) override;
    nRet Write(const void* buffer, uint32_t count, uint32_t* written) override;
    nRet ReadAt(int64_t offset, void* buffer, uint32_t count, uint32_t* read) override;
    nRet WriteAt(int64_t offset, const void* buffer, uint32_t count, uint32_t* written) override;
    nRet Unsupported() override;
    nRet Flush() override;
    nRet Close() override;

  private:
    int32_t open_ = 0;
    int fd_ = -1;
    std::u16string path_;           // as Open was given it, shorter than platform::LongestPathUnits()
    uint32_t savedAttributes_ = 0;  // permission bits read by Open in modes 1 and 2
};
