// The file object on the POSIX calls themselves: the sync at Close, seen and made to fail through
// the C library's fdatasync, a disk that is full (/dev/full), preallocated blocks, a directory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "download/FileIOWin32.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/TestSupport.h"

// Every fdatasync of this test program passes through here, so that a test sees the syncs and can
// make one fail as a dying disk would.
namespace syncspy {
std::atomic<int> calls{0};
std::atomic<int> failWith{0};  // errno for the next syncs to fail with; 0 lets them through
}  // namespace syncspy

extern "C" int fdatasync(int fd) {
    using Real = int (*)(int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
    ++syncspy::calls;
    if (const int error = syncspy::failWith.load(); error != 0) {
        errno = error;
        return -1;
    }
    return real(fd);
}

namespace {

using downloadtest::U16;
using namespace nimbrel;
using testsupport::TempDir;

// What was written is on the disk once Close returns, not only in the page cache.
TEST(FileIOPosixTest, CloseSyncsTheDataToTheDisk) {
    const TempDir dir;
    CFileIOWin32 io;
    ASSERT_EQ(io.Open(U16(dir / "synced").c_str(), kOpenCreateAlways), 0u);
    ASSERT_EQ(io.WriteAt(0, "data", 4, nullptr), 0u);
    const int before = syncspy::calls.load();
    EXPECT_EQ(io.Close(), 0u);
    EXPECT_EQ(syncspy::calls.load(), before + 1);
}

// A sync that fails is a write that failed: the data may never reach the disk.
TEST(FileIOPosixTest, ASyncThatFailsAtCloseIsReported) {
    const TempDir dir;
    struct Case {
        int error;
        uint16_t want;
    };
    for (const Case c : {Case{EIO, kMsgWriteFile}, Case{ENOSPC, kMsgDiskFull}, Case{EINVAL, kMsgSuccess}}) {
        SCOPED_TRACE(c.error);
        CFileIOWin32 io;
        ASSERT_EQ(io.Open(U16(dir / "unsynced").c_str(), kOpenCreateAlways), 0u);
        syncspy::failWith = c.error;
        const nRet result = io.Close();
        syncspy::failWith = 0;
        EXPECT_EQ(MessageIndexOf(result), c.want);
        if (c.want != kMsgSuccess) {
            EXPECT_EQ(SystemErrorOf(result), static_cast<uint32_t>(c.error));
        }
        EXPECT_EQ(MessageIndexOf(io.Close()), kMsgNotInitialized) << "closed all the same";
    }
}

TEST(FileIOPosixTest, SetSizeAllocatesTheBlocks) {
    const TempDir dir;
    const auto file = dir / "sized";
    CFileIOWin32 io;
    ASSERT_EQ(io.Open(U16(file).c_str(), kOpenCreateAlways), 0u);
    constexpr uint64_t kLength = 3 << 20;
    ASSERT_EQ(io.SetSize(kLength), 0u);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_GE(static_cast<uint64_t>(status.st_blocks) * 512, kLength);
}

TEST(FileIOPosixTest, WriteFailuresTellAFullDiskFromOthers) {
    CFileIOWin32 full;
    ASSERT_EQ(full.Open(u"/dev/full", 1), 0u);
    const nRet diskFull = full.Write("x", 1, nullptr);
    EXPECT_EQ(MessageIndexOf(diskFull), kMsgDiskFull);
    EXPECT_EQ(SystemErrorOf(diskFull), static_cast<uint32_t>(ENOSPC));
    EXPECT_EQ(MessageIndexOf(full.WriteAt(0, "x", 1, nullptr)), kMsgDiskFull);

    const TempDir dir;
    CFileIOWin32 directory;
    ASSERT_EQ(directory.Open(U16(dir.path()).c_str(), 0), 0u);
    char buffer[4];
    EXPECT_EQ(MessageIndexOf(directory.Read(buffer, 4, nullptr)), kMsgReadFile);
}

}  // namespace
