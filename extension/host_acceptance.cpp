// The table of accepted hosts with their lowest versions, and the reader of the
// host's version text.
#include "extension/host_acceptance.h"

#include <climits>
#include <cstring>

namespace Quillet {

namespace {

// The hosts the extension accepts: the first entry whose name matches
// decides.
struct AcceptedHost {
    const char* name;
    int32_t lowestMajor;
    int32_t lowestMinor;
};

constexpr AcceptedHost kAcceptedHosts[] = {
    {"Torvik Live", 1, 0},
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads an optionally signed decimal number at text, as "%d" does: white
// space first, at least one digit. Saturates at the 32-bit range.
bool readNumber(const char*& text, int32_t& value) {
    const char* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude <= static_cast<int64_t>(INT32_MAX) + 1)
            magnitude = magnitude * 10 + (*p - '0');
    }
    if (negative)
        magnitude = -magnitude;
    if (magnitude > INT32_MAX)
        magnitude = INT32_MAX;
    if (magnitude < INT32_MIN)
        magnitude = INT32_MIN;
    value = static_cast<int32_t>(magnitude);
    text = p;
    return true;
}

bool readLiteral(const char*& text, const char* literal) {
    const size_t n = std::strlen(literal);
    if (std::strncmp(text, literal, n) != 0)
        return false;
    text += n;
    return true;
}

} // namespace

HostVersion readHostVersion(const char* text) {
    HostVersion version;
    if (text == nullptr)
        return version;
    const char* p = text;
    if (!readLiteral(p, "Version ") || !readNumber(p, version.major))
        return version;
    if (!readLiteral(p, ".") || !readNumber(p, version.minor))
        return version;
    if (!readLiteral(p, ".") || !readNumber(p, version.patch))
        return version;
    return version;
}

bool isAcceptedHost(const char* name, const char* versionText) {
    if (name == nullptr || versionText == nullptr)
        return false;
    const HostVersion version = readHostVersion(versionText);
    for (const AcceptedHost& host : kAcceptedHosts) {
        if (std::strcmp(name, host.name) != 0)
            continue;
        return version.major > host.lowestMajor ||
               (version.major == host.lowestMajor && version.minor >= host.lowestMinor);
    }
    return false;
}

} // namespace Quillet
