/*
 * Checks CFileIOWin32 in a fresh TempDir per test, comparing results by message index and, where
 * it matters, by the system error. The tests open by mode number over existing, missing and
 * read-only files, and watch the read-only attribute being lifted while open and put back at Close
 * or when a FileIOPtr releases an open file. They also cover long paths, calls on a closed object,
 * bad arguments, positioned reads and writes, offsets past 4 GiB, SetSize and writes through a
 * handle opened for reading.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "download/FileIOWin32.h"
#include "platform/PathLimits.h"
#include "platform/SystemError.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using downloadtest::U16;
using namespace nimbrel;
using testsupport::TempDir;

// Unsigned 64-bit so that 5 * kGiB + 4 can't overflow.
constexpr uint64_t kGiB = uint64_t{1} << 30;

namespace fs = testsupport::fs;

// The read-only attribute as the standard library sees it (POSIX: the owner's write permission).
bool IsReadOnly(const fs::path& file) {
    // A status that can't be read, as for a missing file, counts as not read-only.
    std::error_code error;
    const auto status = fs::status(file, error);
    return !error && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

uint64_t Position(IFileIO& file) {
    // Seeking by 0 from the current position reports it without moving it; a failed seek is a test
    // failure and gives 0.
    uint64_t position = 0;
    EXPECT_EQ(file.Seek(0, kSeekCurrent, &position), 0u);
    return position;
}

class FileIOTest : public ::testing::Test {
  protected:
    testsupport::fs::path Existing(const std::string& name, const std::string& content, bool readOnly) {
        const auto file = dir_ / name;
        testsupport::WriteFile(file, content);
        if (readOnly)
            fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        return file;
    }
    FileIOPtr OpenOrFail(const testsupport::fs::path& file, int32_t mode) {
        // The object is returned even when Open fails, so the test goes on with the failure
        // recorded.
        FileIOPtr io(new CFileIOWin32);
        EXPECT_EQ(io->Open(U16(file).c_str(), mode), 0u);
        return io;
    }

    TempDir dir_;
};

TEST_F(FileIOTest, OpenByModeAndReadOnlyAttribute) {
    struct Case {
        const char* name;
        int32_t mode;
        bool exists, readOnly;
        uint16_t want;
        bool writableWhileOpen, readOnlyAfterClose;
        uint64_t sizeWhileOpen;
    };
    // want is the expected message index, 0 for success; writableWhileOpen is whether the file is
    // not read-only while open; sizeWhileOpen is 0 where mode 2 truncates or creates, and 5, the
    // length of "hello", where modes 0 and 1 keep the content; mode 3 fails even on an existing
    // file.
    constexpr Case kCases[] = {
        {"mode 2 truncates a read-only file", 2, true, true, 0, true, true, 0},
        {"mode 2 creates a missing file", 2, false, false, 0, true, false, 0},
        {"mode 2 truncates a writable file", 2, true, false, 0, true, false, 0},
        {"mode 1 writes a read-only file", 1, true, true, 0, true, true, 5},
        {"mode 0 leaves a read-only file alone", 0, true, true, 0, false, true, 5},
        {"mode 0 on a missing file", 0, false, false, kMsgOpenFile, false, false, 0},
        {"mode 1 on a missing file", 1, false, false, kMsgOpenFile, false, false, 0},
        {"mode 3", 3, true, false, kMsgOpenFile, false, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = dir_ / c.name;
        if (c.exists) Existing(c.name, "hello", c.readOnly);
        CFileIOWin32 io;
        const nRet opened = io.Open(U16(file).c_str(), c.mode);
        EXPECT_EQ(MessageIndexOf(opened), c.want);
        // Only a failure on a missing file must carry the system's not-found error; mode 3 on an
        // existing file checks the message index alone.
        if (c.want != 0) {
            if (!c.exists) {
                EXPECT_EQ(SystemErrorOf(opened), platform::kErrorNotFound);
            }
            continue;
        }
        EXPECT_EQ(IsReadOnly(file), !c.writableWhileOpen);
        // 99 shows a GetSize that succeeds without writing the size.
        uint64_t size = 99;
        EXPECT_EQ(io.GetSize(&size), 0u);
        EXPECT_EQ(size, c.sizeWhileOpen);
        EXPECT_EQ(io.Close(), 0u);
        EXPECT_EQ(IsReadOnly(file), c.readOnlyAfterClose);
    }
}

TEST_F(FileIOTest, NullOrTooLongPathFailsToOpen) {
    CFileIOWin32 io;
    EXPECT_EQ(MessageIndexOf(io.Open(nullptr, 2)), kMsgOpenFile);
    // A path of exactly LongestPathUnits() units must be refused.
    const std::u16string tooLong(platform::LongestPathUnits(), u'a');
    EXPECT_EQ(MessageIndexOf(io.Open(tooLong.c_str(), 2)), kMsgOpenFile);
}

// The old limit of 260 units is not this system's: a path of 300 units under a deep folder opens,
// is written and keeps its attribute handling at Close.
TEST_F(FileIOTest, APathLongerThan260UnitsOpens) {
    if (platform::LongestPathUnits() <= 300) GTEST_SKIP() << "this process has the limit of 260 units";
    testsupport::fs::path deep = dir_.path();
    while (deep.string().size() < 220) deep /= std::string(40, 'd');
    testsupport::fs::create_directories(deep);
    const std::string name = std::string(300 - deep.string().size() - 1 - 4, 'n') + ".iso";
    const auto file = deep / name;
    ASSERT_EQ(U16(file).size(), 300u);
    CFileIOWin32 io;
    ASSERT_EQ(io.Open(U16(file).c_str(), kOpenCreateAlways), 0u);
    EXPECT_EQ(io.WriteAt(0, "data", 4, nullptr), 0u);
    EXPECT_EQ(io.Close(), 0u);
    EXPECT_EQ(testsupport::ReadFile(file), "data");
}

TEST_F(FileIOTest, EveryOperationOfAClosedObjectFailsWith6) {
    CFileIOWin32 io;
    ASSERT_EQ(io.Open(U16(dir_ / "f").c_str(), 2), 0u);
    ASSERT_EQ(io.Close(), 0u);
    char buffer[4] = {};
    uint64_t value = 0;
    // Each call, a second Close included, and a never-opened object's Close must give
    // kMsgNotInitialized.
    const std::function<nRet()> kOperations[] = {
        [&] { return io.GetSize(&value); },
        [&] { return io.SetSize(1); },
        [&] { return io.Seek(0, kSeekBegin, &value); },
        [&] { return io.Read(buffer, 4, nullptr); },
        [&] { return io.Write(buffer, 4, nullptr); },
        [&] { return io.ReadAt(0, buffer, 4, nullptr); },
        [&] { return io.WriteAt(0, buffer, 4, nullptr); },
        [&] { return io.Unsupported(); },
        [&] { return io.Flush(); },
        [&] { return io.Close(); },
    };
    for (const auto& operation : kOperations) EXPECT_EQ(MessageIndexOf(operation()), kMsgNotInitialized);
    CFileIOWin32 fresh;
    EXPECT_EQ(MessageIndexOf(fresh.Close()), kMsgNotInitialized);
}

TEST_F(FileIOTest, ArgumentFailures) {
    auto io = OpenOrFail(dir_ / "f", 2);
    EXPECT_EQ(MessageIndexOf(io->GetSize(nullptr)), kMsgNullPointer);
    EXPECT_EQ(MessageIndexOf(io->Seek(0, 3, nullptr)), kMsgSeekFile);
    EXPECT_EQ(MessageIndexOf(io->Seek(-1, kSeekBegin, nullptr)), kMsgSeekFile);
    EXPECT_EQ(MessageIndexOf(io->Unsupported()), kMsgNotSupported);
}

TEST_F(FileIOTest, PositionedWritesLeaveThePositionAlone) {
    auto io = OpenOrFail(dir_ / "f", 2);
    uint32_t count = 0;
    ASSERT_EQ(io->Write("abcdef", 6, &count), 0u);
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(io->Seek(2, kSeekBegin, nullptr), 0u);
    // Trace: "abcdef" leaves the position at 6 and the seek moves it to 2. WriteAt(4) turns "ef"
    // into "XY", giving "abcdXY" with the position still 2, so the later Read starts there and
    // gets "cdXY".
    ASSERT_EQ(io->WriteAt(4, "XY", 2, &count), 0u);
    EXPECT_EQ(Position(*io), 2u);
    char buffer[8] = {};
    ASSERT_EQ(io->ReadAt(0, buffer, 8, &count), 0u);
    EXPECT_EQ(std::string(buffer, count), "abcdXY");
    EXPECT_EQ(Position(*io), 2u);
    ASSERT_EQ(io->Read(buffer, 8, &count), 0u);
    EXPECT_EQ(std::string(buffer, count), "cdXY");
}

TEST_F(FileIOTest, OffsetsAndSizesBeyond4GiBKeepAll64Bits) {
    auto io = OpenOrFail(dir_ / "sparse", 2);
    // 5 GiB + 3 needs more than 32 bits; one byte there makes the size 5 GiB + 4, and 4 back from
    // the end is 5 GiB.
    const int64_t offset = static_cast<int64_t>(5 * kGiB + 3);
    uint64_t position = 0;
    ASSERT_EQ(io->Seek(offset, kSeekBegin, &position), 0u);
    EXPECT_EQ(position, static_cast<uint64_t>(offset));
    ASSERT_EQ(io->WriteAt(offset, "z", 1, nullptr), 0u);
    uint64_t size = 0;
    ASSERT_EQ(io->GetSize(&size), 0u);
    EXPECT_EQ(size, 5 * kGiB + 4);
    ASSERT_EQ(io->Seek(-4, kSeekEnd, &position), 0u);
    EXPECT_EQ(position, 5 * kGiB);
}

TEST_F(FileIOTest, SetSizeSetsTheLengthAndMovesThePosition) {
    const auto file = dir_ / "sized";
    auto io = OpenOrFail(file, 2);
    constexpr uint64_t kLength = 3 << 20;
    ASSERT_EQ(io->SetSize(kLength), 0u);
    uint64_t size = 0;
    ASSERT_EQ(io->GetSize(&size), 0u);
    EXPECT_EQ(size, kLength);
    // SetSize leaves the position at the new length; the second call shows it also shrinks the
    // file.
    EXPECT_EQ(Position(*io), kLength);
    ASSERT_EQ(io->SetSize(10), 0u);
    ASSERT_EQ(io->GetSize(&size), 0u);
    EXPECT_EQ(size, 10u);
}

TEST_F(FileIOTest, WritesThroughAFileOpenedForReadingFail) {
    auto readOnly = OpenOrFail(Existing("r", "data", false), 0);
    EXPECT_EQ(MessageIndexOf(readOnly->Write("x", 1, nullptr)), kMsgWriteFile);
    EXPECT_EQ(MessageIndexOf(readOnly->WriteAt(0, "x", 1, nullptr)), kMsgWriteFile);
    // The failed writes left the content untouched.
    EXPECT_EQ(testsupport::ReadFile(dir_ / "r"), "data");
}

TEST_F(FileIOTest, ReleaseOfAnOpenFileRestoresItsReadOnlyAttribute) {
    const auto file = Existing("ro", "old", true);
    {
        auto io = OpenOrFail(file, 2);
        EXPECT_FALSE(IsReadOnly(file));
        ASSERT_EQ(io->Write("new", 3, nullptr), 0u);
        EXPECT_EQ(io->Flush(), 0u);
    }
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_EQ(testsupport::ReadFile(file), "new");
}

}  // namespace
