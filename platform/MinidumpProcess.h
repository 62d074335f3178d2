// The crashing process's own memory map, read at crash time from /proc/self/maps, and the modules
// (ELF files) mapped into it with their GNU build ids. Everything here is async-signal-safe: fixed
// static buffers, no allocation, only open/read/close and process_vm_readv. Memory is read only
// where the map says it is readable, and through the kernel, so that a page that faults when
// touched (a mapped file cut short: SIGBUS) fails the read instead of faulting the handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::minidump {

struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    bool readable = false;
    bool executable = false;
    std::string_view path;  // empty for anonymous memory; "[stack]", "[vdso]" and such for the kernel's
};

struct ModuleImage {
    uint64_t base = 0;
    uint64_t size = 0;
    std::string_view path;
    uint8_t buildId[64] = {};
    size_t buildIdSize = 0;  // 0: the module carries no build id
};

class ProcessMap {
  public:
    // Reads /proc/self/maps (at most its first 512 KiB) and parses it. Only one ProcessMap may be
    // in use at a time: the text lives in a static buffer. False when the file cannot be read.
    bool Read();

    std::string_view Text() const { return text_; }
    size_t MappingCount() const { return count_; }
    const Mapping& MappingAt(size_t i) const;

    // True when [address, address + size) lies in readable mappings.
    bool IsReadable(uint64_t address, uint64_t size) const;
    // Copies readable memory; false when any of it cannot be read.
    bool CopyMemory(uint64_t address, void* out, size_t size) const;

    // The memory of a stack from `stackPointer` less the 128-byte red zone up to its mapping's end,
    // at most `cap` bytes. A stack pointer just below its mapping (an overflow) starts at the
    // mapping. False when no readable mapping holds or follows it.
    bool StackRange(uint64_t stackPointer, uint64_t cap, uint64_t& start, uint64_t& size) const;

    // The ELF modules, in address order: each file mapped from offset 0 that starts with an ELF
    // header and has code mapped, spanning its following mappings of the same file. `cursor` starts at 0 and
    // is advanced past the module found; false when no module is left.
    bool NextModule(size_t& cursor, ModuleImage& module) const;

  private:
    const Mapping* Find(uint64_t address) const;
    void ReadBuildId(ModuleImage& module) const;

    std::string_view text_;
    size_t count_ = 0;
};

}  // namespace platform::minidump
