/*
 * Maps a result code's message index to a translated text. EnglishMessage finds the English row,
 * Translate swaps in the catalogue's text, and GetResultMessageByIndex copies it into the caller's
 * buffer with fixed-length semantics. GetResultMessage takes the index out of a full code,
 * ResultMessage wraps the buffer in a std::string with a bounded read, and FormatFailure appends
 * the code in hex. The table and the fallback text are static, so every pointer handed out stays
 * valid for the whole run.
 */
#include "core/ResultCode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Translate.h"

namespace {

// One row of the table: a message index and its English text, which is also the catalogue key that
// Translate looks up.
struct MessageRow {
    uint16_t index;
    const char* text;
};

// The table is searched by a linear scan, so row order does not matter and gaps between indexes
// are allowed; an index shared by two rows would give the first. Indexes 0 and 1 share a text
// although only 0 counts as success, and 0xD2 to 0xD4 share one too.
constexpr MessageRow kMessages[] = {
    {0x0000, "The operation completed successfully."},
    {0x0001, "The operation completed successfully."},
    {0x0002, "Operation failed."},
    {0x0003, "Failed to allocate memory."},
    {0x0004, "Failed to create object."},
    {0x0005, "Failed to initialize object."},
    {0x0006, "Object is not initialized."},
    {0x0007, "The specified list is empty."},
    {0x0008, "The request is not supported."},
    {0x0009, "Access is denied."},
    {0x000A, "The parameter is incorrect."},
    {0x000B, "A required pointer is null."},
    {0x000C, "Cache space is not big enough."},
    {0x000D, "The specified string is an empty string."},
    {0x000E, "The specified string is invalid."},
    {0x000F, "Sending I/O commands error."},
    {0x0010, "The operation was canceled."},
    {0x0011, "Get system time failed."},
    {0x0012, "The handle is invalid."},
    {0x0013, "Specified object not found."},
    {0x0014, "Invalid path."},
    {0x0015, "Failed to run system API."},
    {0x0016, "The data is invalid."},
    {0x0017, "Please specify the file path."},
    {0x0018, "You must run this app as administrator."},
    {0x0019, "The application is busy now, please try again later."},
    {0x0030, "Enumerating disks failed."},
    {0x0031, "Enumerating partitions failed."},
    {0x0032, "Disk number error."},
    {0x0033, "Partition number error."},
    {0x0034, "Enumerate the next disk or partition."},
    {0x0035, "Specified disk not found."},
    {0x0036, "Specified partition not found."},
    {0x0037, " Incorrect partition table."},
    {0x0038, "Disk type cannot be identified."},
    {0x0039, "Partition type cannot be identified."},
    {0x003A, "An error occurred during the file system check."},
    {0x003B, "There is no partition on the disk."},
    {0x0050, "No partition were selected."},
    {0x0051, "Cannot select multi-partitions."},
    {0x0060, "The system cannot open the device specified."},
    {0x0061, "The system cannot close the device specified."},
    {0x0062, "The system cannot read from the specified device."},
    {0x0063, "The system cannot write to the specified device."},
    {0x0064, "The drive cannot locate a specific area or track on the disk."},
    {0x0065, "The device is not ready."},
    {0x0066, "The system cannot find the device specified."},
    {0x0067, "The physical end of the device has been reached."},
    {0x0068, "The device is write protected."},
    {0x0069, "There are bad sectors on the drive."},
    {0x0070, "Failed to open file."},
    {0x0071, "Failed to close  file."},
    {0x0072, "Failed to read file."},
    {0x0073, "Failed to write file."},
    {0x0074, "Locate file failed."},
    {0x007F, "The system cannot find the file specified."},
    {0x0080, "Copy file failed."},
    {0x0090, "Unsupported file system."},
    {0x0091, "Unsupported operation system."},
    {0x0092, "Failed to get operation system information."},
    {0x0093, "NTFS compression is disabled, please enable it."},
    {0x00A0, "Please select a boot entry."},
    {0x00A1, "The name field cannot be empty."},
    {0x00A2, "Boot file not specified."},
    {0x00B0, "Update system information failed."},
    {0x00B8, "NVRAM space is insufficient. Please clean up the EFI/UEFI boot entries, and try again."},
    {0x00B9, "Cannot find the EFI/UEFI boot item specified."},
    {0x00C0, "Format is required."},
    {0x00C1, "Sector size not supported."},
    {0x00C2, "Disk or partition space is insufficient."},
    {0x00C3, "Failed to assign the drive letter."},
    {0x00C4, "Cannot find bootable image."},
    {0x00C5, "Source cannot be selected as destination."},
    {0x00CA, "Cannot find Windows PE on your computer."},
    {0x00D2, "Network failure, please make sure network works properly and try again."},
    {0x00D3, "Network failure, please make sure network works properly and try again."},
    {0x00D4, "Network failure, please make sure network works properly and try again."},
    {0x00F0, "Please insert the operating system CD/DVD into your CD/DVD-ROM drive."},
    {0x00F1, "Selected file is not a valid ISO."},
    {0x00F2, "Already has a version of Windows installed or the same name file has been existed!"},
    {0x00F3,
     "Failed to extract file from the WIM file. Please temporarily deactivate your anti-virus software, and "
     "try "
     "again."},
    {0x00F4,
     "Failed to mount the WIM file. Please temporarily deactivate your anti-virus software, and try again."},
    {0x00F5, "Failed to update the WIM file."},
    {0x00F6, "The selected partition(s) contains the ISO file which you want to install."},
    {0x00F7, "This feature is not available in WinPE environment."},
    {0x0100, "This program does not support cloning to USB flash drive."},
    {0x0101, "This feature is only available in Windows 7 or later operating system."},
    {0x0105, "Cloning Windows on a Virtual Hard Disk (VHD) is not supported."},
    {0x0109, "Operating system not found."},
    {0x010A, "The current operating system does not support VHD."},
    {0x010B, "The current operating system does not support VHDX."},
    {0x0120, "The operation may damage the current Windows installation."},
    {0x0121, "The system partition and boot partition are not at the same disk."},
    {0x0122, "The system partition or boot partition is a logical partition, we do not support it."},
    {0x0123, "The version of Windows you want to install does not support UEFI Booting."},
    {0x0124, "The version of Windows you want to install does not match the PC architecture."},
    {0x0125, "Reinstalling Windows on a VHD/VHDX is not supported."},
    {0x0126, "Reinstalling Windows on a USB disk is not supported."},
    {0x0127, "Reinstalling Windows on a Dynamic Disk is not supported."},
    {0x0128, "The downloaded file does not match the SHA-256 published by Microsoft."},
    {0xFFFF, "An unknown error occured."},
};

// The text for an index that has no row at all; index 0xFFFF has its own row and never reaches it.
constexpr char kUnknownMessage[] = "Unknown error.";

const char* EnglishMessage(uint16_t index) {
    // std::ranges::find with the MessageRow::index projection compares each row's index to
    // `index`, and gives the end pointer when none matches.
    const auto* row = std::ranges::find(kMessages, index, &MessageRow::index);
    return row != std::end(kMessages) ? row->text : kUnknownMessage;
}

}  // namespace

char* GetResultMessageByIndex(uint16_t index, char* buffer, uint32_t size) {
    // With no room there is nothing to write, so the buffer comes back untouched and the text is
    // not even looked up.
    if (buffer == nullptr || size == 0) return buffer;
    const char* text = Translate(EnglishMessage(index));
    // A fixed-length copy, as strncpy makes it: pads with zeros, may leave no terminator. Written
    // out, because compilers warn of strncpy whose bound is the buffer's size, which is the point.
    const size_t length = strnlen(text, size);
    std::memcpy(buffer, text, length);
    std::memset(buffer + length, 0, size - length);
    return buffer;
}

char* GetResultMessage(nRet code, char* buffer, uint32_t size) {
    // Example: code 0x0013001500000005 carries index 0x0015 in bits 47-32, so its text is the row
    // "Failed to run system API.".
    return GetResultMessageByIndex(MessageIndexOf(code), buffer, size);
}

std::string ResultMessage(nRet code) {
    // The buffer is sized by kResultMessageSize, like every caller's; a translation of that many
    // bytes or more comes back cut to 1024 bytes.
    char buffer[kResultMessageSize] = {};
    GetResultMessage(code, buffer, sizeof buffer);
    // strnlen stops at the first zero, or at the buffer's end when the text filled it with no
    // terminator.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string FormatFailure(nRet code) {
    char text[32];
    // The hex form is 21 characters: "(0x", 16 digits and ")". It follows the message with no
    // space, as in "Operation failed.(0x0007000200000000)".
    std::snprintf(text, sizeof text, "(0x%016llX)", static_cast<unsigned long long>(code));
    return ResultMessage(code) + text;
}
