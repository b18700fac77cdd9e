// FLock on the platform's recursive lock: a thread that holds it may take it again.
#include "base/flock.h"

namespace Quillet {

FLock::FLock(const char* /*name*/) { platform::recursiveLockInit(storage_); }

FLock::~FLock() { platform::recursiveLockDestroy(storage_); }

void FLock::lock() { platform::recursiveLockEnter(storage_); }

void FLock::unlock() { platform::recursiveLockLeave(storage_); }

bool FLock::tryLock() { return platform::recursiveLockTryEnter(storage_); }

} // namespace Quillet
