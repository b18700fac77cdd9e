// The fuzz targets' check: a failed condition stops the run at once, so
// libFuzzer keeps the input as a crash with the stack that shows which
// check failed.
#pragma once

namespace Quillet::FuzzChecks {

inline void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace Quillet::FuzzChecks
