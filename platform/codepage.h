// Conversions between 8-bit code-page text and 16-bit text, with the
// semantics of MultiByteToWideChar and WideCharToMultiByte.
#pragma once
#include <cstdint>

namespace Quillet::platform {

constexpr uint32_t kCodePageAnsi = 0;    // the system's ANSI code page
constexpr uint32_t kCodePage1252 = 1252; // Western European (ANSI on Linux)
constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kMbErrInvalidChars = 0x00000008; // MB_ERR_INVALID_CHARS
constexpr uint32_t kWcErrInvalidChars = 0x00000080; // WC_ERR_INVALID_CHARS, UTF-8 only
constexpr uint32_t kWcNoBestFitChars = 0x00000400;  // WC_NO_BEST_FIT_CHARS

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
// For UTF-8, as on Windows, defaultChar and usedDefault must be null (else
// 0); an unpaired surrogate becomes U+FFFD, or fails with kWcErrInvalidChars.
// On Linux 1252 maps exactly its own 256 characters and nothing else; with
// flags 0 Windows also maps some look-alike characters ("best fit"), which
// callers must not rely on; kWcNoBestFitChars turns that off on Windows.
int32_t wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* destination, int32_t destinationSize, const char* defaultChar, bool* usedDefault);

} // namespace Quillet::platform
