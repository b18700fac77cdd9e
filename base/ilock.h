// ILock: the lock interface. Not a component-model interface: no reference
// counting and no virtual destructor; the table holds exactly these slots.
#pragma once

namespace Quillet {

class ILock {
public:
    // Blocks until the calling thread owns the lock; an owner enters again
    // at once and must unlock as often as it locked.
    virtual void lock() = 0;
    // Leaves once; only the owning thread may call it.
    virtual void unlock() = 0;
    // True when the calling thread owns the lock now (also when it already
    // did, which counts as one more entry); false at once when another
    // thread owns it.
    virtual bool tryLock() = 0;
};

} // namespace Quillet
