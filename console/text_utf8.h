// Text of the console link made readable: marker names arrive as 16-bit
// units, other texts as 8-bit bytes in the host's code page (Windows-1252).
#pragma once
#include <cstdint>
#include <string>

namespace Quillet::Console {

// Big-endian 16-bit units (byteLength bytes, an odd last byte ignored) as
// UTF-8; surrogate pairs are joined, a lone surrogate becomes U+FFFD.
std::string utf8FromBigEndianUnits(const char* bytes, int32_t byteLength);

// Windows-1252 bytes as UTF-8 (its five unused bytes become U+FFFD).
std::string utf8FromCodePage1252(const char* bytes, int32_t length);

// UTF-8 typed by a user as Windows-1252 bytes for the wire: characters the
// code page lacks become '?'. Invalid UTF-8 bytes are taken as 1252 bytes.
std::string codePage1252FromUtf8(const std::string& text);

// How many terminal columns a UTF-8 text takes (one per code point; the
// console's texts hold no wide or combining characters that matter).
size_t displayWidth(const std::string& utf8);

// The text cut to at most width columns, whole code points only.
std::string clipToWidth(const std::string& utf8, size_t width);

} // namespace Quillet::Console
