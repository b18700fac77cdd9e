// FLock: the module's recursive mutual-exclusion lock, and FScopedLock, which
// holds an ILock for the extent of a block.
#pragma once
#include "base/ilock.h"
#include "platform/sync.h"

namespace Quillet {

// Destroyed through its own type (final, so there is no ILock destructor
// slot), by the object that created it, while no thread holds it.
class FLock final : public ILock {
public:
    // The name is accepted for the caller's documentation and not kept.
    explicit FLock(const char* name = "FLock");
    ~FLock();
    FLock(const FLock&) = delete;
    FLock& operator=(const FLock&) = delete;

    // As ILock: recursive, lock without time-out, tryLock never waits.
    void lock() override;
    void unlock() override;
    bool tryLock() override;

private:
    platform::RecursiveLockStorage storage_;
};

// Locks on construction and unlocks on destruction, also when an exception
// leaves the block. A null lock makes the guard do nothing.
class FScopedLock {
public:
    explicit FScopedLock(ILock* lock) : lock_(lock) {
        if (lock_)
            lock_->lock();
    }
    ~FScopedLock() {
        if (lock_)
            lock_->unlock();
    }
    FScopedLock(const FScopedLock&) = delete;
    FScopedLock& operator=(const FScopedLock&) = delete;

private:
    ILock* lock_;
};

} // namespace Quillet
