// What the trace-log library needs of the system: where the program keeps its trace, a file that
// lines are appended to, and the stamp that begins each line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The program's folder for the state it keeps on this machine (the trace log), UTF-8, created
// with its parents when missing. POSIX: $XDG_STATE_HOME/nimbrel when XDG_STATE_HOME is an absolute
// path, else ~/.local/state/nimbrel. Windows: Nimbrel in the local (not roaming) application data
// folder (FOLDERID_LocalAppData, else %LOCALAPPDATA%). Nothing, the last system error set, when no
// such folder is known or it cannot be created.
std::optional<std::string> ProgramStateDirectory();

// "YYYY-MM-DD HH:MM:SS.mmm [thread] ": the local time to the millisecond and the system's id of the
// calling thread, which begin every trace line.
std::string TraceStamp();

// A file opened for appending, readable by its owner alone where the system has such modes; closed
// on destruction. Each Append lands at the end of the file as one write.
class AppendFile {
  public:
    // Opens (creates) the file at `path` (UTF-8). Nothing, the last system error set, on failure.
    static std::optional<AppendFile> Open(const std::string& path);
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // The file's size when it was opened plus what was appended since.
    uint64_t size() const { return size_; }
    // False, the last system error set, when not all of `bytes` were written.
    bool Append(std::string_view bytes);

  private:
    AppendFile(intptr_t handle, uint64_t size) : handle_(handle), size_(size) {}
    void Close();

    intptr_t handle_;  // a file descriptor or a HANDLE
    uint64_t size_;
};

}  // namespace platform
