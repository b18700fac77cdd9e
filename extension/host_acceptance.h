// Which hosts the extension runs in: the host's name and the version read
// from its version text.
#pragma once
#include <cstdint>

namespace Quillet {

// The three numbers of a version text "Version a.b.c". The literal parts
// must match exactly; each number is an optionally signed decimal number
// after optional white space; reading stops at the first mismatch, and a
// number not read stays -1. Numbers beyond the 32-bit range saturate. A
// null text gives three -1.
struct HostVersion {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;
};
HostVersion readHostVersion(const char* text);

// Whether the host with this name (exact, case-sensitive) and version text
// is one the extension runs in: "Torvik Live", version 1.0 or later. The
// third number plays no part. Null texts are refused.
bool isAcceptedHost(const char* name, const char* versionText);

} // namespace Quillet
