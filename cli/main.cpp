// nimbrel-cli: the program's road from Windows version to ISO file, in a terminal.
#include <cstdio>
#include <cstring>

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  nimbrel-cli editions  --windows VER [--json]\n"
    "  nimbrel-cli languages --windows VER [--edition ID] [--json]\n"
    "  nimbrel-cli links     --windows VER [--edition ID] [--language LANG] [--json]\n"
    "  nimbrel-cli download  --windows VER [--edition ID] [--language LANG] [--arch 64|32] --output FILE\n"
    "  nimbrel-cli fetch URL --output FILE\n"
    "  nimbrel-cli --help | --version\n"
    "\n"
    "VER is 8.1, 10 or 11.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("nimbrel-cli 1.0.0");
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
