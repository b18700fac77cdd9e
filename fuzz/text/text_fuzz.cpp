// libFuzzer target: the string class's code-page conversions and
// parseDouble with arbitrary bytes.
//
// Input: byte 0 holds the choices -- bits 0-1 the code page (0, 1252, UTF-8
// or one the platform does not know), bit 2 whether the text is taken as
// terminated, bit 3 parseDouble's scan to end, bits 4-7 its offset; the
// rest is the text, once as 8-bit bytes and once as 16-bit units (pairs of
// bytes, low byte first).
//
// Conversions: an unknown code page changes nothing; 8-bit text that
// widens narrows back to the same bytes (code page 1252 widens every byte);
// 16-bit text narrows and widens back to the same units, except that what
// 1252 cannot hold comes back as '?' and a lone surrogate through UTF-8 as
// U+FFFD. parseDouble never changes the string, leaves the value alone when
// it reads nothing, and gives the same answer for 7-bit text in either
// width; compare and search agree across the widths as well.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/fstring.h"
#include "fuzz/common/fuzz_require.h"

namespace {

using namespace Quillet;
using namespace Quillet::FuzzChecks;

constexpr uint32_t kCodePages[] = {0, 1252, 65001, 437};
constexpr uint32_t kUtf8 = 65001;
constexpr uint32_t kUnknownPage = 437;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::u16string unitsOf(const String& s) {
    const auto* units = static_cast<const char16_t*>(s.buffer());
    return units == nullptr ? std::u16string() : std::u16string(units, s.length());
}

std::string bytesOf(const String& s) {
    const auto* bytes = static_cast<const char*>(s.buffer());
    return bytes == nullptr ? std::string() : std::string(bytes, s.length());
}

// The text as it stands before its first terminator.
template <class Text>
Text beforeTerminator(const Text& text) {
    return text.substr(0, text.find(typename Text::value_type(0)));
}

struct Snapshot {
    bool wide;
    uint32_t length;
    std::string bytes;

    explicit Snapshot(const String& s)
        : wide(s.isWide()),
          length(s.length()),
          bytes(s.buffer() == nullptr
                    ? std::string()
                    : std::string(static_cast<const char*>(s.buffer()), (s.length() + 1) * (s.isWide() ? 2u : 1u))) {}
    bool operator==(const Snapshot&) const = default;
};

void checkNarrowConversion(const std::string& text, bool terminated, uint32_t codePage) {
    String s(text.c_str(), static_cast<int32_t>(text.size()), terminated);
    const std::string original = beforeTerminator(bytesOf(s));
    const Snapshot before(s);
    const bool widened = s.convertToWide(codePage);
    if (codePage == kUnknownPage) {
        require(original.empty() || (!widened && Snapshot(s) == before));
        return;
    }
    if (codePage != kUtf8)
        require(widened);
    if (!widened) {
        require(Snapshot(s) == before);
        return;
    }
    require(s.isWide());
    require(s.convertToNarrow(codePage));
    require(!s.isWide() && bytesOf(s) == original);
}

void checkWideConversion(const std::u16string& units, bool terminated, uint32_t codePage) {
    String s(units.c_str(), static_cast<int32_t>(units.size()), terminated);
    const std::u16string original = beforeTerminator(unitsOf(s));
    const Snapshot before(s);
    const bool narrowed = s.convertToNarrow(codePage);
    if (codePage == kUnknownPage) {
        require(original.empty() || (!narrowed && Snapshot(s) == before));
        return;
    }
    require(narrowed && !s.isWide());
    require(s.convertToWide(codePage) && s.isWide());
    const std::u16string back = unitsOf(s);
    if (codePage == kUtf8) {
        std::u16string expected = original;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (isHighSurrogate(expected[i]) && i + 1 < expected.size() && isLowSurrogate(expected[i + 1]))
                ++i;
            else if (isHighSurrogate(expected[i]) || isLowSurrogate(expected[i]))
                expected[i] = 0xFFFD;
        }
        require(back == expected);
    } else {
        require(back.size() == original.size());
        for (size_t i = 0; i < back.size(); ++i)
            require(back[i] == original[i] || back[i] == u'?');
    }
}

bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// parseDouble leaves the string as it was and the value alone when it
// reads nothing; returns what it read (NaN when nothing).
bool parse(const String& s, uint32_t offset, bool scanToEnd, double& value) {
    const Snapshot before(s);
    constexpr double kUntouched = -1234.5;
    value = kUntouched;
    const bool read = s.parseDouble(value, offset, scanToEnd);
    require(Snapshot(s) == before);
    if (!read)
        require(sameValue(value, kUntouched));
    return read;
}

void checkParseAndCompare(const std::string& text, const std::u16string& units, uint8_t choices) {
    const bool scanToEnd = (choices & 0x08) != 0;
    const uint32_t offset = choices >> 4;

    String narrow(text.c_str(), static_cast<int32_t>(text.size()), false);
    double narrowValue = 0;
    const bool narrowRead = parse(narrow, offset, scanToEnd, narrowValue);

    String wide(units.c_str(), static_cast<int32_t>(units.size()), false);
    double wideValue = 0;
    parse(wide, offset, scanToEnd, wideValue);

    // 7-bit text without terminators reads the same in either width.
    bool sevenBit = true;
    for (unsigned char c : text)
        sevenBit = sevenBit && c != 0 && c < 0x80;
    if (!sevenBit)
        return;
    const std::u16string twinUnits(text.begin(), text.end());
    String twin(twinUnits.c_str(), static_cast<int32_t>(twinUnits.size()), false);
    double twinValue = 0;
    require(parse(twin, offset, scanToEnd, twinValue) == narrowRead);
    if (narrowRead)
        require(sameValue(twinValue, narrowValue));

    require(narrow.compare(twin) == 0 && twin.compare(narrow) == 0);
    require(narrow.compare(twin, -1, kCaseInsensitive) == 0);
    if (text.size() > offset) {
        const std::string piece = text.substr(offset, 3);
        const String narrowPiece(piece.c_str());
        const int32_t at = narrow.searchFirst(narrowPiece);
        require(at >= 0 && at <= static_cast<int32_t>(offset));
        require(twin.searchFirst(narrowPiece) == at);
        require(narrow.compareFrom(static_cast<uint32_t>(at), narrowPiece, static_cast<int32_t>(piece.size())) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t choices = data[0];
    const uint32_t codePage = kCodePages[choices & 0x03];
    const bool terminated = (choices & 0x04) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string units((size - 1) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

    checkNarrowConversion(text, terminated, codePage);
    checkWideConversion(units, terminated, codePage);
    checkParseAndCompare(text, units, choices);
    return 0;
}
