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

}  // namespace testsystem
