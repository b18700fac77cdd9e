// WideLiteralTable: one 16-bit copy per 8-bit literal, made on first lookup
// under the lock and freed with the table when the module unloads.
#include "base/wideliteraltable.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include "base/fstring.h"

namespace Quillet {

WideLiteralTable& WideLiteralTable::instance() {
    static WideLiteralTable table;
    return table;
}

WideLiteralTable::~WideLiteralTable() {
    for (auto& entry : literals_)
        String::freeBuffer(entry.second);
}

const char16_t* WideLiteralTable::wideLiteral(const char* text) {
    if (text == nullptr)
        return nullptr;
    FScopedLock guard(&lock_);
    auto found = literals_.find(text);
    if (found != literals_.end())
        return found->second;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char16_t*>(String::allocateBuffer((length + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        copy[i] = static_cast<unsigned char>(text[i]);
    copy[length] = u'\0';
    try {
        literals_.emplace(text, copy);
    } catch (const std::bad_alloc&) {
        String::freeBuffer(copy);
        return nullptr;
    }
    return copy;
}

char16_t WideLiteralTable::wideChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    FScopedLock guard(&lock_);
    auto found = chars_.find(byte);
    if (found != chars_.end())
        return found->second;
    const char16_t unit = byte;
    try {
        chars_.emplace(byte, unit);
    } catch (const std::bad_alloc&) {
        // Not recorded; the unit is the same either way.
    }
    return unit;
}

namespace {

// Stands in for the shared empty text only if the table cannot make its copy.
constexpr char16_t kFallbackEmptyWide[1] = {u'\0'};

} // namespace

const char16_t* emptyWideText() {
    static const char16_t* const text = [] {
        const char16_t* copy = WideLiteralTable::instance().wideLiteral(kEmptyNarrowText);
        return copy ? copy : kFallbackEmptyWide;
    }();
    return text;
}

namespace {

// Makes the shared empty 16-bit text while the module's static data is
// initialised, so that the table exists before any string is read.
[[maybe_unused]] const char16_t* const gEmptyWideAtLoad = emptyWideText();

} // namespace

} // namespace Quillet
