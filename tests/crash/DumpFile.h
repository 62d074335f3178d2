// Reads a minidump back for the tests: every record the crash handler writes, each checked to lie
// inside the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/MinidumpFormat.h"

namespace crashtest {

namespace md = platform::minidump;

struct DumpModule {
    md::Module record{};
    std::string name;
    std::vector<uint8_t> codeView;
};

struct Dump {
    md::Header header{};
    std::map<uint32_t, md::LocationDescriptor> streams;
    md::SystemInfo system{};
    std::string kernel;  // the system information's version text
    md::MiscInfo misc{};
    std::vector<md::Thread> threads;
    md::ContextAmd64 threadContext{};  // the first thread's
    std::vector<DumpModule> modules;
    std::vector<md::MemoryDescriptor> memory;
    md::ExceptionStream exception{};
    std::string maps;
    uint64_t fileSize = 0;
    uint64_t recordsEnd = 0;  // the end of the last byte any record or memory range refers to

    const DumpModule* ModuleNamed(const std::string& path) const;
    // The memory range that holds `address`, or null.
    const md::MemoryDescriptor* MemoryHolding(uint64_t address) const;
};

// Parses the file; the empty text on success, else what is wrong with it.
std::string ReadDump(const std::string& path, Dump& dump);

// The GNU build id of an ELF file on disk; empty when it has none or cannot be read.
std::vector<uint8_t> BuildIdOfFile(const std::string& path);

}  // namespace crashtest
