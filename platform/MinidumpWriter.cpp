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
constexpr uint64_t kStackCap = 512 * 1024;
constexpr uint64_t kPage = 4096;

alignas(16) uint8_t g_dump[kDumpCapacity];
const uint8_t g_zeroPage[kPage] = {};

// The dump's records, laid out one after another in a fixed buffer; an RVA is a buffer offset.
class DumpBuffer {
  public:
    // Room for `size` zero bytes, 4-byte aligned. 0 (never a valid RVA: the header is there)
    // when the buffer is full.
    uint32_t Reserve(size_t size) {
        const size_t at = (size_ + 3) & ~size_t{3};
        if (at > kDumpCapacity || size > kDumpCapacity - at) return 0;
        memset(g_dump + at, 0, size);
        size_ = at + size;
        return static_cast<uint32_t>(at);
    }
    template <typename T>
    T* At(uint32_t rva) {
        return reinterpret_cast<T*>(g_dump + rva);
    }
    // A String record of the UTF-8 text; 0 when full. Invalid UTF-8 becomes U+FFFD.
    uint32_t AddString(std::string_view text);
    size_t Size() const { return size_; }

  private:
    size_t size_ = 0;
};

uint32_t DumpBuffer::AddString(std::string_view text) {
    // At most one UTF-16 unit per byte, plus the terminator.
    const uint32_t rva = Reserve(4 + 2 * (text.size() + 1));
    if (rva == 0) return 0;
    char16_t* out = At<char16_t>(rva + 4);
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        uint32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out[units++] = 0xFFFD;
            ++i;
            continue;
        }
        i += length;
        if (code >= 0x10000) {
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
        const uint64_t chunk = std::min(size, kPage - address % kPage);
        uint64_t done = 0;
        while (done < chunk) {
            const ssize_t n = write(fd, reinterpret_cast<const void*>(address + done), chunk - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EFAULT) {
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
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        facts.cpuVendor[0] = ebx;
        facts.cpuVendor[1] = edx;
        facts.cpuVendor[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        facts.cpuVersion = eax;
        facts.cpuFeatures = edx;
        unsigned family = (eax >> 8) & 0xF;
        unsigned model = (eax >> 4) & 0xF;
        if (family == 0xF) family += (eax >> 20) & 0xFF;
        if (family >= 6) model += ((eax >> 16) & 0xF) << 4;
        facts.processorLevel = static_cast<uint16_t>(family);
        facts.processorRevision = static_cast<uint16_t>(model << 8 | (eax & 0xF));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) facts.cpuAmdFeatures = edx;
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    facts.processorCount = static_cast<uint8_t>(processors < 1 ? 1 : processors > 255 ? 255 : processors);

    utsname names{};
    if (uname(&names) == 0) {
        snprintf(facts.kernel, sizeof facts.kernel, "%s %s %s %s", names.sysname, names.release,
                 names.version, names.machine);
        unsigned major = 0, minor = 0, build = 0;
        if (sscanf(names.release, "%u.%u.%u", &major, &minor, &build) >= 1) {
            facts.majorVersion = major;
            facts.minorVersion = minor;
            facts.buildNumber = build;
        }
    } else {
        snprintf(facts.kernel, sizeof facts.kernel, "Linux");
    }
}

bool WriteMinidump(const char* path, const CrashContext& crash, const SystemFacts& facts) {
    if (path == nullptr || path[0] == '\0') return false;

    ProcessMap map;
    const bool haveMap = map.Read();

    constexpr uint32_t kStreams = 7;
    DumpBuffer dump;
    const uint32_t headerRva = dump.Reserve(sizeof(Header));
    const uint32_t directoryRva = dump.Reserve(kStreams * sizeof(Directory));
    (void)headerRva;
    uint32_t streams = 0;
    auto addStream = [&](uint32_t type, uint32_t rva, size_t size) {
        Directory& entry = dump.At<Directory>(directoryRva)[streams++];
        entry.streamType = type;
        entry.location = {static_cast<uint32_t>(size), rva};
    };

    // System information.
    const uint32_t systemRva = dump.Reserve(sizeof(SystemInfo));
    const uint32_t kernelRva = dump.AddString(facts.kernel);
    {
        SystemInfo& info = *dump.At<SystemInfo>(systemRva);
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
    }
    addStream(kSystemInfoStream, systemRva, sizeof(SystemInfo));

    // Misc information: the process id.
    const uint32_t miscRva = dump.Reserve(sizeof(MiscInfo));
    {
        MiscInfo& misc = *dump.At<MiscInfo>(miscRva);
        misc.sizeOfInfo = sizeof(MiscInfo);
        misc.flags1 = kMiscProcessId;
        misc.processId = static_cast<uint32_t>(crash.processId);
    }
    addStream(kMiscInfoStream, miscRva, sizeof(MiscInfo));

    // The crashing thread's registers, shared by the thread list and the exception record.
    const uint32_t contextRva = dump.Reserve(sizeof(ContextAmd64));
    if (crash.context != nullptr) FillContext(*crash.context, *dump.At<ContextAmd64>(contextRva));
    const uint64_t stackPointer = dump.At<ContextAmd64>(contextRva)->rsp;

    // Its stack: after the map text at the end of the file.
    uint64_t stackStart = 0, stackSize = 0;
    if (!haveMap || !map.StackRange(stackPointer, kStackCap, stackStart, stackSize)) stackSize = 0;

    // The thread list: the crashing thread only (the others cannot be stopped safely from here).
    const uint32_t threadsRva = dump.Reserve(sizeof(uint32_t) + sizeof(Thread));
    *dump.At<uint32_t>(threadsRva) = 1;
    addStream(kThreadListStream, threadsRva, sizeof(uint32_t) + sizeof(Thread));

    // The modules with their names and build ids.
    uint32_t moduleCount = 0;
    size_t cursor = 0;
    ModuleImage image;
    while (haveMap && map.NextModule(cursor, image)) ++moduleCount;
    const size_t modulesSize = sizeof(uint32_t) + moduleCount * sizeof(Module);
    const uint32_t modulesRva = dump.Reserve(modulesSize);
    if (modulesRva == 0) return false;
    cursor = 0;
    for (uint32_t i = 0; i < moduleCount && map.NextModule(cursor, image); ++i) {
        const uint32_t nameRva = dump.AddString(image.path);
        if (nameRva == 0) {
            // The buffer is full: the list ends with the modules that fitted.
            moduleCount = i;
            break;
        }
        uint32_t cvRva = 0, cvSize = 0;
        if (image.buildIdSize > 0) {
            cvSize = static_cast<uint32_t>(sizeof(uint32_t) + image.buildIdSize);
            cvRva = dump.Reserve(cvSize);
            if (cvRva != 0) {
                memcpy(dump.At<uint8_t>(cvRva), &kCodeViewElfBuildId, sizeof(uint32_t));
                memcpy(dump.At<uint8_t>(cvRva + 4), image.buildId, image.buildIdSize);
            } else {
                cvSize = 0;
            }
        }
        Module& module = dump.At<Module>(modulesRva + sizeof(uint32_t))[i];
        module.baseOfImage = image.base;
        module.sizeOfImage = static_cast<uint32_t>(image.size);
        module.moduleNameRva = nameRva;
        module.cvRecord = {cvSize, cvRva};
    }
    *dump.At<uint32_t>(modulesRva) = moduleCount;
    addStream(kModuleListStream, modulesRva, sizeof(uint32_t) + moduleCount * sizeof(Module));

    // The memory list: the stack.
    const uint32_t memoryCount = stackSize > 0 ? 1 : 0;
    const size_t memorySize = sizeof(uint32_t) + memoryCount * sizeof(MemoryDescriptor);
    const uint32_t memoryRva = dump.Reserve(memorySize);
    addStream(kMemoryListStream, memoryRva, memorySize);

    // The exception record: the signal, its code and, for a fault, the faulting address.
    const uint32_t exceptionRva = dump.Reserve(sizeof(ExceptionStream));
    addStream(kExceptionStream, exceptionRva, sizeof(ExceptionStream));

    // The map text, then the stack memory, follow the records.
    if (memoryRva == 0 || exceptionRva == 0) return false;
    const std::string_view mapText = haveMap ? map.Text() : std::string_view();
    const uint32_t mapRva = static_cast<uint32_t>(dump.Size());
    addStream(kLinuxMapsStream, mapRva, mapText.size());
    const uint32_t stackRva = static_cast<uint32_t>(dump.Size() + mapText.size());

    {
        const MemoryDescriptor stack{stackStart, {static_cast<uint32_t>(stackSize), stackRva}};
        Thread& thread = *reinterpret_cast<Thread*>(dump.At<uint8_t>(threadsRva + sizeof(uint32_t)));
        thread.threadId = static_cast<uint32_t>(crash.threadId);
        thread.threadContext = {sizeof(ContextAmd64), contextRva};
        if (memoryCount > 0) {
            thread.stack = stack;
            *dump.At<uint32_t>(memoryRva) = 1;
            memcpy(dump.At<uint8_t>(memoryRva + sizeof(uint32_t)), &stack, sizeof stack);
        }
    }
    {
        ExceptionStream& exception = *dump.At<ExceptionStream>(exceptionRva);
        exception.threadId = static_cast<uint32_t>(crash.threadId);
        exception.exceptionRecord.exceptionCode = static_cast<uint32_t>(crash.signal);
        if (crash.info != nullptr) {
            exception.exceptionRecord.exceptionFlags = static_cast<uint32_t>(crash.info->si_code);
            // si_addr means the faulting address only for a fault the kernel raised.
            if (crash.info->si_code > 0 && crash.signal != SIGABRT) {
                exception.exceptionRecord.exceptionAddress = reinterpret_cast<uint64_t>(crash.info->si_addr);
            }
        }
        exception.threadContext = {sizeof(ContextAmd64), contextRva};
    }
    {
        Header& header = *dump.At<Header>(0);
        header.signature = kSignature;
        header.version = kVersion;
        header.numberOfStreams = streams;
        header.streamDirectoryRva = directoryRva;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        header.timeDateStamp = static_cast<uint32_t>(now.tv_sec);
    }

    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, g_dump, dump.Size()) && WriteAll(fd, mapText.data(), mapText.size()) &&
                         WriteMemory(fd, stackStart, stackSize);
    const bool closed = close(fd) == 0;
    if (written && closed) return true;
    // A dump cut short would announce records it does not hold: leave none.
    unlink(path);
    return false;
}

}  // namespace platform::minidump
