// The trace-log library: formats lines handed over by the program and appends them to a
// size-bounded, rotated log file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/ResultCode.h"
#include "logging/ILog.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

namespace {

constexpr char kLogFileName[] = "Nimbrel.log";

nRet Failure(uint32_t line, uint16_t index) {
    return MakeResult(line, index, platform::LastSystemError());
}

// Rewrites a wide format with the program's conventions ("%S" narrow, "%s" wide) into a narrow
// UTF-8 format for vsnprintf ("%s" narrow, "%ls" wide).
std::string NarrowFormat(const wchar_t* format) {
    std::wstring rewritten;
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
        rewritten.push_back(*p);
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') {
            rewritten.push_back(*p);
            continue;
        }
        bool hasLength = false;
        while (*p != L'\0' &&
               std::wstring_view(L"-+ #0123456789.*hlLqjzt").find(*p) != std::wstring_view::npos) {
            hasLength = hasLength || std::wstring_view(L"hlLqjzt").find(*p) != std::wstring_view::npos;
            rewritten.push_back(*p++);
        }
        if (*p == L'\0') break;
        switch (*p) {
            case L'S':
                rewritten.push_back(L's');
                break;
            case L'C':
                rewritten.push_back(L'c');
                break;
            case L's':
                rewritten.append(hasLength ? L"s" : L"ls");
                break;
            case L'c':
                rewritten.append(hasLength ? L"c" : L"lc");
                break;
            default:
                rewritten.push_back(*p);
                break;
        }
    }
    return platform::WideToUtf8(rewritten).value_or(std::string());
}

std::string Timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03ld [%ld] ", now.tv_nsec / 1000000L,
                  static_cast<long>(syscall(SYS_gettid)));
    return text;
}

bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

class FileLog final : public ILog {
  public:
    void Release() override {}

    nRet GetDefaultPath(wchar_t* buffer, uint32_t capacity) override {
        if (buffer == nullptr) return Failure(__LINE__, kMsgInvalidParameter);
        std::string directory;
        if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
            directory = state;
        } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
            directory = std::string(home) + "/.local/state";
        } else {
            errno = ENOENT;
            return Failure(__LINE__, kMsgInvalidPath);
        }
        directory += "/nimbrel";
        if (!MakeDirectories(directory)) return Failure(__LINE__, kMsgSystemApi);
        const auto wide = platform::Utf8ToWide(directory + "/" + kLogFileName);
        if (!wide) return Failure(__LINE__, kMsgInvalidString);
        if (wide->size() >= capacity) return Failure(__LINE__, kMsgBufferTooSmall);
        wide->copy(buffer, wide->size());
        buffer[wide->size()] = L'\0';
        return 0;
    }

    nRet Open(const wchar_t* path, uint32_t fileLimit, uint32_t totalLimit) override {
        if (path == nullptr) return Failure(__LINE__, kMsgInvalidParameter);
        const auto narrow = platform::WideToUtf8(path);
        if (!narrow || narrow->empty()) return Failure(__LINE__, kMsgInvalidString);
        std::lock_guard lock(mutex_);
        CloseFile();
        path_ = *narrow;
        fileLimit_ = fileLimit == 0 ? UINT32_MAX : fileLimit;
        keptFiles_ = totalLimit >= fileLimit_ ? totalLimit / fileLimit_ : 1;
        if (!OpenFile()) return Failure(__LINE__, kMsgOpenFile);
        return 0;
    }

    nRet Close() override {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) {
            errno = EBADF;
            return Failure(__LINE__, kMsgNotInitialized);
        }
        CloseFile();
        return 0;
    }

    nRet Print(const wchar_t* format, va_list args) override {
        if (format == nullptr) return Failure(__LINE__, kMsgInvalidParameter);
        const std::string narrowFormat = NarrowFormat(format);
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, narrowFormat.c_str(), measure);
        va_end(measure);
        if (length < 0) return Failure(__LINE__, kMsgInvalidString);
        std::string line = Timestamp();
        const size_t prefix = line.size();
        line.resize(prefix + static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data() + prefix, static_cast<size_t>(length) + 1, narrowFormat.c_str(), args);
        line.pop_back();  // vsnprintf's terminator

        std::lock_guard lock(mutex_);
        if (fd_ < 0) return 0;
        if (size_ > 0 && size_ + line.size() > fileLimit_) Rotate();
        if (fd_ < 0) return Failure(__LINE__, kMsgOpenFile);
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return Failure(__LINE__, kMsgWriteFile);
        size_ += line.size();
        return 0;
    }

  private:
    bool OpenFile() {
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0) return false;
        struct stat info {};
        size_ = fstat(fd_, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
        return true;
    }

    void CloseFile() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        size_ = 0;
    }

    std::string RotatedName(uint64_t k) const { return path_ + "." + std::to_string(k); }

    // Shifts "<path>" to "<path>.1", ".1" to ".2" and so on, dropping the oldest file.
    void Rotate() {
        CloseFile();
        if (keptFiles_ <= 1) {
            unlink(path_.c_str());
        } else {
            unlink(RotatedName(keptFiles_ - 1).c_str());
            for (uint64_t k = keptFiles_ - 1; k > 1; --k)
                rename(RotatedName(k - 1).c_str(), RotatedName(k).c_str());
            rename(path_.c_str(), RotatedName(1).c_str());
        }
        OpenFile();
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
    uint64_t fileLimit_ = UINT32_MAX;
    uint64_t keptFiles_ = 1;
    uint64_t size_ = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ILog* CreateLog() {
    static FileLog log;
    return &log;
}
