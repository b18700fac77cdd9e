// Code-page conversions: the Windows functions themselves.
#include "platform/codepage.h"

#include "platform/win/windows_headers.h"

namespace Quillet::platform {

// Converts text between Windows code pages and UTF-16 by handing the work to the system's own
// functions. The char16_t buffers are passed on as wchar_t, which relies on both having the same
// size. A null source gives 0 before the system is asked.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "16-bit text is UTF-16 on Windows");

uint32_t ansiCodePage() { return GetACP(); }

int32_t multiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* destination, int32_t destinationSize) {
    if (source == nullptr) {
        return 0;
    }
    // A destinationSize of 0 writes nothing and returns the size needed. A sourceLength of -1
    // reads up to and including the terminator, so "ab" counts 3.
    return MultiByteToWideChar(codePage, flags, source, sourceLength, reinterpret_cast<wchar_t*>(destination),
                               destinationSize);
}

int32_t wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* destination, int32_t destinationSize, const char* defaultChar, bool* usedDefault) {
    if (source == nullptr) {
        return 0;
    }
    // Windows refuses a default character and its report for UTF-8; checked
    // here as well so that every implementation of the call agrees.
    if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefault != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BOOL replaced = FALSE;
    const int written =
        WideCharToMultiByte(codePage, flags, reinterpret_cast<const wchar_t*>(source), sourceLength, destination,
                            destinationSize, defaultChar, usedDefault != nullptr ? &replaced : nullptr);
    if (usedDefault != nullptr) {
        *usedDefault = replaced != FALSE;
    }
    return written;
}

} // namespace Quillet::platform
