// KXMessageHandler: the console's wire format.
//
// handleMessage checks one incoming frame and calls the hook of its key
// (on + message name). The builders (send + message name) assemble one
// outgoing frame each and hand it to transmit. Both are declared from the
// message list (message_list.h). Every hook has a base behaviour that
// checks the payload's shape; a class that acts on the console's messages
// overrides the hooks it needs and transmit.
//
// Threads: handleMessage, the hooks and the builders are meant for one
// thread (the host's main thread). The builders' frame buffers are shared
// by every instance in the module and are not guarded: two threads must not
// build frames at the same time, and a builder must not be re-entered for the
// same key from within transmit.
#pragma once
#include <cstdint>
#include "protocol/message_key.h"
#include "protocol/message_list.h"
#include "protocol/records.h"

namespace Quillet {

class KXMessageHandler {
public:
    KXMessageHandler() = default;
    KXMessageHandler(const KXMessageHandler&) = default;
    KXMessageHandler& operator=(const KXMessageHandler&) = default;

    // Checks one frame (F0 7D 10|30 52 26, three key bytes, payload, F7) and
    // returns the result of its key's hook. False, with no hook called, for
    // null data, length 0, a wrong header byte, fewer than 8 bytes, a last
    // byte other than 0xF7 or a key that is not in the catalogue. Hooks of
    // keys without payload are called without arguments even when payload
    // bytes follow the key.
    virtual bool handleMessage(const uint8_t* data, uint32_t length);

    // Hooks, one per message of the list (message_list.h), in class order:
    // on<Name>. Hooks of keys without payload take no arguments; the
    // category-2 hooks take the control of their key; the others receive the
    // bytes between the key and the end byte (possibly none). The base hooks
    // change nothing: keys without payload answer true (a category-2 hook
    // false for a control outside 0..12); the others answer whether the
    // payload has the message's layout, except MeterLevels, which the
    // console never sends and which answers false.
#define KX_DECLARE_HOOK(Name, category, subCategory, command, Form, ...) virtual bool on##Name KX_HOOK_PARAMS(Form);
    KX_MESSAGE_LIST(KX_DECLARE_HOOK)
#undef KX_DECLARE_HOOK

    // Builders, one per message of the list that has one, in class order:
    // send<Name>, with the parameters of the message's form. Each returns
    // false when it refuses its arguments (nothing is transmitted),
    // otherwise the result of transmit. Numbers must lie in 0..0x3FFF,
    // 7-bit values (the channel count, the numbered title's number, the peer
    // values) in 0..127, texts must be 1..127 bytes without 0xF7. The
    // category-2 builders refuse a control outside 0..12. sendMeterLevels
    // refuses what MeterLevelsWriter refuses: a count outside 1..127, a null
    // array. The list builders take records from the front of the queue (see
    // list_writers.h); records taken leave the queue even when transmit then
    // refuses the frame.
#define KX_DECLARE_BUILDER(Name, category, subCategory, command, Form, Check, Builder, ...)                            \
    KX_IF_BUILDER(Builder, virtual bool send##Name KX_SEND_PARAMS(Form);)
    KX_MESSAGE_LIST(KX_DECLARE_BUILDER)
#undef KX_DECLARE_BUILDER
    // sendPeerInfo(0, 30, 0, 0): what this end reports about itself.
    virtual bool sendOwnPeerInfo();

    // Sends one complete frame. The frame lives in a buffer that the next
    // call of the same builder overwrites, so an implementation that keeps
    // the bytes must copy them before it returns. The base refuses: false.
    virtual bool transmit(const uint8_t* data, uint32_t length);

    virtual ~KXMessageHandler() = default;
};

} // namespace Quillet
