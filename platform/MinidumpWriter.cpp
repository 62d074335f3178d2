/*
 * Writes a minidump of the crashing thread on x86-64 Linux, from inside the fatal-signal handler.
 * CollectSystemFacts runs ahead of any crash to gather CPU and kernel details. At crash time
 * WriteMinidump reads the process map, then has DumpLayout lay out every record in the static
 * buffer g_dump through DumpBuffer. It then writes the records, the map text and the live stack
 * memory to the file, in that order. The map text and the stack are never copied into the buffer;
 * their RVAs are derived from the buffer's final size, so the write order must match the layout.
 */
#include "platform/MinidumpWriter.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/MinidumpFormat.h"
#include "platform/MinidumpProcess.h"

namespace platform::minidump {
namespace {

constexpr size_t kDumpCapacity = 1024 * 1024;  // everything but the stack and the map text
// Passed to StackRange as its cap, so at most 512 KiB of stack is written, and the size always
// fits the 32-bit descriptor field.
constexpr uint64_t kStackCap = 512 * 1024;
constexpr uint64_t kPage = 4096;

alignas(16) uint8_t g_dump[kDumpCapacity];
// Zeros written in place of an unreadable page; a chunk never exceeds one page, so this one page
// is always enough.
const uint8_t g_zeroPage[kPage] = {};

// The dump's records, laid out one after another in a fixed buffer; an RVA is a buffer offset.
class DumpBuffer {
  public:
    // Room for `size` zero bytes, 4-byte aligned. 0 when the buffer is full (0 is the header's
    // RVA, which the first call returns; no other record lies there).
    uint32_t Reserve(size_t size) {
        // Rounds the current end up to 4 bytes: with size_ at 6, the record starts at 8.
        const size_t at = (size_ + 3) & ~size_t{3};
        // Checks the room by subtraction, so a huge `size` cannot wrap the sum and pass.
        if (at > kDumpCapacity || size > kDumpCapacity - at) return 0;
        // Records rely on this zeroing: fields left unset, string terminators and unused module
        // entries read as 0.
        memset(g_dump + at, 0, size);
        size_ = at + size;
        return static_cast<uint32_t>(at);
    }
    template <typename T>
    T* At(uint32_t rva) {
        // No bounds check: `rva` must come from Reserve, including room for a T.
        return reinterpret_cast<T*>(g_dump + rva);
    }
    // A String record of the UTF-8 text; 0 when full. Invalid UTF-8 becomes U+FFFD.
    uint32_t AddString(std::string_view text);
    size_t Size() const { return size_; }

  private:
    size_t size_ = 0;
};

// The code point that starts at text[i]; returns its length in bytes, 0 for invalid UTF-8.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& code) {
    // Callers keep i < text.size().
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (length > text.size() - i) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds 6 bits: "é" as C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
        // 0xE9, length 2.
        code = (code << 6) | (next & 0x3F);
    }
    return code <= 0x10FFFF ? length : 0;
}

uint32_t DumpBuffer::AddString(std::string_view text) {
    // At most one UTF-16 unit per byte, plus the terminator.
    const uint32_t rva = Reserve(4 + 2 * (text.size() + 1));
    if (rva == 0) return 0;
    char16_t* out = At<char16_t>(rva + 4);
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        const size_t length = DecodeUtf8(text, i, code);
        // An invalid byte is skipped on its own, so the next byte is tried as a new lead.
        i += length != 0 ? length : 1;
        if (length == 0) {
            out[units++] = 0xFFFD;
        } else if (code >= 0x10000) {
            // Code points above the BMP become a surrogate pair: U+1F600 gives 0xF600, hence
            // 0xD83D and 0xDE00.
            code -= 0x10000;
            out[units++] = static_cast<char16_t>(0xD800 + (code >> 10));
            out[units++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out[units++] = static_cast<char16_t>(code);
        }
    }
    const auto bytes = static_cast<uint32_t>(units * 2);
    memcpy(At<uint8_t>(rva), &bytes, sizeof bytes);
    return rva;
}

void FillContext(const ucontext_t& uc, ContextAmd64& ctx) {
    const greg_t* g = uc.uc_mcontext.gregs;
    ctx.contextFlags = kContextFull;
    ctx.rax = static_cast<uint64_t>(g[REG_RAX]);
    ctx.rcx = static_cast<uint64_t>(g[REG_RCX]);
    ctx.rdx = static_cast<uint64_t>(g[REG_RDX]);
    ctx.rbx = static_cast<uint64_t>(g[REG_RBX]);
    ctx.rsp = static_cast<uint64_t>(g[REG_RSP]);
    ctx.rbp = static_cast<uint64_t>(g[REG_RBP]);
    ctx.rsi = static_cast<uint64_t>(g[REG_RSI]);
    ctx.rdi = static_cast<uint64_t>(g[REG_RDI]);
    ctx.r8 = static_cast<uint64_t>(g[REG_R8]);
    ctx.r9 = static_cast<uint64_t>(g[REG_R9]);
    ctx.r10 = static_cast<uint64_t>(g[REG_R10]);
    ctx.r11 = static_cast<uint64_t>(g[REG_R11]);
    ctx.r12 = static_cast<uint64_t>(g[REG_R12]);
    ctx.r13 = static_cast<uint64_t>(g[REG_R13]);
    ctx.r14 = static_cast<uint64_t>(g[REG_R14]);
    ctx.r15 = static_cast<uint64_t>(g[REG_R15]);
    ctx.rip = static_cast<uint64_t>(g[REG_RIP]);
    ctx.eFlags = static_cast<uint32_t>(g[REG_EFL]);
    // cs, gs, fs and (since Linux 4.6) ss, 16 bits each.
    const auto segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    ctx.segCs = static_cast<uint16_t>(segments);
    ctx.segGs = static_cast<uint16_t>(segments >> 16);
    ctx.segFs = static_cast<uint16_t>(segments >> 32);
    ctx.segSs = static_cast<uint16_t>(segments >> 48);
    if (uc.uc_mcontext.fpregs != nullptr) {
        // The kernel's saved x87/SSE state is copied as one block into the same-sized save area;
        // without fpregs the area stays zero.
        static_assert(sizeof(*uc.uc_mcontext.fpregs) == sizeof ctx.fltSave);
        memcpy(&ctx.fltSave, uc.uc_mcontext.fpregs, sizeof ctx.fltSave);
        ctx.mxCsr = uc.uc_mcontext.fpregs->mxcsr;
    }
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes also fails, so a stalled descriptor cannot loop forever.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Live memory, page by page: a page that cannot be read (write() reports EFAULT instead of
// faulting) is written as zeros, so the file keeps the size its directory announced.
bool WriteMemory(int fd, uint64_t address, uint64_t size) {
    while (size > 0) {
        // Chunks end at page boundaries, so one unreadable page costs only its own bytes: address
        // 0x1F00 with size 0x300 is written as 0x100 bytes, then 0x200.
        const uint64_t chunk = std::min(size, kPage - address % kPage);
        uint64_t done = 0;
        while (done < chunk) {
            const ssize_t n = write(fd, reinterpret_cast<const void*>(address + done), chunk - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EFAULT) {
                // Bytes already written from this chunk stay; only the rest of the chunk is
                // zero-filled.
                if (!WriteAll(fd, g_zeroPage, chunk - done)) return false;
                break;
            }
            if (n <= 0) return false;
            done += static_cast<uint64_t>(n);
        }
        address += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace

void CollectSystemFacts(SystemFacts& facts) {
    facts = SystemFacts{};
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the vendor string in ebx, edx, ecx order, which is the order it is stored.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        facts.cpuVendor[0] = ebx;
        facts.cpuVendor[1] = edx;
        facts.cpuVendor[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        facts.cpuVersion = eax;
        facts.cpuFeatures = edx;
        // Family and model per the CPUID leaf 1 layout. With eax 0x000906EA: stepping 0xA, model
        // 0xE, family 6; family is at least 6, so the extended model 9 gives model 0x9E and a
        // revision of 0x9E0A.
        unsigned family = (eax >> 8) & 0xF;
        unsigned model = (eax >> 4) & 0xF;
        if (family == 0xF) family += (eax >> 20) & 0xFF;
        if (family >= 6) model += ((eax >> 16) & 0xF) << 4;
        facts.processorLevel = static_cast<uint16_t>(family);
        facts.processorRevision = static_cast<uint16_t>(model << 8 | (eax & 0xF));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) facts.cpuAmdFeatures = edx;
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    // The field holds one byte, so the count is clamped to 1..255.
    facts.processorCount = static_cast<uint8_t>(processors < 1 ? 1 : processors > 255 ? 255 : processors);

    utsname names{};
    if (uname(&names) == 0) {
        snprintf(facts.kernel, sizeof facts.kernel, "%s %s %s %s", names.sysname, names.release,
                 names.version, names.machine);
        unsigned major = 0, minor = 0, build = 0;
        // Partial releases still count: "5.15" gives major 5, minor 15, build 0; fields not
        // matched stay 0.
        if (sscanf(names.release, "%u.%u.%u", &major, &minor, &build) >= 1) {
            facts.majorVersion = major;
            facts.minorVersion = minor;
            facts.buildNumber = build;
        }
    } else {
        snprintf(facts.kernel, sizeof facts.kernel, "Linux");
    }
}

namespace {

// Lays out every record of one dump in the buffer. The map text and the stack memory are not
// copied: they follow the records in the file, in that order.
class DumpLayout {
  public:
    DumpLayout(const CrashContext& crash, const ProcessMap* map) : crash_(crash), map_(map) {}

    bool Build(const SystemFacts& facts) {
        // The header must sit at RVA 0, which only the first reservation of a fresh buffer gives.
        if (buffer_.Reserve(sizeof(Header)) != 0) return false;
        directoryRva_ = buffer_.Reserve(kStreamCapacity * sizeof(Directory));
        // The order matters: AddContext sets contextRva_ for the exception and thread records, and
        // AddThreadAndStack must run after every reservation, because the stack's RVA is computed
        // from the buffer's size.
        return directoryRva_ != 0 && AddSystemInfo(facts) && AddMiscInfo() && AddContext() &&
               AddException() && AddModules() && AddThreadAndStack() && AddMapText() && FinishHeader();
    }

    std::string_view Records() const { return {reinterpret_cast<const char*>(g_dump), buffer_.Size()}; }
    std::string_view MapText() const { return map_ != nullptr ? map_->Text() : std::string_view(); }
    uint64_t StackStart() const { return stackStart_; }
    uint64_t StackSize() const { return stackSize_; }

  private:
    // One slot each for system info, misc info, exception, module list, thread list, memory list
    // and map text. AddStream does not check streams_ against this, so a new stream needs the
    // capacity raised.
    static constexpr uint32_t kStreamCapacity = 7;

    void AddStream(uint32_t type, uint32_t rva, size_t size) {
        Directory& entry = buffer_.At<Directory>(directoryRva_)[streams_++];
        entry.streamType = type;
        entry.location = {static_cast<uint32_t>(size), rva};
    }

    bool AddSystemInfo(const SystemFacts& facts) {
        const uint32_t rva = buffer_.Reserve(sizeof(SystemInfo));
        const uint32_t kernelRva = buffer_.AddString(facts.kernel);
        // Both reservations are checked only here; either one returning 0 means the buffer is
        // full.
        if (rva == 0 || kernelRva == 0) return false;
        SystemInfo& info = *buffer_.At<SystemInfo>(rva);
        info.processorArchitecture = kArchitectureAmd64;
        info.processorLevel = facts.processorLevel;
        info.processorRevision = facts.processorRevision;
        info.numberOfProcessors = facts.processorCount;
        info.majorVersion = facts.majorVersion;
        info.minorVersion = facts.minorVersion;
        info.buildNumber = facts.buildNumber;
        info.platformId = kPlatformLinux;
        info.csdVersionRva = kernelRva;
        memcpy(info.vendorId, facts.cpuVendor, sizeof info.vendorId);
        info.versionInformation = facts.cpuVersion;
        info.featureInformation = facts.cpuFeatures;
        info.amdExtendedCpuFeatures = facts.cpuAmdFeatures;
        AddStream(kSystemInfoStream, rva, sizeof(SystemInfo));
        return true;
    }

    bool AddMiscInfo() {
        const uint32_t rva = buffer_.Reserve(sizeof(MiscInfo));
        if (rva == 0) return false;
        MiscInfo& misc = *buffer_.At<MiscInfo>(rva);
        misc.sizeOfInfo = sizeof(MiscInfo);
        misc.flags1 = kMiscProcessId;
        misc.processId = static_cast<uint32_t>(crash_.processId);
        AddStream(kMiscInfoStream, rva, sizeof(MiscInfo));
        return true;
    }

    // The crashing thread's registers, shared by the thread list and the exception record.
    bool AddContext() {
        contextRva_ = buffer_.Reserve(sizeof(ContextAmd64));
        if (contextRva_ == 0) return false;
        // Without a ucontext the registers stay zero, so AddThreadAndStack looks for the stack
        // from address 0.
        if (crash_.context != nullptr) FillContext(*crash_.context, *buffer_.At<ContextAmd64>(contextRva_));
        return true;
    }

    // The signal, its code and, for a fault the kernel raised, the faulting address.
    bool AddException() {
        const uint32_t rva = buffer_.Reserve(sizeof(ExceptionStream));
        if (rva == 0) return false;
        ExceptionStream& exception = *buffer_.At<ExceptionStream>(rva);
        exception.threadId = static_cast<uint32_t>(crash_.threadId);
        exception.exceptionRecord.exceptionCode = static_cast<uint32_t>(crash_.signal);
        if (crash_.info != nullptr) {
            exception.exceptionRecord.exceptionFlags = static_cast<uint32_t>(crash_.info->si_code);
            // The faulting address is taken only when si_code is positive, meaning the kernel
            // raised the signal, and never for SIGABRT.
            if (crash_.info->si_code > 0 && crash_.signal != SIGABRT) {
                exception.exceptionRecord.exceptionAddress = reinterpret_cast<uint64_t>(crash_.info->si_addr);
            }
        }
        exception.threadContext = {sizeof(ContextAmd64), contextRva_};
        AddStream(kExceptionStream, rva, sizeof(ExceptionStream));
        return true;
    }

    // Each module with its path and its build id ("BpEL" and the id's bytes).
    bool AddModules() {
        uint32_t count = 0;
        size_t cursor = 0;
        ModuleImage image;
        while (map_ != nullptr && map_->NextModule(cursor, image)) ++count;
        const uint32_t rva = buffer_.Reserve(sizeof(uint32_t) + count * sizeof(Module));
        if (rva == 0) return false;
        cursor = 0;
        uint32_t listed = 0;
        while (listed < count && map_->NextModule(cursor, image)) {
            const uint32_t nameRva = buffer_.AddString(image.path);
            const uint32_t idSize = static_cast<uint32_t>(sizeof(uint32_t) + image.buildIdSize);
            const uint32_t idRva = image.buildIdSize > 0 ? buffer_.Reserve(idSize) : 0;
            // Entries reserved for modules not listed stay zeroed, and the stream's size covers
            // only the listed ones.
            if (nameRva == 0 || (image.buildIdSize > 0 && idRva == 0)) break;  // full: list what fitted
            Module& module = buffer_.At<Module>(rva + sizeof(uint32_t))[listed++];
            module.baseOfImage = image.base;
            // The module's span is truncated to 32 bits here.
            module.sizeOfImage = static_cast<uint32_t>(image.size);
            module.moduleNameRva = nameRva;
            if (idRva != 0) {
                memcpy(buffer_.At<uint8_t>(idRva), &kCodeViewElfBuildId, sizeof(uint32_t));
                memcpy(buffer_.At<uint8_t>(idRva + sizeof(uint32_t)), image.buildId, image.buildIdSize);
                module.cvRecord = {idSize, idRva};
            }
        }
        *buffer_.At<uint32_t>(rva) = listed;
        AddStream(kModuleListStream, rva, sizeof(uint32_t) + listed * sizeof(Module));
        return true;
    }

    // The thread list (the crashing thread only: the others cannot be stopped safely from a
    // signal handler) and the memory list with its stack, which the file holds after the map text.
    bool AddThreadAndStack() {
        const uint64_t stackPointer = buffer_.At<ContextAmd64>(contextRva_)->rsp;
        if (map_ == nullptr || !map_->StackRange(stackPointer, kStackCap, stackStart_, stackSize_))
            stackSize_ = 0;
        const uint32_t ranges = stackSize_ > 0 ? 1 : 0;
        const uint32_t threadsRva = buffer_.Reserve(sizeof(uint32_t) + sizeof(Thread));
        const uint32_t memoryRva = buffer_.Reserve(sizeof(uint32_t) + ranges * sizeof(MemoryDescriptor));
        if (threadsRva == 0 || memoryRva == 0) return false;

        // The stack follows the records and the map text in the file. The later steps reserve
        // nothing, so the buffer's size here is final.
        const auto stackRva = static_cast<uint32_t>(buffer_.Size() + MapText().size());
        const MemoryDescriptor stack{stackStart_, {static_cast<uint32_t>(stackSize_), stackRva}};
        *buffer_.At<uint32_t>(threadsRva) = 1;
        Thread& thread = *buffer_.At<Thread>(threadsRva + sizeof(uint32_t));
        thread.threadId = static_cast<uint32_t>(crash_.threadId);
        thread.threadContext = {sizeof(ContextAmd64), contextRva_};
        *buffer_.At<uint32_t>(memoryRva) = ranges;
        if (ranges > 0) {
            thread.stack = stack;
            *buffer_.At<MemoryDescriptor>(memoryRva + sizeof(uint32_t)) = stack;
        }
        AddStream(kThreadListStream, threadsRva, sizeof(uint32_t) + sizeof(Thread));
        AddStream(kMemoryListStream, memoryRva, sizeof(uint32_t) + ranges * sizeof(MemoryDescriptor));
        return true;
    }

    bool AddMapText() {
        // The map text begins where the records end, which is the first thing written after them.
        AddStream(kLinuxMapsStream, static_cast<uint32_t>(buffer_.Size()), MapText().size());
        return true;
    }

    bool FinishHeader() {
        Header& header = *buffer_.At<Header>(0);
        header.signature = kSignature;
        header.version = kVersion;
        header.numberOfStreams = streams_;
        header.streamDirectoryRva = directoryRva_;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Seconds since the epoch, truncated to 32 bits; the clock's result is not checked, so a
        // failure leaves 0.
        header.timeDateStamp = static_cast<uint32_t>(now.tv_sec);
        return true;
    }

    const CrashContext& crash_;
    const ProcessMap* map_;
    DumpBuffer buffer_;
    uint32_t directoryRva_ = 0;
    uint32_t streams_ = 0;
    uint32_t contextRva_ = 0;
    uint64_t stackStart_ = 0;
    uint64_t stackSize_ = 0;
};

}  // namespace

bool WriteMinidump(const char* path, const CrashContext& crash, const SystemFacts& facts) {
    if (path == nullptr || path[0] == '\0') return false;
    ProcessMap map;
    // The ProcessMap's text and mappings live in static buffers, so only this one map may be read
    // at a time. A failed read still gives a dump, with no modules, no stack and empty map text.
    const bool haveMap = map.Read();
    DumpLayout layout(crash, haveMap ? &map : nullptr);
    if (!layout.Build(facts)) return false;

    // The file is created readable and writable by its owner only; an existing dump at this path
    // is truncated.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The order must match the layout: the RVAs of the map text and the stack assume exactly these
    // bytes in this order.
    const bool written = WriteAll(fd, layout.Records().data(), layout.Records().size()) &&
                         WriteAll(fd, layout.MapText().data(), layout.MapText().size()) &&
                         WriteMemory(fd, layout.StackStart(), layout.StackSize());
    const bool closed = close(fd) == 0;
    if (written && closed) return true;
    // A dump cut short would announce records it does not hold: leave none.
    unlink(path);
    return false;
}

}  // namespace platform::minidump
