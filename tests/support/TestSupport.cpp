/*
 * POSIX versions of the shared test helpers: temporary directories through mkdtemp, loopback ports
 * probed with BSD sockets, certificates made by a shell script, environment variables, child
 * processes forked into their own process group, and guards that mount tmpfs or lower RLIMIT_FSIZE
 * while they live. Run builds on ChildProcess and TempDir, sending the child's output to files in
 * a scratch directory that are read only after the child is stopped; MakeCertificates and Sha256
 * build on Run. ChildProcess keeps pid_, reaped_ and status_ so that Wait, Signal and Stop can be
 * called repeatedly and in any order without signalling a reaped pid. The guards record in whyNot_
 * why they are not in force, and their destructors undo something only when the constructor did
 * it.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// The process's variables as "NAME=value" strings ended by a null pointer; MergedEnvironment reads
// the current environment from it.
extern char** environ;

namespace testsupport {

// mkdtemp replaces the six X's in the buffer with characters that name a new directory and creates
// it, so pattern ends up holding the real path.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files and directories must not keep the directory alive.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // Every error goes into ignored, so the destructor never throws; a directory that can't be
    // removed is left behind.
    fs::remove_all(path_, ignored);
}

// Binding to port 0 lets the kernel pick a free port, and getsockname reads which one it picked;
// the socket is closed before returning, so another process can take the port before the caller
// binds it.
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // && runs getsockname only after bind succeeded; ok holds only when both did.
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    if (!ok || address.sin_port == 0) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

// Each attempt uses a new socket, because a failed connect leaves a socket unusable; the answer is
// false only once the timeout (20 s by default) has passed with 20 ms pauses.
bool WaitForPort(uint16_t port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The script writes the files into directory; the four names are fixed here, so the script and
// this list must agree.
Certificates MakeCertificates(const fs::path& directory) {
    const auto result = Run({(SourceDir() / "tests/support/make-certs.sh").string(), directory.string()});
    if (result.status != 0) throw std::runtime_error("make-certs.sh failed: " + result.err);
    return {directory / "ca.pem", directory / "ca.key", directory / "server.pem", directory / "server.key"};
}

void SetVariable(const std::string& name, const std::string& value) {
    // The last argument 1 replaces a value the variable already has.
    setenv(name.c_str(), value.c_str(), 1);
}

void UnsetVariable(const std::string& name) {
    unsetenv(name.c_str());
}

// SSL_CERT_FILE names the default CA file that OpenSSL-based code reads.
SystemTrust::SystemTrust(const fs::path& caFile) {
    SetVariable("SSL_CERT_FILE", caFile.string());
}

// Removes the variable outright, whatever it held before the constructor ran.
SystemTrust::~SystemTrust() {
    UnsetVariable("SSL_CERT_FILE");
}

// Loads the environment into a map, so an extra key replaces the same name and the result is
// sorted by name; entries without '=' are dropped. Example: PATH=/bin plus {"PATH", "/x"} gives
// "PATH=/x".
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos) merged[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& [key, value] : extra) merged[key] = value;
    std::vector<std::string> out;
    for (const auto& [key, value] : merged) out.push_back(key + "=" + value);
    return out;
}

namespace {

// Builds the null-ended char* array execvpe takes; the pointers point into strings, which must
// stay unchanged until exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment, const fs::path& stdoutFile,
                           const fs::path& stderrFile) {
    // Copies and pointer arrays are built before fork, so the child allocates nothing between fork
    // and exec.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = MergedEnvironment(environment);
    auto argp = Pointers(args);
    auto envp = Pointers(env);
    // Recorded before fork so that the child can tell whether this process died before prctl took
    // effect.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Both sides call setpgid (see below), so the group exists whichever runs first and Stop
        // can signal -pid_.
        setpgid(0, 0);
        // A test that dies (a crash, a time-out kill) must not leave its servers running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent has already gone, the death signal would never come, so the child gives up
        // with 127.
        if (getppid() != parent) _exit(127);
        // If open fails, dup2 of -1 fails too and the inherited stream stays in place.
        if (!stdoutFile.empty()) {
            const int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
        }
        if (!stderrFile.empty()) {
            const int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
        }
        execvpe(argp[0], argp.data(), envp.data());
        // Reached only when exec fails; 127 is the status shells use for a command that could not
        // be run.
        _exit(127);
    }
    setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() {
    Stop();
}

// A reaped pid is not signalled, since the system may have given it to another process.
void ChildProcess::Signal(int signal) const {
    if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

// Polls waitpid with WNOHANG every 5 ms so that a timeout is possible; once reaped, the kept
// status is returned. A child killed by SIGTERM (15) gives 128 + 15 = 143.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (reaped_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A negative pid signals the whole group, so grandchildren such as a server started by a script
// stop as well; after 5 s of grace, SIGKILL follows.
void ChildProcess::Stop() {
    if (pid_ <= 0 || reaped_) return;
    kill(-pid_, SIGTERM);
    if (Wait(std::chrono::seconds(5)) == -1) {
        kill(-pid_, SIGKILL);
        Wait(std::chrono::seconds(5));
    }
    kill(-pid_, SIGKILL);  // anything the child left in its group
}

// The child lives in an inner scope so that its destructor stops and reaps it, closing its output
// files, before they are read; on a timeout, status is -1 and the child is killed.
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
              std::chrono::milliseconds timeout) {
    TempDir scratch;
    RunResult result;
    {
        ChildProcess child(argv, environment, scratch / "out", scratch / "err");
        result.status = child.Wait(timeout);
    }
    result.out = ReadFile(scratch / "out");
    result.err = ReadFile(scratch / "err");
    return result;
}

// sha256sum prints the 64 hex digits first and then the name, so the digest is the first 64
// characters.
std::string Sha256(const fs::path& file) {
    const auto result = Run({"sha256sum", "--", file.string()});
    // Two failed digests must never compare equal.
    if (result.status != 0 || result.out.size() < 64)
        throw std::runtime_error("sha256sum failed for " + file.string() + ": " + result.err);
    return result.out.substr(0, 64);
}

SmallVolume::SmallVolume(const fs::path& directory, int megabytes) : directory_(directory) {
    if (geteuid() != 0) {
        whyNot_ = "mounting a small file system needs root";
        return;
    }
    fs::create_directories(directory);
    // For example, 8 megabytes gives "size=8m".
    const std::string options = "size=" + std::to_string(megabytes) + "m";
    if (mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0)
        whyNot_ = "tmpfs can't be mounted here";
}

SmallVolume::~SmallVolume() {
    // MNT_DETACH unmounts even while files on the volume are still open.
    if (whyNot_.empty()) umount2(directory_.c_str(), MNT_DETACH);
}

// Only the soft limit changes; the hard limit is left as it is, and a value above it makes
// setrlimit fail.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        whyNot_ = "the file size limit can't be read";
        return;
    }
    saved_ = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) whyNot_ = "the file size limit can't be lowered";
}

// The current limits are read again so that only the soft limit is put back to the saved value.
FileSizeLimit::~FileSizeLimit() {
    if (!whyNot_.empty()) return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(saved_);
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace testsupport
