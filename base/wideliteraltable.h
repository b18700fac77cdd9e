// WideLiteralTable: 16-bit copies of 8-bit literals for the places where the
// host needs 16-bit constants. One per loaded module, created on first use;
// the copies live until the module is unloaded.
#pragma once
#include <unordered_map>
#include "base/flock.h"

namespace Quillet {

class WideLiteralTable {
public:
    // The module's table, created on first use, destroyed at unload.
    static WideLiteralTable& instance();

    // The 16-bit copy of the literal at text, made on the first request for
    // that address (each byte becomes one unit); later requests with the
    // same address give the same pointer. Meant for 7-bit literals. Null for
    // null text or when memory runs out.
    const char16_t* wideLiteral(const char* text);
    // The 16-bit unit of the same value as the byte c.
    char16_t wideChar(char c);

    WideLiteralTable(const WideLiteralTable&) = delete;
    WideLiteralTable& operator=(const WideLiteralTable&) = delete;

private:
    WideLiteralTable() = default;
    ~WideLiteralTable(); // frees every copy

    // Lookups may add entries from any thread, so they take the lock.
    FLock lock_;
    std::unordered_map<const char*, char16_t*> literals_;
    std::unordered_map<unsigned char, char16_t> chars_;
};

// Shorthands for WideLiteralTable::instance().
inline const char16_t* wideLiteral(const char* text) { return WideLiteralTable::instance().wideLiteral(text); }
inline char16_t wideChar(char c) { return WideLiteralTable::instance().wideChar(c); }

} // namespace Quillet
