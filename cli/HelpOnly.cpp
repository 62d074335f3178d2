// Temporary: the tool before the service and the engine are in.
#include <cstdio>
#include <cstring>

#include "cli/Options.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
