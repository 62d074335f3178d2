#include "tests/crash/DumpFile.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/TextConversion.h"

namespace crashtest {
namespace {

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& bytes, uint64_t& end) : bytes_(bytes), end_(end) {}

    template <typename T>
    bool Read(uint64_t rva, T& out) {
        if (!Covers(rva, sizeof(T))) return false;
        memcpy(&out, bytes_.data() + rva, sizeof(T));
        return true;
    }
    bool Covers(uint64_t rva, uint64_t size) {
        if (rva > bytes_.size() || size > bytes_.size() - rva) return false;
        end_ = std::max(end_, rva + size);
        return true;
    }
    bool Bytes(uint64_t rva, uint64_t size, std::vector<uint8_t>& out) {
        if (!Covers(rva, size)) return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(rva),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(rva + size));
        return true;
    }
    // A String record: a byte length, the UTF-16 units and a zero unit.
    bool String(uint32_t rva, std::string& out) {
        uint32_t length = 0;
        if (!Read(rva, length) || length % 2 != 0 || !Covers(rva + 4, length + 2)) return false;
        std::u16string units(length / 2, u'\0');
        memcpy(units.data(), bytes_.data() + rva + 4, length);
        char16_t terminator = 1;
        memcpy(&terminator, bytes_.data() + rva + 4 + length, 2);
        const auto utf8 = platform::Utf16ToUtf8(units);
        if (!utf8 || terminator != 0) return false;
        out = *utf8;
        return true;
    }

  private:
    const std::vector<uint8_t>& bytes_;
    uint64_t& end_;
};

}  // namespace

const DumpModule* Dump::ModuleNamed(const std::string& path) const {
    for (const auto& module : modules) {
        if (module.name == path) return &module;
    }
    return nullptr;
}

const md::MemoryDescriptor* Dump::MemoryHolding(uint64_t address) const {
    for (const auto& range : memory) {
        if (range.startOfMemoryRange <= address &&
            address < range.startOfMemoryRange + range.memory.dataSize) {
            return &range;
        }
    }
    return nullptr;
}

std::string ReadDump(const std::string& path, Dump& dump) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + path;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    dump = Dump{};
    dump.fileSize = bytes.size();
    Reader reader(bytes, dump.recordsEnd);

    if (!reader.Read(0, dump.header)) return "no header";
    if (dump.header.signature != md::kSignature) return "wrong signature";
    if ((dump.header.version & 0xFFFF) != md::kVersion) return "wrong version";
    for (uint32_t i = 0; i < dump.header.numberOfStreams; ++i) {
        md::Directory entry{};
        if (!reader.Read(dump.header.streamDirectoryRva + i * sizeof entry, entry))
            return "directory outside the file";
        if (!reader.Covers(entry.location.rva, entry.location.dataSize)) return "stream outside the file";
        if (!dump.streams.emplace(entry.streamType, entry.location).second) return "stream listed twice";
    }
    auto stream = [&](uint32_t type) -> const md::LocationDescriptor* {
        const auto it = dump.streams.find(type);
        return it == dump.streams.end() ? nullptr : &it->second;
    };

    if (const auto* s = stream(md::kSystemInfoStream)) {
        if (s->dataSize < sizeof dump.system || !reader.Read(s->rva, dump.system))
            return "short system information";
        if (!reader.String(dump.system.csdVersionRva, dump.kernel)) return "bad system version text";
    }
    if (const auto* s = stream(md::kMiscInfoStream)) {
        if (s->dataSize < sizeof dump.misc || !reader.Read(s->rva, dump.misc))
            return "short misc information";
    }
    if (const auto* s = stream(md::kThreadListStream)) {
        uint32_t count = 0;
        if (!reader.Read(s->rva, count) || s->dataSize != 4 + count * sizeof(md::Thread))
            return "bad thread list";
        for (uint32_t i = 0; i < count; ++i) {
            md::Thread thread{};
            if (!reader.Read(s->rva + 4 + i * sizeof thread, thread)) return "thread outside the file";
            if (!reader.Covers(thread.stack.memory.rva, thread.stack.memory.dataSize))
                return "thread stack outside";
            if (thread.threadContext.dataSize != sizeof(md::ContextAmd64))
                return "thread context of a wrong size";
            if (i == 0 && !reader.Read(thread.threadContext.rva, dump.threadContext))
                return "context outside";
            dump.threads.push_back(thread);
        }
    }
    if (const auto* s = stream(md::kModuleListStream)) {
        uint32_t count = 0;
        if (!reader.Read(s->rva, count) || s->dataSize != 4 + count * sizeof(md::Module))
            return "bad module list";
        for (uint32_t i = 0; i < count; ++i) {
            DumpModule module;
            if (!reader.Read(s->rva + 4 + i * sizeof(md::Module), module.record))
                return "module outside the file";
            if (!reader.String(module.record.moduleNameRva, module.name)) return "bad module name";
            if (!reader.Bytes(module.record.cvRecord.rva, module.record.cvRecord.dataSize, module.codeView)) {
                return "code view record outside the file";
            }
            dump.modules.push_back(std::move(module));
        }
    }
    if (const auto* s = stream(md::kMemoryListStream)) {
        uint32_t count = 0;
        if (!reader.Read(s->rva, count) || s->dataSize != 4 + count * sizeof(md::MemoryDescriptor)) {
            return "bad memory list";
        }
        for (uint32_t i = 0; i < count; ++i) {
            md::MemoryDescriptor range{};
            if (!reader.Read(s->rva + 4 + i * sizeof range, range))
                return "memory descriptor outside the file";
            if (!reader.Covers(range.memory.rva, range.memory.dataSize)) return "memory outside the file";
            dump.memory.push_back(range);
        }
    }
    if (const auto* s = stream(md::kExceptionStream)) {
        if (s->dataSize < sizeof dump.exception || !reader.Read(s->rva, dump.exception))
            return "short exception";
        if (!reader.Covers(dump.exception.threadContext.rva, dump.exception.threadContext.dataSize)) {
            return "exception context outside the file";
        }
    }
    if (const auto* s = stream(md::kLinuxMapsStream)) {
        dump.maps.assign(reinterpret_cast<const char*>(bytes.data()) + s->rva, s->dataSize);
    }
    return "";
}

std::vector<uint8_t> BuildIdOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Elf64_Ehdr header{};
    if (elf.size() < sizeof header) return {};
    memcpy(&header, elf.data(), sizeof header);
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph{};
        const uint64_t at = header.e_phoff + i * sizeof ph;
        if (at + sizeof ph > elf.size()) return {};
        memcpy(&ph, elf.data() + at, sizeof ph);
        if (ph.p_type != PT_NOTE) continue;
        uint64_t note = ph.p_offset;
        while (note + sizeof(Elf64_Nhdr) <= ph.p_offset + ph.p_filesz &&
               note + sizeof(Elf64_Nhdr) <= elf.size()) {
            Elf64_Nhdr nh{};
            memcpy(&nh, elf.data() + note, sizeof nh);
            const uint64_t name = note + sizeof nh;
            const uint64_t desc = name + ((nh.n_namesz + 3) & ~3u);
            if (desc + nh.n_descsz > elf.size()) return {};
            if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 &&
                memcmp(elf.data() + name, "GNU", 4) == 0) {
                return {elf.begin() + static_cast<std::ptrdiff_t>(desc),
                        elf.begin() + static_cast<std::ptrdiff_t>(desc + nh.n_descsz)};
            }
            note = desc + ((nh.n_descsz + 3) & ~3u);
        }
    }
    return {};
}

}  // namespace crashtest
