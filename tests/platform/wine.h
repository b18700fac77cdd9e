// Whether the Windows build runs under Wine (its ntdll exports
// wine_get_version). Tests use it only to let through the few places where
// Wine is known to differ from Windows, and say so when they do.
#pragma once
#include "platform/library.h"

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

inline bool runningUnderWine() {
#if defined(_WIN32)
    static const bool wine = [] {
        LibraryHandle ntdll = libraryOpen("ntdll.dll", nullptr);
        const bool found = ntdll != nullptr && librarySymbol(ntdll, "wine_get_version") != nullptr;
        libraryClose(ntdll);
        return found;
    }();
    return wine;
#else
    return false;
#endif
}

} // namespace Quillet::testing_support::platform_tests
