// ConstString and String: text in 8-bit code-page units or 16-bit units.
// 8-bit text is always taken to be in the system's ANSI code page (code
// page 0); conversions go through the platform's code-page functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace Quillet {

// 0 compares case-sensitively; any other value folds the letters A-Z to a-z.
using CaseMode = int32_t;
constexpr CaseMode kCaseSensitive = 0;
constexpr CaseMode kCaseInsensitive = 1;

// The empty texts shared by all strings.
extern const char kEmptyNarrowText[];
const char16_t* emptyWideText(); // the shared 16-bit "" (never null)

// A read-only view of terminated text that it never frees. The virtual
// operations are declared in table order; do not reorder them.
class ConstString {
public:
    static constexpr uint32_t kMaxLength = (1u << 30) - 1; // 30-bit length

    // A view of 8-bit text: length is the bytes before the terminator, 0 for
    // null (texts longer than kMaxLength are cut to it).
    ConstString(const char* text = nullptr);
    // A view of 16-bit text, the same way.
    ConstString(const char16_t* text);
    ConstString(const ConstString&) = default;
    ConstString& operator=(const ConstString&) = default;

    virtual ~ConstString();
    // Code units before the terminator.
    virtual uint32_t length() const;
    // The 8-bit storage; "" when the storage is null or 16-bit. Never null.
    virtual const char* narrowText();
    // The 16-bit storage; the shared empty 16-bit text when the storage is
    // null or 8-bit. Never null.
    virtual const char16_t* wideText();
    // The platform's text form, 16-bit: wideText().
    virtual const char16_t* platformText();
    // The storage as it is (null for an empty string without storage).
    virtual const void* buffer() const;
    // The unit at index when index < length, the storage is not null and
    // the width matches; 0 otherwise.
    virtual char narrowCharAt(uint32_t index);
    virtual char16_t wideCharAt(uint32_t index);

    bool isWide() const { return wide_ != 0; }
    bool isEmpty() const { return storage_ == nullptr || length_ == 0; }

    // Order of this text against other: -1, 0 or 1. n >= 0 compares at most
    // the first n units (n = 0 gives 0). An empty text orders before every
    // other; two empty texts are equal. Units compare as unsigned values, a
    // text that ends first is the smaller. Mixed widths compare as
    // compareFrom(0, ...). Neither operand changes.
    int32_t compare(const ConstString& other, int32_t n = -1, CaseMode mode = kCaseSensitive) const;
    // The same for this text from index on; index > 0 at or past the end
    // gives -1. Mixed widths widen a copy of the 8-bit operand; if that copy
    // cannot be widened the result is -1.
    int32_t compareFrom(uint32_t index, const ConstString& other, int32_t n = -1, CaseMode mode = kCaseSensitive) const;
    // The first position from start (negative: 0) to the last position (end
    // if 0 <= end < length, else length - 1) at which the first count units
    // of other appear (count: other's length, or n when 0 <= n < that).
    // -1 when none, when count < 1, or when a mixed-width operand cannot be
    // widened.
    int32_t search(int32_t start, const ConstString& other, int32_t n = -1, CaseMode mode = kCaseSensitive,
                   int32_t endIndex = -1) const;
    // search(0, ...).
    int32_t searchFirst(const ConstString& other, int32_t n = -1, CaseMode mode = kCaseSensitive,
                        int32_t endIndex = -1) const;
    // Reads a floating-point number as "%lf" does from position offset (the
    // first "," at or after offset counts as "."). With scanToEnd a failed
    // read moves one character on and tries again until the text is used up.
    // True and value set when a number was read; false with value unchanged
    // otherwise (also for an empty text or offset >= length). The string does
    // not change.
    bool parseDouble(double& value, uint32_t offset = 0, bool scanToEnd = true) const;

protected:
    const char* narrowStorage() const { return static_cast<const char*>(storage_); }
    const char16_t* wideStorage() const { return static_cast<const char16_t*>(storage_); }
    // The length_ units of the storage, in its width.
    std::span<const char> narrowUnits() const { return {narrowStorage(), length_}; }
    std::span<const char16_t> wideUnits() const { return {wideStorage(), length_}; }

    void* storage_ = nullptr; // null always goes with length 0
    uint32_t length_ : 30 = 0;
    uint32_t wide_ : 1 = 0;
};

// A string that owns its storage, allocated, resized and freed on the
// module's heap; the storage always holds at least length + 1 units, the
// last of them a terminator. Reading in the other width converts the
// storage in place, for good.
class String : public ConstString {
public:
    // Empty, 16-bit, no storage.
    String();
    // An empty string of the source's width, then assign(text, n,
    // terminated) when text is not null.
    explicit String(const char* text, int32_t n = -1, bool terminated = true);
    explicit String(const char16_t* text, int32_t n = -1, bool terminated = true);
    // Copies other's text in its width (empty in that width when memory runs out).
    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    ~String() override;

    // Convert to the asked width first (code page 0); when that fails they
    // answer as ConstString does.
    const char* narrowText() override;
    const char16_t* wideText() override;
    char narrowCharAt(uint32_t index) override;
    char16_t wideCharAt(uint32_t index) override;

    // Copies text. terminated: n < 0 takes the whole text, n >= 0 at most n
    // units of it; not terminated: exactly n units (n < 0 changes nothing,
    // null text gives the empty string). The result is 8-bit (16-bit for
    // the second form) even when empty. Assigning the string's own storage,
    // a count above kMaxLength or running out of memory changes nothing.
    String& assign(const char* text, int32_t n = -1, bool terminated = true);
    String& assign(const char16_t* text, int32_t n = -1, bool terminated = true);

    // 8-bit -> 16-bit through codePage; true at once when already 16-bit.
    // False, unchanged, when the text is invalid in the code page or memory
    // runs out. An empty string only changes its width (and drops storage).
    bool convertToWide(uint32_t codePage = 0);
    // 16-bit -> 8-bit through codePage; units the code page cannot hold
    // become its default character. An 8-bit string is already in code page
    // 0; for another code page it is widened first. False, unchanged, when
    // memory runs out or the code page is unknown.
    bool convertToNarrow(uint32_t codePage = 0);
    // Length becomes the units before the first terminator.
    void recalcLength();
    // Frees the storage and takes buffer (terminated text of the given width
    // from allocateBuffer, or null) without copying.
    void adopt(void* buffer, bool wide);

    // The module's heap, on which every String storage lives: null when
    // memory runs out; freeBuffer(null) does nothing.
    static void* allocateBuffer(size_t bytes);
    static void* reallocateBuffer(void* block, size_t bytes);
    static void freeBuffer(void* block);

private:
    template <class Unit>
    void assignUnits(const Unit* text, int32_t n, bool terminated, bool wide);
    // Frees the storage and leaves an empty string of the given width.
    void makeEmpty(bool wide);
};

} // namespace Quillet
