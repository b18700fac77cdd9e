// ConstString: reading, comparison and search.
#include <algorithm>
#include "base/fstring.h"
#include "base/textunits.h"
#include "base/wideliteraltable.h"

namespace Quillet {

const char kEmptyNarrowText[] = "";

// Table pointer, storage pointer, then length and width in one 32-bit unit.
static_assert(sizeof(ConstString) == 3 * sizeof(void*), "ConstString layout");

// The const_cast is needed because String keeps its writable block in the same storage_ field; the
// methods here only read through it. The scan stops at kMaxLength, so the result fits the 30-bit
// length_.
ConstString::ConstString(const char* text)
    : storage_(const_cast<char*>(text)), length_(text ? textunits::boundedLength(text, kMaxLength) : 0), wide_(0) {}

ConstString::ConstString(const char16_t* text)
    : storage_(const_cast<char16_t*>(text)), length_(text ? textunits::boundedLength(text, kMaxLength) : 0), wide_(1) {}

ConstString::~ConstString() = default;

uint32_t ConstString::length() const { return length_; }

const char* ConstString::narrowText() { return (storage_ && !wide_) ? narrowStorage() : kEmptyNarrowText; }

const char16_t* ConstString::wideText() { return (storage_ && wide_) ? wideStorage() : emptyWideText(); }

// A virtual call: on a String it reaches the override, which may convert the storage to 16-bit
// before answering.
const char16_t* ConstString::platformText() { return wideText(); }

const void* ConstString::buffer() const { return storage_; }

char ConstString::narrowCharAt(uint32_t index) {
    return (storage_ && !wide_ && index < length_) ? narrowStorage()[index] : '\0';
}

char16_t ConstString::wideCharAt(uint32_t index) {
    return (storage_ && wide_ && index < length_) ? wideStorage()[index] : u'\0';
}

namespace {

// Runs f(a, b) on two operands of the same width. When the widths differ,
// the 8-bit one is copied and widened (code page 0) first; if that fails,
// f is not called and failed is returned.
template <class F>
int32_t withSameWidth(const ConstString& a, const ConstString& b, int32_t failed, F f) {
    if (a.isWide() == b.isWide())
        return f(a, b);
    const ConstString& narrow = a.isWide() ? b : a;
    String widened(static_cast<const char*>(narrow.buffer()), static_cast<int32_t>(narrow.length()), false);
    // A copy that ran out of memory has length 0, so comparing lengths catches it before an empty
    // text is taken for the operand.
    if (widened.length() != narrow.length() || !widened.convertToWide(0))
        return failed;
    // The copy stands in for the operand it came from, in the same place: swapping the two would
    // reverse the sign of a comparison and exchange text and pattern in a search.
    return a.isWide() ? f(a, widened) : f(widened, b);
}

} // namespace

int32_t ConstString::compare(const ConstString& other, int32_t n, CaseMode mode) const {
    if (n == 0)
        return 0;
    if (other.isEmpty())
        return isEmpty() ? 0 : 1;
    if (isEmpty())
        return -1;
    if (wide_ != other.wide_)
        return compareFrom(0, other, n, mode);
    if (wide_)
        return textunits::compareUnits(wideUnits(), other.wideUnits(), n, mode != 0);
    return textunits::compareUnits(narrowUnits(), other.narrowUnits(), n, mode != 0);
}

int32_t ConstString::compareFrom(uint32_t index, const ConstString& other, int32_t n, CaseMode mode) const {
    if (n == 0)
        return 0;
    if (other.isEmpty())
        return isEmpty() ? 0 : 1;
    if (isEmpty())
        return -1;
    if (index > 0 && index >= length_)
        return -1;
    return withSameWidth(*this, other, -1, [&](const ConstString& a, const ConstString& b) {
        // A widened 8-bit text may be shorter than the original.
        if (index > 0 && index >= a.length_)
            return -1;
        if (a.wide_)
            return textunits::compareUnits(a.wideUnits().subspan(index), b.wideUnits(), n, mode != 0);
        return textunits::compareUnits(a.narrowUnits().subspan(index), b.narrowUnits(), n, mode != 0);
    });
}

namespace {

// The first position from start to last at which the first count units of
// pattern match text; -1 when there is none. last is below text's size.
template <class Unit>
int32_t searchUnits(std::span<const Unit> text, int32_t start, int32_t last, std::span<const Unit> pattern,
                    int32_t count, bool foldCase) {
    for (int32_t pos = start; pos <= last; ++pos) {
        if (textunits::compareUnits(text.subspan(static_cast<size_t>(pos)), pattern, count, foldCase) == 0)
            return pos;
    }
    return -1;
}

} // namespace

int32_t ConstString::search(int32_t start, const ConstString& other, int32_t n, CaseMode mode, int32_t endIndex) const {
    return withSameWidth(*this, other, -1, [&](const ConstString& a, const ConstString& b) {
        // Lengths fit in 30 bits, so they convert to int32_t without loss.
        const int32_t length = static_cast<int32_t>(a.length_);
        const int32_t last = (endIndex >= 0 && endIndex < length) ? endIndex : length - 1;
        const int32_t from = std::max(start, 0);
        int32_t count = static_cast<int32_t>(b.length_);
        if (n >= 0 && n < count)
            count = n;
        if (count < 1 || a.storage_ == nullptr)
            return -1;
        if (a.wide_)
            return searchUnits(a.wideUnits(), from, last, b.wideUnits(), count, mode != 0);
        return searchUnits(a.narrowUnits(), from, last, b.narrowUnits(), count, mode != 0);
    });
}

int32_t ConstString::searchFirst(const ConstString& other, int32_t n, CaseMode mode, int32_t endIndex) const {
    return search(0, other, n, mode, endIndex);
}

} // namespace Quillet
