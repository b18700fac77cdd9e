// Comparisons for tests between driver or IVCom codes and the raw int32_t
// values in which completion events, handles and counts arrive, so that a
// test can say EXPECT_EQ(event.value, DRV_NOT_OPEN). The product keeps the types
// apart; only tests compare across them.
#pragma once
#include <cstdint>

#include "vcom/driver_codes.h"

namespace Quillet::VCOM {

inline bool operator==(int32_t raw, DriverCode code) { return raw == toRaw(code); }
inline bool operator==(DriverResult result, int32_t raw) { return result.raw() == raw; }
inline bool operator==(int32_t raw, VComResult code) { return raw == toRaw(code); }

} // namespace Quillet::VCOM
