// Windows code page 1252: identical to Latin-1 except for 0x80 to 0x9F,
// where it holds typographic characters. The five bytes of that range that
// have no character (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of
// the same value, as Windows maps them.
#include "platform/linux/cp1252_table.h"

namespace Quillet::platform {

namespace {
constexpr char16_t kHighRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};
} // namespace

char16_t cp1252ToUnicode(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighRange[byte - 0x80] : char16_t{byte};
}

int32_t cp1252FromUnicode(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return unit;
    }
    for (int32_t i = 0; i < 32; ++i) {
        if (kHighRange[i] == unit) {
            return 0x80 + i;
        }
    }
    return -1;
}

} // namespace Quillet::platform
