// The instance lock on Windows: a named mutex per session, one holder per name, free again the
// moment its holder ends in any way, and not kept alive by a child process that inherits the
// holder's handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/SystemError.h"

namespace {

// A name of its own per test run, so that parallel runs do not meet.
std::string LockName(const char* which) {
    return std::string("nimbrel-test-") + which + "-" + std::to_string(GetCurrentProcessId());
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::filesystem::path Holder() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path() / "lock_holder.exe";
}

// A process that ends when the object goes.
class Process {
  public:
    static std::optional<Process> Start(const std::wstring& arguments, bool inheritHandles) {
        std::wstring commandLine = L"\"" + Holder().wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, 0, nullptr,
                            nullptr, &startup, &info))
            return std::nullopt;
        CloseHandle(info.hThread);
        return Process(info.hProcess);
    }
    Process(Process&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Kill(); }
    HANDLE handle() const { return handle_; }
    void Kill() {
        if (handle_ == nullptr) return;
        TerminateProcess(handle_, 9);
        WaitForSingleObject(handle_, 10000);
        CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    explicit Process(HANDLE handle) : handle_(handle) {}
    HANDLE handle_;
};

// Starts a holder of `name` and waits until it reports that it holds the lock.
std::optional<Process> StartHolder(const std::string& name) {
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, (L"Local\\" + Wide(name) + L"-held").c_str());
    if (held == nullptr) return std::nullopt;
    auto process = Process::Start(Wide(name), false);
    // It reports that it holds the lock, or ends because it could not take it.
    const HANDLE either[] = {held, process ? process->handle() : held};
    const bool holds = process && WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
    CloseHandle(held);
    if (!holds) return std::nullopt;
    return process;
}

TEST(InstanceLockWin32, SecondCreateReportsTheHolder) {
    const std::string name = LockName("second");
    auto first = platform::InstanceLock::Create(name);
    ASSERT_TRUE(first.has_value()) << GetLastError();
    SetLastError(0);
    EXPECT_FALSE(platform::InstanceLock::Create(name).has_value());
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorAlreadyExists);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(platform::InstanceLock::Create(name + "-other").has_value()) << "another name is free";
    first.reset();
    EXPECT_TRUE(platform::InstanceLock::Create(name).has_value()) << "free after release";
}

TEST(InstanceLockWin32, MovedLockStaysHeld) {
    const std::string name = LockName("moved");
    auto first = platform::InstanceLock::Create(name);
    ASSERT_TRUE(first.has_value());
    platform::InstanceLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(platform::InstanceLock::Create(name).has_value());
}

TEST(InstanceLockWin32, IsTheSessionsNamedMutex) {
    const std::string name = LockName("named");
    const auto lock = platform::InstanceLock::Create(name);
    ASSERT_TRUE(lock.has_value());
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + Wide(name)).c_str());
    EXPECT_NE(mutex, nullptr) << "Local\\" << name;
    if (mutex != nullptr) CloseHandle(mutex);
}

TEST(InstanceLockWin32, NamesOfAnyLengthAndWithBackslashes) {
    const std::string base = LockName("long");
    const std::string kNames[] = {
        base + std::string(400, 'a'),
        base + std::string(400, 'a') + "b",  // differs only past the room an object name has
        base + "-WinSta0\\Default",
    };
    std::optional<platform::InstanceLock> held[std::size(kNames)];
    for (size_t i = 0; i < std::size(kNames); ++i) {
        SCOPED_TRACE(i);
        held[i] = platform::InstanceLock::Create(kNames[i]);
        ASSERT_TRUE(held[i].has_value()) << GetLastError();
        SetLastError(0);
        EXPECT_FALSE(platform::InstanceLock::Create(kNames[i]).has_value());
        EXPECT_EQ(platform::LastSystemError(), platform::kErrorAlreadyExists);
    }
}

TEST(InstanceLockWin32, HeldAcrossProcessesAndFreeAfterTheHolderIsKilled) {
    const std::string name = LockName("killed");
    auto holder = StartHolder(name);
    ASSERT_TRUE(holder) << "the other process did not take the lock";
    SetLastError(0);
    EXPECT_FALSE(platform::InstanceLock::Create(name).has_value()) << "held by the other process";
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorAlreadyExists);
    holder->Kill();
    EXPECT_TRUE(platform::InstanceLock::Create(name).has_value()) << "no stale lock after TerminateProcess";
}

TEST(InstanceLockWin32, HeldByAnotherProcessTheHolderCannotTakeIt) {
    const std::string name = LockName("other");
    auto mine = platform::InstanceLock::Create(name);
    ASSERT_TRUE(mine.has_value());
    EXPECT_FALSE(StartHolder(name)) << "the other process must not get it";
}

TEST(InstanceLockWin32, ChildProcessesDoNotInheritIt) {
    const std::string name = LockName("inherit");
    auto lock = platform::InstanceLock::Create(name);
    ASSERT_TRUE(lock.has_value());
    // A program the holder starts with its handles inherited outlives the holder's lock.
    auto child = Process::Start(Wide(name) + L" wait", true);
    ASSERT_TRUE(child);
    lock.reset();
    EXPECT_TRUE(platform::InstanceLock::Create(name).has_value()) << "the child kept the lock alive";
}

}  // namespace
