// The trace-log library: formats lines handed over by the program and appends them to a
// size-bounded, rotated log file.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/ResultCode.h"
#include "logging/ILog.h"
#include "platform/ExecutablePath.h"
#include "platform/Export.h"
#include "platform/FileReplace.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"
#include "platform/TraceFile.h"

namespace {

// The log's file name inside the program's state directory.
constexpr char kLogFileName[] = "Nimbrel.log";

// Packs the source line, the message index and the system's last error into one result, so each
// failing site can be told apart.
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
        // Copies the flags, width, precision and length letters of one conversion unchanged,
        // noting whether a length letter (h, l, L, q, j, z, t) was among them.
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
                // A bare wide %s becomes %ls; when a length letter was already copied, as in %ls
                // or %hs, only s is added, so that letter decides.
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
    // A format that does not convert to UTF-8 becomes empty, so the line then carries only its
    // time stamp.
    return platform::WideToUtf8(rewritten).value_or(std::string());
}

class FileLog final : public ILog {
  public:
    // Does nothing: the one log object is a static that lasts as long as the library.
    void Release() override {}

    nRet GetDefaultPath(wchar_t* buffer, uint32_t capacity) override {
        if (buffer == nullptr) return Failure(__LINE__, kMsgInvalidParameter);
        const auto directory = platform::ProgramStateDirectory();
        if (!directory) return Failure(__LINE__, kMsgInvalidPath);
        const auto wide = platform::Utf8ToWide(*directory + platform::kPathSeparator + kLogFileName);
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
        // A file limit of 0 means no limit.
        fileLimit_ = fileLimit == 0 ? UINT32_MAX : fileLimit;
        // Files kept, the current one included: 10 MiB over 1 MiB gives 10; a total below the file
        // limit keeps 1.
        keptFiles_ = totalLimit >= fileLimit_ ? totalLimit / fileLimit_ : 1;
        if (!OpenFile()) return Failure(__LINE__, kMsgOpenFile);
        return 0;
    }

    nRet Close() override {
        std::lock_guard lock(mutex_);
        if (!file_) {
            platform::SetLastSystemError(static_cast<int>(platform::kErrorInvalidParameter));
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
        // Measures on a copy of args, because one vsnprintf pass uses up a va_list and the real
        // pass below needs its own.
        const int length = std::vsnprintf(nullptr, 0, narrowFormat.c_str(), measure);
        va_end(measure);
        if (length < 0) return Failure(__LINE__, kMsgInvalidString);
        std::string line = platform::TraceStamp();
        const size_t prefix = line.size();
        // Writes after the stamp, with room for the measured text plus the terminator vsnprintf
        // adds.
        line.resize(prefix + static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data() + prefix, static_cast<size_t>(length) + 1, narrowFormat.c_str(), args);
        line.pop_back();  // vsnprintf's terminator

        std::lock_guard lock(mutex_);
        if (!file_) return 0;
        // Rotates only a file that already holds something, so a line longer than the limit still
        // goes into a fresh file instead of rotating again.
        if (file_->size() > 0 && file_->size() + line.size() > fileLimit_) Rotate();
        // Rotate reopens the path; if that failed, file_ stays empty and later Prints drop their
        // lines.
        if (!file_) return Failure(__LINE__, kMsgOpenFile);
        if (!file_->Append(line)) return Failure(__LINE__, kMsgWriteFile);
        return 0;
    }

  private:
    bool OpenFile() {
        file_ = platform::AppendFile::Open(path_);
        return file_.has_value();
    }

    void CloseFile() { file_.reset(); }

    std::string RotatedName(uint64_t k) const { return path_ + "." + std::to_string(k); }

    // Shifts "<path>" to "<path>.1", ".1" to ".2" and so on, dropping the oldest file.
    void Rotate() {
        CloseFile();
        // With one file kept there is nothing to shift: the log is deleted and started anew.
        if (keptFiles_ <= 1) {
            platform::RemoveFile(path_);
        } else {
            platform::RemoveFile(RotatedName(keptFiles_ - 1));
            // Works from the oldest down so no move lands on a file not yet moved; with keptFiles_
            // 3, .2 is removed, .1 becomes .2, then the log becomes .1.
            for (uint64_t k = keptFiles_ - 1; k > 1; --k)
                platform::MoveFileOver(RotatedName(k - 1), RotatedName(k));
            platform::MoveFileOver(path_, RotatedName(1));
        }
        OpenFile();
    }

    std::mutex mutex_;
    std::optional<platform::AppendFile> file_;
    std::string path_;
    uint64_t fileLimit_ = UINT32_MAX;
    uint64_t keptFiles_ = 1;
};

}  // namespace

extern "C" PLATFORM_EXPORT ILog* CreateLog() {
    // Every call returns the same object; its mutex serialises the file work of concurrent calls.
    static FileLog log;
    return &log;
}
