// Records the completions that the network layer reports through its
// callback, for tests to wait on.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/wait.h"
#include "tests/vcom/driver_code_compare.h"
#include "vcom/network_layer.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

struct Completion {
    int32_t handle;
    int32_t type;
    int32_t value;
    uint32_t threadId; // the thread that made the call
};

class CompletionLog {
public:
    // The network layer's callback.
    static void record(int32_t handle, const DriverEvent* event);
    static void clear();
    // Takes the first completion of handle and type not taken yet, waiting
    // up to timeoutMs for it.
    static std::optional<Completion> next(int32_t handle, int32_t type,
                                          uint32_t timeoutMs = testing_support::kDefaultWaitMs);
    // Every completion so far, taken or not.
    static std::vector<Completion> all();
    static int count(int32_t handle, int32_t type);
};

} // namespace Quillet::testing_support::vcom_tests
