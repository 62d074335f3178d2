// What a test needs of the system it runs on, one implementation file per system
// (TestSystemPosix.cpp, TestSystemWin32.cpp), so that the tests themselves read the same on all.
#pragma once

#include <filesystem>
#include <string>

namespace testsystem {

// The directory of the running test program, as the system reports it.
std::filesystem::path ExecutableDirectory();
// The process's id, for names that parallel runs must not share.
unsigned long ProcessId();
// Sets or removes an environment variable of this process, where the C library reads it too.
void SetVariable(const std::string& name, const std::string& value);
void UnsetVariable(const std::string& name);

// The folder the trace-log library picks for its default log file, after pointing the library at
// `scratch` where the system lets a test do so (POSIX: XDG_STATE_HOME). Windows takes the local
// application data folder whatever a process says, so there it is that folder's Nimbrel.
std::filesystem::path PrepareProgramStateDirectory(const std::filesystem::path& scratch);
// A key of the registry that exists and holds no value named "Missing". POSIX: a store file
// written into `scratch` and named by NIMBREL_REGISTRY; Windows: the key that the test's fixture
// wrote under HKEY_LOCAL_MACHINE with Wine's "reg add".
std::u16string PrepareRegistryKey(const std::filesystem::path& scratch);

}  // namespace testsystem
