// Conversions between 8-bit code-page text and 16-bit text, with the
// semantics of MultiByteToWideChar and WideCharToMultiByte.
#pragma once
#include <cstdint>

namespace Quillet::platform {

constexpr uint32_t kCodePageAnsi = 0;      // the system's ANSI code page
constexpr uint32_t kCodePage1252 = 1252;   // Western European (ANSI on Linux)
constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kMbErrInvalidChars = 0x00000008;

// The code page that kCodePageAnsi stands for (1252 on Linux).
uint32_t ansiCodePage();

// source: sourceLength units, or -1 for terminated text (the terminator is
// then converted and counted too). destinationSize 0 asks only for the count.
// Returns the units written (or needed), 0 on failure: an unknown code page,
// null source, a destination too small, or with kMbErrInvalidChars an
// invalid byte sequence. Without that flag invalid input becomes U+FFFD
// (UTF-8) -- every byte of 1252 is valid.
int32_t multiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* destination, int32_t destinationSize);

// The other way. Units the code page cannot hold become defaultChar (null:
// the code page's default, '?'), and *usedDefault (when not null) tells
// whether that happened. Returns bytes written (or needed), 0 on failure.
int32_t wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* destination, int32_t destinationSize, const char* defaultChar,
                            bool* usedDefault);

} // namespace Quillet::platform
