/*
 * Tests the 64-bit result code and its messages. A code packs a 16-bit source line in the top
 * bits, a 16-bit message index next and a 32-bit system error at the bottom. Only the index
 * decides success and picks the message row. Message text is copied into fixed-size buffers of
 * kResultMessageSize bytes. The last test builds a one-entry message catalogue on disk to show
 * that a translation longer than that buffer is cut to its size.
 */
#include <gtest/gtest.h>
#include <libintl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ResultCode.h"
#include "platform/InterfaceLanguage.h"
#include "tests/unit/TestSystem.h"

namespace {

// Each row pairs a message index with the exact text the lookup must return, spelling and spacing
// included; indexes between rows are checked separately.
struct Row {
    uint16_t index;
    const char* text;
};

// The result message table, row by row, as the user must read it.
constexpr Row kTable[] = {
    {0, "The operation completed successfully."},
    {1, "The operation completed successfully."},
    {2, "Operation failed."},
    {3, "Failed to allocate memory."},
    {4, "Failed to create object."},
    {5, "Failed to initialize object."},
    {6, "Object is not initialized."},
    {7, "The specified list is empty."},
    {8, "The request is not supported."},
    {9, "Access is denied."},
    {10, "The parameter is incorrect."},
    {11, "A required pointer is null."},
    {12, "Cache space is not big enough."},
    {13, "The specified string is an empty string."},
    {14, "The specified string is invalid."},
    {15, "Sending I/O commands error."},
    {16, "The operation was canceled."},
    {17, "Get system time failed."},
    {18, "The handle is invalid."},
    {19, "Specified object not found."},
    {20, "Invalid path."},
    {21, "Failed to run system API."},
    {22, "The data is invalid."},
    {23, "Please specify the file path."},
    {24, "You must run this app as administrator."},
    {25, "The application is busy now, please try again later."},
    {48, "Enumerating disks failed."},
    {49, "Enumerating partitions failed."},
    {50, "Disk number error."},
    {51, "Partition number error."},
    {52, "Enumerate the next disk or partition."},
    {53, "Specified disk not found."},
    {54, "Specified partition not found."},
    {55, " Incorrect partition table."},
    {56, "Disk type cannot be identified."},
    {57, "Partition type cannot be identified."},
    {58, "An error occurred during the file system check."},
    {59, "There is no partition on the disk."},
    {80, "No partition were selected."},
    {81, "Cannot select multi-partitions."},
    {96, "The system cannot open the device specified."},
    {97, "The system cannot close the device specified."},
    {98, "The system cannot read from the specified device."},
    {99, "The system cannot write to the specified device."},
    {100, "The drive cannot locate a specific area or track on the disk."},
    {101, "The device is not ready."},
    {102, "The system cannot find the device specified."},
    {103, "The physical end of the device has been reached."},
    {104, "The device is write protected."},
    {105, "There are bad sectors on the drive."},
    {112, "Failed to open file."},
    {113, "Failed to close  file."},
    {114, "Failed to read file."},
    {115, "Failed to write file."},
    {116, "Locate file failed."},
    {127, "The system cannot find the file specified."},
    {128, "Copy file failed."},
    {144, "Unsupported file system."},
    {145, "Unsupported operation system."},
    {146, "Failed to get operation system information."},
    {147, "NTFS compression is disabled, please enable it."},
    {160, "Please select a boot entry."},
    {161, "The name field cannot be empty."},
    {162, "Boot file not specified."},
    {176, "Update system information failed."},
    {184, "NVRAM space is insufficient. Please clean up the EFI/UEFI boot entries, and try again."},
    {185, "Cannot find the EFI/UEFI boot item specified."},
    {192, "Format is required."},
    {193, "Sector size not supported."},
    {194, "Disk or partition space is insufficient."},
    {195, "Failed to assign the drive letter."},
    {196, "Cannot find bootable image."},
    {197, "Source cannot be selected as destination."},
    {202, "Cannot find Windows PE on your computer."},
    {210, "Network failure, please make sure network works properly and try again."},
    {211, "Network failure, please make sure network works properly and try again."},
    {212, "Network failure, please make sure network works properly and try again."},
    {240, "Please insert the operating system CD/DVD into your CD/DVD-ROM drive."},
    {241, "Selected file is not a valid ISO."},
    {242, "Already has a version of Windows installed or the same name file has been existed!"},
    {243,
     "Failed to extract file from the WIM file. Please temporarily deactivate your anti-virus software, and "
     "try again."},
    {244,
     "Failed to mount the WIM file. Please temporarily deactivate your anti-virus software, and try again."},
    {245, "Failed to update the WIM file."},
    {246, "The selected partition(s) contains the ISO file which you want to install."},
    {247, "This feature is not available in WinPE environment."},
    {256, "This program does not support cloning to USB flash drive."},
    {257, "This feature is only available in Windows 7 or later operating system."},
    {261, "Cloning Windows on a Virtual Hard Disk (VHD) is not supported."},
    {265, "Operating system not found."},
    {266, "The current operating system does not support VHD."},
    {267, "The current operating system does not support VHDX."},
    {288, "The operation may damage the current Windows installation."},
    {289, "The system partition and boot partition are not at the same disk."},
    {290, "The system partition or boot partition is a logical partition, we do not support it."},
    {291, "The version of Windows you want to install does not support UEFI Booting."},
    {292, "The version of Windows you want to install does not match the PC architecture."},
    {293, "Reinstalling Windows on a VHD/VHDX is not supported."},
    {294, "Reinstalling Windows on a USB disk is not supported."},
    {295, "Reinstalling Windows on a Dynamic Disk is not supported."},
    // Our own row after the table's last: a download that differs from the published SHA-256.
    {296, "The downloaded file does not match the SHA-256 published by Microsoft."},
    {0xFFFF, "An unknown error occured."},
};

// The buffer need not be terminated when a message fills it, so the length is taken with strnlen
// bounded by the buffer size.
std::string MessageOf(uint16_t index) {
    char buffer[kResultMessageSize] = {};
    GetResultMessageByIndex(index, buffer, sizeof buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

TEST(ResultCode, LayoutPutsLineIndexAndSystemErrorInTheirFields) {
    EXPECT_EQ(MakeResult(79, 0x0070, 5), 0x004F007000000005ULL);
    constexpr nRet code = 0x1234ABCD87654321ULL;
    EXPECT_EQ(LineOf(code), 0x1234u);
    EXPECT_EQ(MessageIndexOf(code), 0xABCD);
    EXPECT_EQ(SystemErrorOf(code), 0x87654321u);
}

TEST(ResultCode, OnlyTheMessageIndexDecidesSuccess) {
    struct Case {
        nRet code;
        bool success;
    };
    // Only index 0 counts as success, and nonzero line or system error fields do not change that.
    // Index 1, though its message reads as success, fails, and so does 0xFFFF.
    constexpr Case kCases[] = {
        {0, true},
        {0xFFFF0000FFFFFFFFULL, true},
        {0x0001000000000000ULL, true},
        {0x0000000100000000ULL, false},  // index 1 reads as success but is a failure
        {0x0000FFFF00000000ULL, false},
        {0x004F007000000005ULL, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(IsSuccess(c.code), c.success);
    }
    EXPECT_EQ(ResultMessage(0xFFFF0000FFFFFFFFULL), "The operation completed successfully.");
    EXPECT_EQ(ResultMessage(0x0000000100000000ULL), "The operation completed successfully.");
}

TEST(ResultCode, EveryIndexOfTheTableReadsItsExactText) {
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(MessageOf(row.index), row.text);
    }
}

TEST(ResultCode, IndexesWithoutARowReadUnknownError) {
    // These indexes sit in gaps, past the last row or just below 0xFFFF. They read the generic
    // text, which differs from the row for 0xFFFF itself.
    for (const uint16_t index : {26, 47, 60, 213, 239, 297, 1000, 0xFFFE}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(MessageOf(index), "Unknown error.");
    }
}

TEST(ResultCode, OnlyTheIndexFieldSelectsTheRow) {
    // Each code has index 12 (0x000C), while the line and system error fields vary from all zeros
    // to all ones.
    for (const nRet code : {0x0001000C00000000ULL, 0xFFFF000CFFFFFFFFULL, 0x0000000C00000005ULL})
        EXPECT_EQ(ResultMessage(code), "Cache space is not big enough.");
}

TEST(ResultCode, LookupCopiesWithFixedLengthSemantics) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // With a size shorter than the message, exactly size bytes are copied and no terminator is
    // added, as with strncpy.
    GetResultMessageByIndex(kMsgNotFound, buffer, 5);  // "Specified object not found."
    EXPECT_EQ(std::string(buffer, 5), "Speci");
    EXPECT_EQ(buffer[5], '#') << "nothing is written past size";

    std::memset(buffer, '#', sizeof buffer);
    // With room to spare, the rest of the buffer up to size is zero-filled, so bytes 13 to 15 must
    // be NUL.
    GetResultMessageByIndex(kMsgInvalidPath, buffer, sizeof buffer);  // "Invalid path." is 13 bytes
    EXPECT_STREQ(buffer, "Invalid path.");
    for (size_t i = 13; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '\0') << "padding at " << i;
}

TEST(ResultCode, FormatFailureShowsMessageAndWholeCode) {
    // The whole code is printed as 16 hexadecimal digits with leading zeros, directly after the
    // message for index 0x0070 with no space.
    EXPECT_EQ(FormatFailure(0x004F007000000005ULL), "Failed to open file.(0x004F007000000005)");
}

// A catalogue with one entry (GNU .mo layout, little endian, no hash table).
void WriteCatalogue(const std::filesystem::path& file, const std::string& original,
                    const std::string& translation) {
    // The entry with an empty original is the catalogue header; its charset line tells the lookup
    // how the translations are encoded.
    const std::string header = "Content-Type: text/plain; charset=UTF-8\n";
    const std::vector<std::pair<std::string, std::string>> entries = {{"", header}, {original, translation}};
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // Seven header words take 28 bytes, and each table holds n length-and-offset pairs of 8 bytes.
    // So for n = 2 the originals start at 28, the translations at 44 and the string data at 60.
    const uint32_t originals = 28, translations = originals + 8 * n;
    uint32_t offset = translations + 8 * n;
    // The header words are the magic number, revision 0, the entry count, the two table offsets,
    // and a zero hash table size and offset.
    std::vector<uint32_t> words = {0x950412de, 0, n, originals, translations, 0, 0};
    std::string strings;
    // Pass 0 appends the descriptors of all originals and pass 1 those of all translations, so the
    // two tables lie back to back as the header says. Each string is stored with a terminating
    // NUL, and the offset advances by its length plus one.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [key, value] : entries) {
            const std::string& s = pass == 0 ? key : value;
            words.push_back(static_cast<uint32_t>(s.size()));
            words.push_back(offset);
            strings += s;
            strings.push_back('\0');
            offset += static_cast<uint32_t>(s.size()) + 1;
        }
    }
    std::ofstream out(file, std::ios::binary);
    // The words are written in host byte order, and operator<< on a std::string writes its
    // embedded NULs too.
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    out << strings;
}

TEST(ResultCode, ATranslationOfBufferSizeOrMoreIsReadWithoutOverrun) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("nimbrel-mo-" + std::to_string(testsystem::ProcessId()));
    std::filesystem::create_directories(directory / "de" / "LC_MESSAGES");
    // The check relies on 1500 being at least kResultMessageSize, so the translation fills the
    // whole message buffer.
    const std::string longText(1500, 'x');
    WriteCatalogue(directory / "de" / "LC_MESSAGES" / "ResultCodeTest.mo", "Failed to open file.", longText);

    // German, as the program chooses it: the catalogue under de/ serves de_DE.
    platform::SetThreadLocale(1031);
    // Binding the test's own domain to the temporary directory makes gettext look for
    // de/LC_MESSAGES/ResultCodeTest.mo there, with results converted to UTF-8.
    bindtextdomain("ResultCodeTest", directory.string().c_str());
    bind_textdomain_codeset("ResultCodeTest", "UTF-8");
    textdomain("ResultCodeTest");

    // Index 0x0070's English text is the catalogue key. The result is exactly kResultMessageSize x
    // characters, cut to the buffer without overrun, and FormatFailure appends the code after the
    // cut text.
    EXPECT_EQ(ResultMessage(0x0000007000000000ULL), std::string(kResultMessageSize, 'x'));
    EXPECT_EQ(FormatFailure(0x0000007000000002ULL),
              std::string(kResultMessageSize, 'x') + "(0x0000007000000002)");

    // Switching back to the default domain and resetting the thread locale before removing the
    // directory keeps later tests from reading the translation.
    textdomain("messages");
    platform::SetThreadLocale(1033);
    std::filesystem::remove_all(directory);
}

}  // namespace
