// Unit-level helpers shared by the string classes: lengths and the
// comparison of 8-bit or 16-bit code units.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>

namespace Quillet::textunits {

// Units before the first terminator, at most limit.
template <class Unit>
uint32_t boundedLength(const Unit* text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && text[n] != Unit(0))
        ++n;
    return n;
}

// The unit as an unsigned value, A-Z folded to a-z when foldCase is set.
template <class Unit>
uint32_t unitValue(Unit u, bool foldCase) {
    const uint32_t v = static_cast<std::make_unsigned_t<Unit>>(u);
    return (foldCase && v >= 'A' && v <= 'Z') ? v + ('a' - 'A') : v;
}

// Compares the units of a with those of b one by one; n >= 0 looks at most
// at the first n units of each. Up to the first difference or the end of
// either text; the text that ends first is the smaller. Returns -1, 0 or 1.
template <class Unit>
int32_t compareUnits(std::span<const Unit> a, std::span<const Unit> b, int32_t n, bool foldCase) {
    size_t lengthA = a.size();
    size_t lengthB = b.size();
    if (n >= 0) {
        lengthA = std::min(lengthA, static_cast<size_t>(n));
        lengthB = std::min(lengthB, static_cast<size_t>(n));
    }
    const size_t common = std::min(lengthA, lengthB);
    for (size_t i = 0; i < common; ++i) {
        const uint32_t ua = unitValue(a[i], foldCase);
        const uint32_t ub = unitValue(b[i], foldCase);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    if (lengthA == lengthB)
        return 0;
    return lengthA < lengthB ? -1 : 1;
}

} // namespace Quillet::textunits
