// A stdio stream whose output a test reads back whole: a temporary file (binary, so that no system
// turns "\n" into "\r\n"), since not every C library has open_memstream.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

class CapturedFile {
  public:
    CapturedFile() : file_(std::tmpfile()) {
        if (file_ == nullptr) throw std::runtime_error("no temporary file");
    }
    ~CapturedFile() { std::fclose(file_); }
    CapturedFile(const CapturedFile&) = delete;
    CapturedFile& operator=(const CapturedFile&) = delete;

    std::FILE* get() const { return file_; }
    // Everything written so far.
    std::string Text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        return text;
    }

  private:
    std::FILE* file_;
};
