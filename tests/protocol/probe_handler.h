// A message handler that records every hook call and keeps a copy of every
// transmitted frame, for the protocol tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/kx_message_handler.h"

namespace Quillet::testing_support::protocol_tests {

using Bytes = std::vector<uint8_t>;

struct HookCall {
    std::string hook;
    int control = -1; // category-2 hooks
    Bytes payload;    // hooks with payload
    // Tells a hook that takes no payload from one that received an empty payload, since the vector
    // is empty in both cases.
    bool hasPayload = false;
};

class ProbeHandler : public KXMessageHandler {
public:
    std::vector<HookCall> calls;
    std::vector<Bytes> frames;
    bool linked = true; // transmit refuses while false

    bool transmit(const uint8_t* data, uint32_t length) override {
        if (!linked)
            return false;
        frames.emplace_back(data, data + length);
        return true;
    }

    // Every hook of the message list records its call, then answers as the
    // base hook does.
#define KX_PROBE_HOOK(Name, category, subCategory, command, Form, ...)                                                 \
    bool on##Name KX_HOOK_PARAMS(Form) override {                                                                      \
        record("on" #Name KX_HOOK_MORE_ARGS(Form));                                                                    \
        return KXMessageHandler::on##Name KX_HOOK_ARGS(Form);                                                          \
    }
    KX_MESSAGE_LIST(KX_PROBE_HOOK)
#undef KX_PROBE_HOOK

private:
    void record(const char* hook) { calls.push_back(HookCall{hook, -1, {}, false}); }
    void record(const char* hook, ControlIndex control) {
        calls.push_back(HookCall{hook, static_cast<int>(control), {}, false});
    }
    void record(const char* hook, const uint8_t* payload, uint32_t length) {
        calls.push_back(HookCall{hook, -1, Bytes(payload, payload + length), true});
    }
};

inline bool handle(KXMessageHandler& handler, const Bytes& frame) {
    return handler.handleMessage(frame.data(), static_cast<uint32_t>(frame.size()));
}

} // namespace Quillet::testing_support::protocol_tests
