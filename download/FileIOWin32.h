// IFileIO for a file named by a path, on the system's file calls (platform/FileHandle.h). The
// read-only attribute is kept: opening a read-only file for writing makes it writable while the
// file is open and read-only again at Close.
#pragma once

#include <cstdint>

#include "download/FileIO.h"
#include "platform/FileHandle.h"

class CFileIOWin32 final : public IFileIO {
  public:
    CFileIOWin32() = default;
    ~CFileIOWin32() override = default;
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
    platform::FileHandle file_;
};
