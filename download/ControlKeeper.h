// Keeps a download's control file in step with the units on the disk, a few times a second, on a
// thread of its own so that neither the transfers nor the hasher wait for the disk: each turn
// takes the units that are whole, syncs the target's data, and only then writes the record (so a
// unit is never recorded before its data is durable).
//
// Threads. Start and Stop are called by the download's caller thread; the keeper thread calls
// `units` (which takes the download lock) and syncs the file. Stop makes a last turn on the
// caller's thread, once the transfers have ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ResultCode.h"
#include "download/ControlFile.h"
#include "download/FileIO.h"

namespace nimbrel {

class ControlKeeper {
  public:
    using UnitsOnDisk = std::function<std::vector<bool>()>;

    ControlKeeper(IFileIO& file, std::string path, ImageIdentity identity, UnitsOnDisk units,
                  std::chrono::milliseconds interval)
        : file_(file),
          path_(std::move(path)),
          identity_(std::move(identity)),
          units_(std::move(units)),
          interval_(interval) {}
    ~ControlKeeper() { Halt(); }
    ControlKeeper(const ControlKeeper&) = delete;
    ControlKeeper& operator=(const ControlKeeper&) = delete;

    nRet Start();
    // Ends the thread and records what is on the disk now.
    void Stop();

  private:
    void Loop(std::stop_token stop);
    void Keep();
    void Halt();

    IFileIO& file_;
    const std::string path_;
    const ImageIdentity identity_;
    const UnitsOnDisk units_;
    const std::chrono::milliseconds interval_;
    std::vector<bool> recorded_;  // the keeper thread's, then the caller's once it is joined
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace nimbrel
