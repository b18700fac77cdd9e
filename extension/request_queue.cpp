/*
 * Formats the refusal line in a fixed stack buffer, where snprintf bounds its length, and traces
 * it.
 */
#include "extension/request_queue.h"

#include <cstdio>

#include "service/vcomplus.h"

namespace Quillet {

void traceRequestRefusal(const char* kind, size_t waiting) {
    char line[112];
    std::snprintf(line, sizeof line, "KX_Qel: %zu %s requests wait; further ones are refused\n", waiting, kind);
    serviceTrace(line);
}

} // namespace Quillet
