// String: owned storage, assignment and width conversion.
#include "base/fstring.h"
#include <cstdlib>
#include <cstring>
#include "base/textunits.h"
#include "platform/codepage.h"

namespace Quillet {

void* String::allocateBuffer(size_t bytes) { return std::malloc(bytes); }

// A null block makes realloc allocate a new one, which is how a string without storage gets its
// first block; on failure the old block stays valid.
void* String::reallocateBuffer(void* block, size_t bytes) { return std::realloc(block, bytes); }

void String::freeBuffer(void* block) { std::free(block); }

String::String() { wide_ = 1; }

// The width is set first so that null text, or an assign that changes nothing, still leaves an
// empty 8-bit string.
String::String(const char* text, int32_t n, bool terminated) {
    wide_ = 0;
    if (text)
        assign(text, n, terminated);
}

String::String(const char16_t* text, int32_t n, bool terminated) {
    wide_ = 1;
    if (text)
        assign(text, n, terminated);
}

// The base is built empty rather than copied, because a copied storage_ would be freed by both
// destructors. Copying by exact length instead of scanning keeps units that follow an embedded
// terminator.
String::String(const String& other) : ConstString() {
    wide_ = other.wide_;
    if (other.storage_ == nullptr)
        return;
    if (other.wide_)
        assign(other.wideStorage(), static_cast<int32_t>(other.length_), false);
    else
        assign(other.narrowStorage(), static_cast<int32_t>(other.length_), false);
}

String::String(String&& other) noexcept : ConstString() {
    storage_ = other.storage_;
    length_ = other.length_;
    wide_ = other.wide_;
    other.storage_ = nullptr;
    other.length_ = 0;
}

String& String::operator=(const String& other) {
    if (this == &other)
        return *this;
    if (other.storage_ == nullptr)
        makeEmpty(other.wide_ != 0);
    else if (other.wide_)
        assign(other.wideStorage(), static_cast<int32_t>(other.length_), false);
    else
        assign(other.narrowStorage(), static_cast<int32_t>(other.length_), false);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this == &other)
        return *this;
    // The self check above matters here: moving a string onto itself would free the block it is
    // about to keep. The source ends up without storage, so its destructor frees nothing.
    freeBuffer(storage_);
    storage_ = other.storage_;
    length_ = other.length_;
    wide_ = other.wide_;
    other.storage_ = nullptr;
    other.length_ = 0;
    return *this;
}

String::~String() { freeBuffer(storage_); }

void String::makeEmpty(bool wide) {
    freeBuffer(storage_);
    storage_ = nullptr;
    length_ = 0;
    wide_ = wide ? 1 : 0;
}

// Converting replaces the storage, so pointers from earlier calls to buffer() or wideText() are no
// longer valid afterwards. If it fails, wide_ stays set and the base answers "".
const char* String::narrowText() {
    if (wide_)
        convertToNarrow(0);
    return ConstString::narrowText();
}

const char16_t* String::wideText() {
    if (!wide_)
        convertToWide(0);
    return ConstString::wideText();
}

// index is applied after the conversion, so it counts 8-bit units, not the former 16-bit ones.
char String::narrowCharAt(uint32_t index) {
    if (wide_)
        convertToNarrow(0);
    return ConstString::narrowCharAt(index);
}

char16_t String::wideCharAt(uint32_t index) {
    if (!wide_)
        convertToWide(0);
    return ConstString::wideCharAt(index);
}

template <class Unit>
void String::assignUnits(const Unit* text, int32_t n, bool terminated, bool wide) {
    if (static_cast<const void*>(text) == storage_)
        return;
    uint32_t count = 0;
    if (terminated) {
        // A bounded scan gives min(n, length of text) without reading past n.
        const uint32_t limit = n < 0 ? kMaxLength + 1 : static_cast<uint32_t>(n);
        count = text ? textunits::boundedLength(text, limit) : 0;
    } else {
        if (n < 0)
            return;
        count = text ? static_cast<uint32_t>(n) : 0;
    }
    if (count > kMaxLength)
        return;
    if (count == 0) {
        makeEmpty(wide);
        return;
    }
    const size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(Unit);
    // Text taken from inside the own storage must survive the resize, so it
    // goes to a fresh block; otherwise the storage is resized in place.
    const auto* own = static_cast<const unsigned char*>(storage_);
    const auto* source = reinterpret_cast<const unsigned char*>(text);
    const size_t ownBytes = (static_cast<size_t>(length_) + 1) * (wide_ ? sizeof(char16_t) : 1);
    const bool overlaps = own != nullptr && source >= own && source < own + ownBytes;
    void* block = overlaps ? allocateBuffer(bytes) : reallocateBuffer(storage_, bytes);
    if (block == nullptr)
        return; // the old storage is untouched
    Unit* units = static_cast<Unit*>(block);
    std::memcpy(units, text, count * sizeof(Unit));
    units[count] = Unit(0);
    if (overlaps)
        freeBuffer(storage_);
    storage_ = block;
    length_ = count;
    wide_ = wide ? 1 : 0;
}

String& String::assign(const char* text, int32_t n, bool terminated) {
    assignUnits(text, n, terminated, false);
    return *this;
}

String& String::assign(const char16_t* text, int32_t n, bool terminated) {
    assignUnits(text, n, terminated, true);
    return *this;
}

bool String::convertToWide(uint32_t codePage) {
    if (wide_)
        return true;
    if (length_ == 0) {
        makeEmpty(true);
        return true;
    }
    const uint32_t flags = platform::kMbErrInvalidChars;
    // The length -1 counts up to and including the terminator: "abc" gives 4. The block then gets
    // 5 units, the second call writes 4, and recalcLength() finds 3. Because of the flag, invalid
    // bytes fail this first call, before anything is replaced.
    const int32_t count = platform::multiByteToWideChar(codePage, flags, narrowStorage(), -1, nullptr, 0);
    if (count <= 0 || static_cast<uint32_t>(count) > kMaxLength + 1)
        return false;
    auto* block = static_cast<char16_t*>(allocateBuffer((static_cast<size_t>(count) + 1) * sizeof(char16_t)));
    if (block == nullptr)
        return false;
    const int32_t written = platform::multiByteToWideChar(codePage, flags, narrowStorage(), -1, block, count + 1);
    if (written < 1) {
        freeBuffer(block);
        return false;
    }
    block[count] = u'\0';
    // The old text is given up only now that the new block is complete. wide_ must change before
    // recalcLength(), which scans by it.
    freeBuffer(storage_);
    storage_ = block;
    wide_ = 1;
    recalcLength();
    return true;
}

bool String::convertToNarrow(uint32_t codePage) {
    if (!wide_) {
        if (codePage == 0)
            return true;
        if (!convertToWide(0))
            return false;
    }
    if (length_ == 0) {
        makeEmpty(false);
        return true;
    }
    const int32_t count = platform::wideCharToMultiByte(codePage, 0, wideStorage(), -1, nullptr, 0, nullptr, nullptr);
    if (count <= 0 || static_cast<uint32_t>(count) > kMaxLength + 1)
        return false;
    auto* block = static_cast<char*>(allocateBuffer(static_cast<size_t>(count) + 1));
    if (block == nullptr)
        return false;
    const int32_t written =
        platform::wideCharToMultiByte(codePage, 0, wideStorage(), -1, block, count + 1, nullptr, nullptr);
    if (written < 1) {
        freeBuffer(block);
        return false;
    }
    block[count] = '\0';
    freeBuffer(storage_);
    storage_ = block;
    wide_ = 0;
    recalcLength();
    return true;
}

void String::recalcLength() {
    if (storage_ == nullptr)
        length_ = 0;
    else if (wide_)
        length_ = textunits::boundedLength(wideStorage(), kMaxLength);
    else
        length_ = textunits::boundedLength(narrowStorage(), kMaxLength);
}

void String::adopt(void* buffer, bool wide) {
    // Passing the string's own buffer keeps it and only sets the width and measures again; freeing
    // it here would leave storage_ dangling.
    if (buffer != storage_)
        freeBuffer(storage_);
    storage_ = buffer;
    wide_ = wide ? 1 : 0;
    recalcLength();
}

} // namespace Quillet
