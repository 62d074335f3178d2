#include <unistd.h>

#include <cstdlib>

#include "tests/unit/TestSystem.h"

namespace testsystem {

std::filesystem::path ExecutableDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

void SetVariable(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

void UnsetVariable(const std::string& name) {
    unsetenv(name.c_str());
}

}  // namespace testsystem
