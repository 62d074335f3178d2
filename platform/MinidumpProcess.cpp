#include "platform/MinidumpProcess.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::minidump {
namespace {

constexpr size_t kMapsCapacity = 512 * 1024;
constexpr size_t kMappingCapacity = 8192;

char g_mapsText[kMapsCapacity];
Mapping g_mappings[kMappingCapacity];

// Reads as much of the file as fits; false when it cannot be opened or read at all.
bool ReadWholeFile(const char* path, char* out, size_t capacity, size_t& size) {
    size = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    while (size < capacity) {
        const ssize_t n = read(fd, out + size, capacity - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        size += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

bool ParseHex(std::string_view& text, uint64_t& value) {
    value = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    text.remove_prefix(i);
    return i > 0;
}

// Skips the next field and the blanks after it.
void SkipField(std::string_view& text) {
    while (!text.empty() && text.front() != ' ') text.remove_prefix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// "start-end perms offset dev inode   path"
bool ParseLine(std::string_view line, Mapping& mapping) {
    if (!ParseHex(line, mapping.start) || line.empty() || line.front() != '-') return false;
    line.remove_prefix(1);
    if (!ParseHex(line, mapping.end) || line.empty() || line.front() != ' ') return false;
    line.remove_prefix(1);
    mapping.readable = !line.empty() && line.front() == 'r';
    mapping.executable = line.size() > 2 && line[2] == 'x';
    SkipField(line);  // perms
    if (!ParseHex(line, mapping.offset)) return false;
    SkipField(line);  // offset
    SkipField(line);  // dev
    SkipField(line);  // inode
    mapping.path = line;
    return mapping.start < mapping.end;
}

}  // namespace

bool ProcessMap::Read() {
    count_ = 0;
    size_t size = 0;
    if (!ReadWholeFile("/proc/self/maps", g_mapsText, kMapsCapacity, size)) return false;
    // A text cut at the buffer's end keeps only its complete lines.
    if (size == kMapsCapacity) {
        while (size > 0 && g_mapsText[size - 1] != '\n') --size;
    }
    text_ = std::string_view(g_mapsText, size);

    std::string_view rest = text_;
    while (!rest.empty() && count_ < kMappingCapacity) {
        const size_t eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        Mapping mapping;
        if (ParseLine(line, mapping)) g_mappings[count_++] = mapping;
    }
    return true;
}

const Mapping& ProcessMap::MappingAt(size_t i) const {
    return g_mappings[i];
}

const Mapping* ProcessMap::Find(uint64_t address) const {
    for (size_t i = 0; i < count_; ++i) {
        if (g_mappings[i].start <= address && address < g_mappings[i].end) return &g_mappings[i];
    }
    return nullptr;
}

bool ProcessMap::IsReadable(uint64_t address, uint64_t size) const {
    if (address + size < address) return false;
    while (size > 0) {
        const Mapping* mapping = Find(address);
        if (mapping == nullptr || !mapping->readable) return false;
        const uint64_t here = mapping->end - address;
        if (here >= size) return true;
        address += here;
        size -= here;
    }
    return true;
}

bool ProcessMap::CopyMemory(uint64_t address, void* out, size_t size) const {
    if (!IsReadable(address, size)) return false;
    // Through the kernel: a page that cannot be read gives EFAULT instead of a fault here.
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n >= 0) return static_cast<size_t>(n) == size;
    if (errno == EFAULT) return false;
    // The call is refused here (a seccomp filter, an old kernel): read directly, where the map
    // says the memory is readable.
    memcpy(out, reinterpret_cast<const void*>(address), size);
    return true;
}

bool ProcessMap::StackRange(uint64_t stackPointer, uint64_t cap, uint64_t& start, uint64_t& size) const {
    constexpr uint64_t kRedZone = 128;
    // An overflow leaves the stack pointer in the guard gap below its stack: the stack above it
    // is taken then.
    constexpr uint64_t kOverflowReach = 64 * 1024;
    const uint64_t from = stackPointer >= kRedZone ? stackPointer - kRedZone : 0;
    // The mappings are in address order: the first readable one that ends above `from`.
    for (size_t i = 0; i < count_; ++i) {
        const Mapping& m = g_mappings[i];
        if (!m.readable || m.end <= from) continue;
        if (m.start > from && m.start - from > kOverflowReach) return false;
        start = from < m.start ? m.start : from;
        size = m.end - start;
        if (size > cap) size = cap;
        return true;
    }
    return false;
}

bool ProcessMap::NextModule(size_t& cursor, ModuleImage& module) const {
    for (; cursor < count_; ++cursor) {
        const Mapping& first = g_mappings[cursor];
        if (first.offset != 0 || !first.readable || first.path.empty() || first.path.front() != '/') continue;
        // The file's mappings that follow; a module has code among them (data files, such as
        // fonts, are never touched).
        size_t next = cursor + 1;
        while (next < count_ && g_mappings[next].path == first.path && g_mappings[next].offset != 0) ++next;
        bool hasCode = false;
        for (size_t k = cursor; k < next; ++k) hasCode = hasCode || g_mappings[k].executable;
        unsigned char magic[SELFMAG];
        if (!hasCode || !CopyMemory(first.start, magic, SELFMAG) || memcmp(magic, ELFMAG, SELFMAG) != 0)
            continue;

        module = ModuleImage{};
        module.base = first.start;
        module.size = g_mappings[next - 1].end - first.start;
        module.path = first.path;
        ReadBuildId(module);
        cursor = next;
        return true;
    }
    return false;
}

void ProcessMap::ReadBuildId(ModuleImage& module) const {
    Elf64_Ehdr header;
    if (!CopyMemory(module.base, &header, sizeof header)) return;
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) return;

    // The load bias: where the segment that maps file offset 0 landed, less its own address.
    uint64_t bias = 0;
    bool haveBias = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint16_t i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr ph;
            if (!CopyMemory(module.base + header.e_phoff + i * sizeof ph, &ph, sizeof ph)) return;
            if (pass == 0) {
                if (ph.p_type == PT_LOAD && !haveBias) {
                    bias = module.base - (ph.p_vaddr - ph.p_offset);
                    haveBias = true;
                }
                continue;
            }
            if (ph.p_type != PT_NOTE || !haveBias) continue;
            // The notes: a 12-byte header, the name and the descriptor, each padded to 4 bytes.
            uint64_t note = bias + ph.p_vaddr;
            const uint64_t notesEnd = note + ph.p_memsz;
            while (note + sizeof(Elf64_Nhdr) <= notesEnd) {
                Elf64_Nhdr nh;
                if (!CopyMemory(note, &nh, sizeof nh)) break;
                const uint64_t name = note + sizeof nh;
                const uint64_t desc = name + ((nh.n_namesz + 3) & ~3u);
                const uint64_t after = desc + ((nh.n_descsz + 3) & ~3u);
                if (after > notesEnd) break;
                char noteName[4];
                if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && CopyMemory(name, noteName, 4) &&
                    memcmp(noteName, "GNU", 4) == 0 && nh.n_descsz > 0 &&
                    nh.n_descsz <= sizeof module.buildId && CopyMemory(desc, module.buildId, nh.n_descsz)) {
                    module.buildIdSize = nh.n_descsz;
                    return;
                }
                note = after;
            }
        }
    }
}

}  // namespace platform::minidump
