// The 64-bit result code every operation returns: bits 63-48 the source line of the failing
// statement, bits 47-32 the message index, bits 31-0 the thread's last system error.
#pragma once

#include <cstdint>
#include <string>

using nRet = uint64_t;

// Message indexes that the program raises (rows of the result message table).
enum : uint16_t {
    kMsgSuccess = 0,
    kMsgNotCompleted = 1,  // reads as success but counts as a failure
    kMsgOutOfMemory = 3,
    kMsgCreateObject = 4,
    kMsgInitObject = 5,
    kMsgNotInitialized = 6,
    kMsgNotSupported = 8,
    kMsgInvalidParameter = 10,
    kMsgNullPointer = 11,
    kMsgBufferTooSmall = 12,
    kMsgInvalidString = 14,
    kMsgCanceled = 16,
    kMsgNotFound = 19,
    kMsgInvalidPath = 20,
    kMsgSystemApi = 21,
    kMsgInvalidData = 22,
    kMsgOpenFile = 112,
    kMsgReadFile = 114,
    kMsgWriteFile = 115,
    kMsgSeekFile = 116,
    kMsgDiskFull = 194,
    kMsgNetwork = 210,
    kMsgNetworkSend = 212,
    // The first index after the table's rows for the program's own failures: a downloaded image
    // whose SHA-256 differs from the one it was checked against.
    kMsgHashMismatch = 0x0128,
    kMsgUnknown = 0xFFFF,
};

constexpr nRet MakeResult(uint32_t line, uint16_t index, uint32_t systemError) {
    return (static_cast<nRet>(line & 0xFFFF) << 48) | (static_cast<nRet>(index) << 32) | systemError;
}
constexpr uint16_t MessageIndexOf(nRet code) {
    return static_cast<uint16_t>((code >> 32) & 0xFFFF);
}
constexpr uint32_t SystemErrorOf(nRet code) {
    return static_cast<uint32_t>(code & 0xFFFFFFFF);
}
constexpr uint32_t LineOf(nRet code) {
    return static_cast<uint32_t>(code >> 48);
}
// The one success test: only the message index counts.
constexpr bool IsSuccess(nRet code) {
    return (code & 0x0000FFFF00000000ULL) == 0;
}

// The message of a code or index, translated, copied with fixed-length semantics: at most `size`
// bytes, a shorter text padded with zeros, a text of `size` bytes or more left unterminated.
// Read the buffer with a bound (see ResultMessage) — never as a plain C string.
char* GetResultMessage(nRet code, char* buffer, uint32_t size);
char* GetResultMessageByIndex(uint16_t index, char* buffer, uint32_t size);

// Size of the buffer every caller hands to the lookups.
inline constexpr uint32_t kResultMessageSize = 1024;

// The message of a code, read through the fixed-size buffer with a bounded read.
std::string ResultMessage(nRet code);
// "message(0x%016llX)": how a failing code is shown to the user.
std::string FormatFailure(nRet code);
