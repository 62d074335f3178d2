/*
 * Provides the Linux test helpers. The executable's directory comes from the /proc/self/exe link,
 * and environment changes go through setenv, which overwrites. Both the state folder and the
 * registry store are placed under scratch and named through environment variables.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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

std::filesystem::path PrepareProgramStateDirectory(const std::filesystem::path& scratch) {
    SetVariable("XDG_STATE_HOME", scratch.string());
    return scratch / "nimbrel";
}

std::u16string PrepareRegistryKey(const std::filesystem::path& scratch) {
    const auto store = scratch / "registry";
    // The store holds the key with only the value Other, so a query for Missing finds the key but
    // not the value.
    std::ofstream(store) << "[SOFTWARE\\Nimbrel]\nOther=1\n";
    SetVariable("NIMBREL_REGISTRY", store.string());
    return u"SOFTWARE\\Nimbrel";
}

}  // namespace testsystem
