// Helpers shared by the integration tests: temporary directories, free loopback ports,
// throw-away certificates and server processes that are always stopped.
//
// Windows (TestSupportWin32.cpp): the test programs run under Wine and the servers on Linux, started
// by tests/support/host_broker.py, which a ctest fixture runs; child processes and Run() are not
// there, and paths the broker hands back are Windows paths of the Linux files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// The source tree (for scripts and fixtures).
fs::path SourceDir();

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
uint16_t FreePort();
// A loopback address where nothing listens: a privileged port no test server takes.
inline constexpr char kClosedLoopbackHost[] = "127.0.0.1:1";

// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A throw-away CA and a server certificate for localhost and 127.0.0.1.
struct Certificates {
    fs::path ca, caKey, serverCert, serverKey;
};
Certificates MakeCertificates(const fs::path& directory);

// Sets or removes a variable of this process's environment, where the C library and libcurl read it.
void SetVariable(const std::string& name, const std::string& value);
void UnsetVariable(const std::string& name);

// While it lives, the system's own trust store trusts the CA certificate of `caFile` too (PEM):
// POSIX: SSL_CERT_FILE names the file; Windows: the certificate is in the user's "ROOT" store.
class SystemTrust {
  public:
    explicit SystemTrust(const fs::path& caFile);
    ~SystemTrust();
    SystemTrust(const SystemTrust&) = delete;
    SystemTrust& operator=(const SystemTrust&) = delete;
    // Whether the system's store now holds the certificate. Wine's "ROOT" store is the Linux host's
    // bundle, which takes no additions: there it does not.
    bool inForce() const { return inForce_; }

  private:
    const void* added_ = nullptr;  // Windows: the certificate's context in the store
    bool inForce_ = true;
};

// The current environment with `extra` added or replacing, as "KEY=value" entries.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra);

// A child process in its own process group; stopped (SIGTERM, then SIGKILL) and reaped on destruction.
class ChildProcess {
  public:
    // `environment` entries are added to (or replace) the current environment.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment = {}, const fs::path& stdoutFile = {},
                 const fs::path& stderrFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Signal(int signal) const;
    // Waits for the exit and returns the exit status (128 + signal when killed); -1 on time-out.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void Stop();

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

// A small file system of `megabytes` mounted at `directory` (made if missing) while it lives, for a
// disk that fills up. POSIX: tmpfs, which needs root. Windows: none. whyNot() is empty when it is
// there, else the reason for a test to skip.
class SmallVolume {
  public:
    SmallVolume(const fs::path& directory, int megabytes);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    const std::string& whyNot() const { return whyNot_; }

  private:
    fs::path directory_;
    std::string whyNot_;
};

// While it lives, this process may write no file larger than `bytes` (POSIX: RLIMIT_FSIZE).
// Windows has no such limit: whyNot() says so.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    const std::string& whyNot() const { return whyNot_; }

  private:
    uint64_t saved_ = 0;
    std::string whyNot_;
};

// Result of running a program to its end.
struct RunResult {
    int status = -1;
    std::string out, err;
};
RunResult Run(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& environment = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(120));

std::string ReadFile(const fs::path& file);
void WriteFile(const fs::path& file, const std::string& content);
// A file of `size` pseudo-random bytes (deterministic for a seed).
void WriteRandomFile(const fs::path& file, uint64_t size, uint32_t seed = 1);
// Lower-case hex SHA-256 of a file; throws when it can't be computed.
std::string Sha256(const fs::path& file);

}  // namespace testsupport
