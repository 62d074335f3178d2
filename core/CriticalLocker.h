// A process-wide lock and its scope guard.
#pragma once

#include <mutex>

// Lock and Unlock wrap a std::mutex, so objects of this class can be neither copied nor moved.
class CCriticalLocker {
  public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

// Locks on construction and unlocks on destruction, so the lock is held for exactly the guard's
// scope. The locker it refers to must outlive the guard.
class CAutoLocker {
  public:
    explicit CAutoLocker(CCriticalLocker& locker) : locker_(locker) { locker_.Lock(); }
    ~CAutoLocker() { locker_.Unlock(); }
    CAutoLocker(const CAutoLocker&) = delete;
    CAutoLocker& operator=(const CAutoLocker&) = delete;

  private:
    CCriticalLocker& locker_;
};
