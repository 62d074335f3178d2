// The test-support helpers that are the same on every system: the source tree and files.
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

// The path given as NIMBREL_SOURCE_DIR when this file is compiled.
fs::path SourceDir() {
    return NIMBREL_SOURCE_DIR;
}

// Reads the whole file as raw bytes; a file that can't be opened gives an empty string, not an
// error.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

// Writes blocks of 65536 words (524288 bytes) from the seeded generator, cutting the last block:
// 600000 bytes take one full block plus 75712. The same seed and size give the same file.
void WriteRandomFile(const fs::path& file, uint64_t size, uint32_t seed) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(seed);
    std::vector<uint64_t> block(1 << 16);
    while (size > 0) {
        for (auto& word : block) word = random();
        const uint64_t n = std::min<uint64_t>(size, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        size -= n;
    }
}

}  // namespace testsupport
