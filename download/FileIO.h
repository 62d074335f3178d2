// The program's interface to one open file, with positioned reads and writes. Every operation
// returns a result code; the owner ends an object with Release (or hands it to a FileIOPtr).
#pragma once

#include <cstdint>
#include <memory>

#include "core/ResultCode.h"

namespace nimbrel {
// Origins of Seek.
enum : int32_t { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };
// Modes of Open: read an existing file; read and write an existing file; create new or truncate.
enum : int32_t { kOpenRead = 0, kOpenReadWrite = 1, kOpenCreateAlways = 2 };
}  // namespace nimbrel

class IFileIO {
  public:
    virtual ~IFileIO() = default;
    virtual nRet Open(const char16_t* path, int32_t mode) = 0;
    virtual nRet GetSize(uint64_t* size) = 0;
    virtual nRet SetSize(uint64_t length) = 0;
    virtual nRet Seek(int64_t offset, int32_t origin, uint64_t* position) = 0;
    virtual nRet Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual nRet Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
    virtual nRet ReadAt(int64_t offset, void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual nRet WriteAt(int64_t offset, const void* buffer, uint32_t count, uint32_t* written) = 0;
    virtual nRet Unsupported() = 0;
    virtual nRet Flush() = 0;
    virtual nRet Close() = 0;
    // Ends the object through its virtual destructor.
    virtual void Release() final { delete this; }
};

namespace nimbrel {

struct FileIOReleaser {
    void operator()(IFileIO* file) const { file->Release(); }
};
using FileIOPtr = std::unique_ptr<IFileIO, FileIOReleaser>;

}  // namespace nimbrel
