// Helpers for the string tests: reading a string's storage without the
// converting reads, and 16-bit text as std::u16string.
#pragma once
#include <cstring>
#include <string>
#include "base/fstring.h"

namespace Quillet::testing_support::base_tests {

inline std::string storedNarrow(const ConstString& s) {
    if (s.isWide() || s.buffer() == nullptr)
        return {};
    return std::string(static_cast<const char*>(s.buffer()), s.length());
}

inline std::u16string storedWide(const ConstString& s) {
    if (!s.isWide() || s.buffer() == nullptr)
        return {};
    return std::u16string(static_cast<const char16_t*>(s.buffer()), s.length());
}

// An operand of a test table row: 8-bit or 16-bit text.
struct Text {
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;
    String make() const { return wide ? String(wide) : String(narrow ? narrow : ""); }
};
inline Text N(const char* t) { return Text{t, nullptr}; }
inline Text W(const char16_t* t) { return Text{nullptr, t}; }

} // namespace Quillet::testing_support::base_tests
