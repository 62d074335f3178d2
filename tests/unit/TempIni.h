// A settings file with the given text in the temporary directory, removed with the object.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/TestSystem.h"

// Each object owns one file whose name joins the process id with a counter shared by all objects,
// so neither two objects nor parallel runs share a path. Copying is deleted so only one destructor
// removes the file.
class TempIni {
  public:
    explicit TempIni(const std::string& text) {
        static std::atomic<int> counter{0};
        path_ = (std::filesystem::temp_directory_path() /
                 ("nimbrel-settings-" + std::to_string(testsystem::ProcessId()) + "-" +
                  std::to_string(counter++) + ".ini"))
                    .string();
        std::ofstream(path_) << text;
    }
    ~TempIni() { std::remove(path_.c_str()); }
    TempIni(const TempIni&) = delete;
    TempIni& operator=(const TempIni&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
